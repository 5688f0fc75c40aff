#include "driver/logo.h"

#include "driver/console_lines.h"
#include "os/user_files.h"

namespace zab::driver {
namespace {

// "ZAB" as FIGlet's "Epic" font draws it: 9 columns a letter, no gap between letters.
// clang-format off: one row of the art a line.
constexpr const char* kArtRows[] = {
    " _______  _______  ______  ",  "/ ___   )(  ___  )(  ___ \\ ",
    "\\/   )  || (   ) || (   ) )", "    /   )| (___) || (__/ / ",
    "   /   / |  ___  ||  __ (  ",  "  /   /  | (   ) || (  \\ \\ ",
    " /   (_/\\| )   ( || )___) )", "(_______/|/     \\||/ \\___/ ",
};
// clang-format on

constexpr char kIndent[] = "        ";  // 8 spaces
constexpr char kRule[] = "-------------------------------------------------";
constexpr char kAbout[] = "Free course coupons, gathered into one file";

}  // namespace

std::string logo_text() {
  std::string text = "\n";
  bool first_row = true;
  for (const char* row : kArtRows) {
    // The top row carries one space more before its tab than the rows under it.
    text += first_row ? " " : "";
    text += kIndent;
    text += '\t';
    text += row;
    text += '\n';
    first_row = false;
  }
  text += std::string(kIndent) + "\t" + std::string(20, ' ') + "1.2V    \n";
  text += "\n";
  text += std::string(kIndent) + kRule + "\n";
  const std::string credits[] = {kAbout,
                                 std::string("Start it, wait, and open ") + os::kCouponFileName};
  for (const std::string& credit : credits) text += std::string(kIndent) + "\t  " + credit + "\n";
  text += std::string(kIndent) + kRule + "\n";
  return text;
}

void print_logo() { print_lines(logo_text()); }

}  // namespace zab::driver
