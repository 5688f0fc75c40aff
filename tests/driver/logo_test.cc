/*
 * Compares the banner row by row with a copy written out here, then checks that print_logo sends
 * that same text to standard output. The rows come from splitting logo_text at its line ends,
 * which also checks that the last row is ended.
 */
#include "driver/logo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capture_stdout.h"

namespace zab::driver {
namespace {

// Splits at each newline and keeps empty rows: "a\n\nb\n" gives "a", "" and "b". Text after the
// last newline is not returned but fails the check below.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the banner ends with a line end";
  return lines;
}

TEST(Logo, HasEveryRowOfTheBanner) {
  // The first row of the art has nine spaces before its tab and the others eight; with tab stops
  // every eight columns both reach column 16.
  const std::string tab_in = std::string(8, ' ') + "\t";
  const std::string rule = std::string(8, ' ') + std::string(49, '-');
  const std::vector<std::string> expected = {
      "",
      std::string(9, ' ') + "\t _______  _______  ______  ",
      tab_in + "/ ___   )(  ___  )(  ___ \\ ",
      tab_in + "\\/   )  || (   ) || (   ) )",
      tab_in + "    /   )| (___) || (__/ / ",
      tab_in + "   /   / |  ___  ||  __ (  ",
      tab_in + "  /   /  | (   ) || (  \\ \\ ",
      tab_in + " /   (_/\\| )   ( || )___) )",
      tab_in + "(_______/|/     \\||/ \\___/ ",
      tab_in + std::string(20, ' ') + "1.2V    ",
      "",
      rule,
      tab_in + "  Free course coupons, gathered into one file",
      tab_in + "  Start it, wait, and open UdemyCoupons.txt",
      rule,
  };
  const std::vector<std::string> lines = lines_of(logo_text());
  // Fatal, because the loops below index both lists by the same row.
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t row = 0; row < expected.size(); ++row) {
    EXPECT_EQ(lines[row], expected[row]) << "row " << row + 1;
  }
  // Every row of the art is as wide as three letters of 9 columns.
  for (std::size_t row = 1; row <= 8; ++row)
    EXPECT_EQ(lines[row].substr(lines[row].find('\t') + 1).size(), 27u);
}

TEST(Logo, PrintLogoWritesTheBannerToStandardOutput) {
  testing::CaptureStdout captured;
  print_logo();
  EXPECT_EQ(captured.text(), logo_text());
}

}  // namespace
}  // namespace zab::driver
