#include "driver/console_text.h"

#include <gtest/gtest.h>

namespace zab::driver {
namespace {

TEST(Printable, WritesOutWhatATerminalWouldActOnAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"https://x.example/a?b=1&c=2", "https://x.example/a?b=1&c=2"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      {"a\rb\nc\td", "a\\rb\\nc\\td"},
      {"\x1b[2J\x1b]0;t\x07", "\\x1b[2J\\x1b]0;t\\x07"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"\x7f", "\\x7f"},
      // C1 controls, which some terminals obey in UTF-8 too.
      {"\xc2\x9b"
       "31m\xc2\x85",
       "\\x9b"
       "31m\\x85"},
      // Bytes that are no part of well-formed UTF-8: lone, cut off, overlong, surrogate, too high.
      {"\xff\x80", "\\xff\\x80"},
      {"\xe2\x82", "\\xe2\\x82"},
      {"\xc0\xaf", "\\xc0\\xaf"},
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(printable(c.text), c.shown);
  }
}

}  // namespace
}  // namespace zab::driver
