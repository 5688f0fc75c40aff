// The text helpers that every layer may use, by tables.
#include <gtest/gtest.h>

#include <cstdint>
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
  // Besides the ends of each range, the characters just outside them: '@' and '[' around A-Z, '`'
  // and '{' around a-z, '/' and ':' around 0-9. The bytes 0xE9 and 0xC3 are letters in Latin-1 and
  // must still be refused.
  const Case cases[] = {
      {'a', true, false},  {'z', true, false},   {'A', true, false},     {'Z', true, false},
      {'0', false, true},  {'9', false, true},   {'@', false, false},    {'[', false, false},
      {'`', false, false}, {'{', false, false},  {'/', false, false},    {':', false, false},
      {' ', false, false}, {'\0', false, false}, {'\xE9', false, false}, {'\xC3', false, false},
  };
  for (const Case& c : cases) {
    // Through unsigned char first, so that 0xE9 is reported as 233 and not as -23 where char is
    // signed.
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(ascii::is_alpha(c.c), c.alpha);
    EXPECT_EQ(ascii::is_digit(c.c), c.digit);
    EXPECT_EQ(ascii::is_alnum(c.c), c.alpha || c.digit);
  }
}

TEST(Ascii, HtmlAndHttpSpacesAreTheirOwnSets) {
  struct Case {
    char c;
    bool html;
    bool http;
  };
  // '\v' is a space to C's isspace() but belongs to neither set, and 0xA0 is Latin-1's no-break
  // space. LF, FF and CR tell the two sets apart.
  const Case cases[] = {
      {' ', true, true},      {'\t', true, true},     {'\n', true, false},    {'\f', true, false},
      {'\r', true, false},    {'\v', false, false},   {'\0', false, false},   {'a', false, false},
      {'\xA0', false, false}, {'\x85', false, false}, {'\x1F', false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(ascii::is_html_space(c.c), c.html);
    EXPECT_EQ(ascii::is_http_space(c.c), c.http);
  }
}

TEST(Ascii, HexDigitValueTakesBothCasesAndNothingBesideThem) {
  struct Case {
    char c;
    int value;
  };
  // 0xB0 and 0xE6 are '0' and 'f' with the top bit set, so a version that masked bytes to seven
  // bits would fail here. '\0' must give -1, not 0, which is the value of the digit '0'.
  const Case cases[] = {
      {'0', 0},  {'9', 9},  {'a', 10},  {'f', 15},    {'A', 10},    {'F', 15},
      {'/', -1}, {':', -1}, {'@', -1},  {'G', -1},    {'`', -1},    {'g', -1},
      {'x', -1}, {' ', -1}, {'\0', -1}, {'\xB0', -1}, {'\xE6', -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c.c)));
    EXPECT_EQ(ascii::hex_digit_value(c.c), c.value);
  }
}

TEST(Ascii, AppendHexByteWritesTwoDigitsHighFirstInTheCaseAsked) {
  struct Case {
    std::uint8_t byte;
    std::string upper;
    std::string lower;
  };
  // 0x0F shows that a leading zero is kept; 0x1B would come out as "B1" if the halves were
  // swapped.
  const Case cases[] = {
      {0x00, "00", "00"}, {0x0F, "0F", "0f"}, {0x1B, "1B", "1b"},
      {0xA0, "A0", "a0"}, {0xC3, "C3", "c3"}, {0xFF, "FF", "ff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.byte));
    // Starting from "x" proves that the digits are appended and that what the string held stays.
    std::string upper = "x";
    ascii::append_hex_byte(upper, c.byte, ascii::HexLetters::kUpper);
    EXPECT_EQ(upper, "x" + c.upper);
    std::string lower = "x";
    ascii::append_hex_byte(lower, c.byte, ascii::HexLetters::kLower);
    EXPECT_EQ(lower, "x" + c.lower);
  }
  // Every byte reads back from the digits it is written as.
  for (int byte = 0; byte < 256; ++byte) {
    for (const ascii::HexLetters letters : {ascii::HexLetters::kUpper, ascii::HexLetters::kLower}) {
      std::string digits;
      ascii::append_hex_byte(digits, static_cast<std::uint8_t>(byte), letters);
      // ASSERT rather than EXPECT, because the next line indexes both digits and must not run on a
      // shorter string.
      ASSERT_EQ(digits.size(), 2u);
      // For 0x1B the digits give 1 * 16 + 11 = 27.
      EXPECT_EQ(ascii::hex_digit_value(digits[0]) * 16 + ascii::hex_digit_value(digits[1]), byte);
    }
  }
}

TEST(Ascii, TrimmedDropsOnlyAtTheEnds) {
  const auto space_or_tab = [](char c) { return c == ' ' || c == '\t'; };
  struct Case {
    std::string_view text;
    std::string_view expected;
  };
  // The space inside "a b" stays, text made up of dropped characters becomes empty, and "\na\n" is
  // unchanged because the predicate, not trimmed(), decides what counts as a space.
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
  // Bytes from 0x80 up are negative where char is signed and must still give two digits. Nothing
  // here depends on whether a byte needs encoding: append_encoded() encodes whatever it is given,
  // so that choice is the caller's.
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
  // The refused sequences sit right at the limits: C0 AF would decode to 0x2F, E0 9F BF to 0x7FF
  // and F0 8F BF BF to 0xFFFF, each of which fits in fewer bytes; ED A0 80 would be U+D800, the
  // first surrogate, and F4 90 80 80 would be 0x110000, one past the last code point. The NUL case
  // needs the s suffix, since a plain literal would end at the zero byte and test empty text
  // instead.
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
    // Length is what tells a real NUL, {1, 0}, from a refusal, {0, 0}; the value is 0 in both.
    EXPECT_EQ(read.length, c.length);
    EXPECT_EQ(read.value, c.value);
  }
}

TEST(Utf8, ContinuationBytesAreTenAndSixBits) {
  // An int counter, because an 8-bit one would wrap before reaching 256 and the loop would never
  // end.
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    EXPECT_EQ(utf8::is_continuation(static_cast<char>(byte)), byte >= 0x80 && byte <= 0xBF);
  }
}

}  // namespace
}  // namespace zab
