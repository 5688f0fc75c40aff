#include "os/windows_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zab::os {
namespace {

// Code pages are given, not taken from the machine, so that UTF-8 and the far-eastern ones are
// checked whatever the ANSI code page of the Windows the tests run on.
TEST(CodePageFromUtf8, WritesWhatTheCodePageHasAndPercentEncodesTheRestAsUtf8) {
  struct Case {
    const char* why;
    unsigned code_page;
    std::string utf8;
    std::string expected;
  };
  const Case cases[] = {
      {"ASCII as it is", 1252, "https://x.example/a?b=c&d=%41\n",
       "https://x.example/a?b=c&d=%41\n"},
      {"nothing", 1252, "", ""},
      {"Latin letters and the euro sign in windows-1252", 1252,
       "le-fran\xC3\xA7"
       "ais/?couponCode=\xC3\x89T\xC3\x89\xE2\x82\xAC"
       "5",
       "le-fran\xE7"
       "ais/?couponCode=\xC9T\xC9\x80"
       "5"},
      {"Cyrillic is not in windows-1252", 1252, "/\xD0\xB4\xD0\xBE\xD0\xBC/",
       "/%D0%B4%D0%BE%D0%BC/"},
      {"a character beyond the BMP is encoded whole", 1252, "a\xF0\x9F\x8E\x93z", "a%F0%9F%8E%93z"},
      {"a look-alike is no stand-in: no best fit for the ligature or the full-width A", 1252,
       "\xEF\xAC\x81\xEF\xBC\xA1", "%EF%AC%81%EF%BC%A1"},
      {"a question mark stays one", 1252, "?\xD0\xB4?", "?%D0%B4?"},
      {"invalid UTF-8 becomes U+FFFD, which is encoded too", 1252,
       "a\xFF"
       "b",
       "a%EF%BF%BDb"},
      {"the UTF-8 code page holds everything", 65001, "caf\xC3\xA9/\xD0\xB4\xF0\x9F\x8E\x93",
       "caf\xC3\xA9/\xD0\xB4\xF0\x9F\x8E\x93"},
      {"Shift_JIS has Japanese letters but no accented ones", 932,
       "\xE6\x97\xA5\xE6\x9C\xAC/\xC3\xA9", "\x93\xFA\x96\x7B/%C3%A9"},
      {"the OEM code page 437 has some accented letters", 437, "\xC3\xA9\xC5\xBE", "\x82%C5%BE"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_page_from_utf8(c.utf8, c.code_page), c.expected) << c.why;
  }
}

TEST(WideText, Utf8AndWideTextConvertBothWays) {
  const std::string utf8 =
      "Jo\xC5\xBE"
      "e \xF0\x9F\x8E\x93";
  const std::wstring wide = wide_from_utf8(utf8);
  EXPECT_EQ(wide, std::wstring(L"Jo\u017Ee \U0001F393"));
  EXPECT_EQ(utf8_from_wide(wide), utf8);
}

}  // namespace
}  // namespace zab::os
