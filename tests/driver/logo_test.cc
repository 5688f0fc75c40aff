#include "driver/logo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/capture_stdout.h"

namespace zab::driver {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the banner ends with a line end";
  return lines;
}

TEST(Logo, HasTheBannersLayout) {
  const std::vector<std::string> lines = lines_of(logo_text());
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0], "");
  EXPECT_EQ(lines[1], std::string(9, ' ') + "\t _______  _______  ______  ");
  EXPECT_EQ(lines[8], std::string(8, ' ') + "\t(_______/|/     \\||/ \\___/ ");
  for (int row = 2; row <= 8; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(lines[row].substr(0, 9), std::string(8, ' ') + "\t");
    EXPECT_EQ(lines[row].size(), 9u + 27u);
  }
  EXPECT_EQ(lines[9], std::string(8, ' ') + "\t" + std::string(20, ' ') + "1.2V    ");
  EXPECT_EQ(lines[10], "");
  EXPECT_EQ(lines[11], std::string(8, ' ') + std::string(49, '-'));
  for (int credit = 12; credit <= 13; ++credit) {
    EXPECT_EQ(lines[credit].substr(0, 11), std::string(8, ' ') + "\t  ");
    EXPECT_GT(lines[credit].size(), 11u);
  }
  EXPECT_EQ(lines[14], lines[11]);
}

TEST(Logo, PrintLogoWritesTheBannerToStandardOutput) {
  testing::CaptureStdout captured;
  print_logo();
  EXPECT_EQ(captured.text(), logo_text());
}

}  // namespace
}  // namespace zab::driver
