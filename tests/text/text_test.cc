// The text helpers that every layer may use, by tables.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "text/ascii.h"
#include "text/percent_encoding.h"
#include "text/utf8.h"

namespace zab {
namespace {

using namespace std::string_literals;

TEST(Ascii, LettersAndDigitsAreAsciiOnly) {
  struct Case {
    char c;
    bool alpha;
    bool digit;
  };
  const Case cases[] = {
      {'a', true, false},  {'z', true, false},   {'A', true, false},     {'Z', true, false},
      {'0', false, true},  {'9', false, true},   {'@', false, false},    {'[', false, false},
      {'`', false, false}, {'{', false, false},  {'/', false, false},    {':', false, false},
      {' ', false, false}, {'\0', false, false}, {'\xE9', false, false}, {'\xC3', false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(ascii::is_alpha(c.c), c.alpha);
    EXPECT_EQ(ascii::is_digit(c.c), c.digit);
    EXPECT_EQ(ascii::is_alnum(c.c), c.alpha || c.digit);
  }
}

TEST(Ascii, TrimmedDropsOnlyAtTheEnds) {
  const auto space_or_tab = [](char c) { return c == ' ' || c == '\t'; };
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  const Case cases[] = {
      {"", ""},      {" \t ", ""},  {"a", "a"},         {" \ta b\t ", "a b"},
      {"a \t", "a"}, {"\t a", "a"}, {"\na\n", "\na\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(ascii::trimmed(c.text, space_or_tab), c.expected);
  }
}

TEST(PercentEncoding, EachByteAsTwoUpperCaseHexDigits) {
  struct Case {
    char byte;
    std::string expected;
  };
  const Case cases[] = {
      {'\0', "%00"},   {' ', "%20"},    {'"', "%22"},    {'\x7F', "%7F"},
      {'\xAB', "%AB"}, {'\xC3', "%C3"}, {'\xFF', "%FF"},
  };
  for (const Case& c : cases) {
    std::string out = "x";
    percent::append_encoded(out, c.byte);
    EXPECT_EQ(out, "x" + c.expected);
  }
}

TEST(Utf8, NextCodePointReadsOnlyWellFormedCharacters) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t length;
    char32_t value;
  };
  const Case cases[] = {
      {"empty", "", 0, 0},
      {"ASCII", "a\xC3\xA9", 1, U'a'},
      {"NUL", "\0z"s, 1, 0},
      {"two bytes", "\xC3\xA9z", 2, 0xE9},
      {"three bytes", "\xE2\x82\xAC", 3, 0x20AC},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 0x1F600},
      {"the last code point", "\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"a continuation byte", "\x80", 0, 0},
      {"overlong two bytes", "\xC0\xAF", 0, 0},
      {"overlong two bytes, C1", "\xC1\xBF", 0, 0},
      {"overlong three bytes", "\xE0\x9F\xBF", 0, 0},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF", 0, 0},
      {"a surrogate", "\xED\xA0\x80", 0, 0},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 0, 0},
      {"a lead byte past F4", "\xF5\x80\x80\x80", 0, 0},
      {"FF", "\xFF", 0, 0},
      {"cut short", "\xE2\x82", 0, 0},
      {"cut by another character", "\xE2\x82z", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const utf8::CodePoint read = utf8::next_code_point(c.text);
    EXPECT_EQ(read.length, c.length);
    EXPECT_EQ(read.value, c.value);
  }
}

TEST(Utf8, ContinuationBytesAreTenAndSixBits) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(utf8::is_continuation(static_cast<char>(byte)), byte >= 0x80 && byte <= 0xBF);
  }
}

}  // namespace
}  // namespace zab
