/*
 * Checks how a response body of arbitrary bytes becomes UTF-8 text, with the charset taken from
 * the Content-Type value or detected. Tables fix the exact text for small bodies, while generated
 * bodies test broader rules: output is valid UTF-8, Latin-1 loses nothing, and the quick path for
 * well-formed UTF-8 agrees with the converter. The last test places characters across the
 * converter's piece boundary. ICU serves as an independent judge of the output, and random input
 * comes from fixed seeds.
 */
#include "fetch/decode_body.h"

#include <gtest/gtest.h>
#include <unicode/ustring.h>

#include <cstdint>
#include <random>
#include <string>

namespace zab::fetch {
namespace {

using namespace std::string_literals;

// Lets ICU's strict conversion to UTF-16 decide: it reports an error for an ill-formed sequence
// instead of replacing it. The length is passed explicitly, so a NUL inside the text does not end
// the check early.
bool is_valid_utf8(const std::string& text) {
  // A UTF-8 byte yields at most one UTF-16 unit, so the text's size is enough; the extra unit
  // holds the terminator.
  std::u16string units(text.size() + 1, u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  return U_SUCCESS(status);
}

// Bytes of every value, in an order that makes invalid sequences in every multi-byte charset.
std::string noise(std::size_t size) {
  // The fixed seed makes a failure repeatable from run to run.
  std::mt19937 random(20240601);
  // The distribution is over int because the standard does not allow character types here; the
  // result is narrowed to char afterwards.
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& b : bytes) b = static_cast<char>(byte(random));
  return bytes;
}

TEST(DecodeBody, CharsetComesFromContentTypeOnly) {
  struct Case {
    const char* why;
    // A std::string, not a pointer, because some bodies hold NUL bytes; those rows use the s
    // suffix, which keeps the literal's full length.
    std::string body;
    const char* content_type;
    // Broken input shows up as U+FFFD. The encoded surrogate ED A0 80 gives three of them, one for
    // each byte, while E2 82 cut short at the end gives just one. In UTF-16LE, 00 D8 is the lone
    // surrogate D800 and becomes one U+FFFD, after which 78 00 still reads as x.
    std::string expected;
  } cases[] = {
      {"declared UTF-8", "caf\xc3\xa9", "text/html; charset=utf-8", "café"},
      {"declared, quoted, mixed case; Latin-9 has the euro at A4", "\xa4",
       "text/html; Charset=\"ISO-8859-15\"", "€"},
      {"declared windows-1252, not Latin-1", "\x80", "text/html;charset=windows-1252", "€"},
      {"apostrophes around the name", "\x80", "text/html; charset='windows-1252'", "€"},
      {"charset after another parameter", "caf\xc3\xa9", "text/html; q=1; charset=UTF-8", "café"},
      {"a quoted ';' does not end the parameter", "caf\xc3\xa9",
       "text/html; x=\"a; charset=koi8-r\"; charset=utf-8", "café"},
      {"declared charset wins for a non-text type", "\xe9", "application/json; charset=latin1",
       "é"},
      {"text type without charset is Latin-1", "caf\xe9", "text/html", "café"},
      {"true Latin-1: 80 is a C1 control, not the euro", "\x80\x9f", "text/plain", "\u0080\u009f"},
      {"Latin-1 even when the bytes are UTF-8", "\xc3\xa9", "TEXT/HTML", "Ã©"},
      {"a charset named inside the page is not used", "<meta charset=\"utf-8\">\xc3\xa9",
       "text/html", "<meta charset=\"utf-8\">Ã©"},
      {"unknown charset reads as UTF-8", "caf\xc3\xa9", "text/html; charset=no-such-set", "café"},
      {"empty charset reads as UTF-8", "caf\xc3\xa9", "text/html; charset=", "café"},
      {"detected for a non-text type", "caf\xc3\xa9 na\xc3\xafve s\xc3\xbbr", "application/json",
       "café naïve sûr"},
      {"detected with no type", "\xff\xfeh\0i\0"s, "", "\ufeffhi"},
      {"invalid UTF-8 byte", "a\xffz", "text/html; charset=utf-8", "a\ufffdz"},
      {"UTF-8 cut short at the end", "a\xe2\x82", "text/html; charset=utf-8", "a\ufffd"},
      {"encoded surrogate", "a\xed\xa0\x80z", "text/html; charset=utf-8", "a\ufffd\ufffd\ufffdz"},
      {"lone UTF-16 surrogate", "\x00\xd8x\0"s, "text/plain; charset=utf-16le", "\ufffdx"},
      {"bad Shift_JIS byte is U+FFFD, not U+001A", "\x80Z", "text/html; charset=shift_jis",
       "\ufffdZ"},
      {"NUL bytes stay", "a\0b"s, "text/html", "a\0b"s},
      {"NUL bytes stay in UTF-16", "a\0\0\0"s, "text/plain; charset=utf-16le", "a\0"s},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.why << " [" << c.content_type << "]");
    EXPECT_EQ(decode_body(c.body, c.content_type), c.expected);
  }
}

TEST(DecodeBody, AnyBytesBecomeValidUtf8) {
  const std::string bytes = noise(64 * 1024);
  // The list mixes detection (no type, or a non-text type without a charset), multi-byte charsets,
  // stateful UTF-7, and CESU-8, which writes supplementary characters as encoded surrogates that
  // must not reach the output.
  const char* content_types[] = {
      "",
      "application/octet-stream",
      "text/html; charset=utf-8",
      "text/html; charset=utf-16",
      "text/html; charset=shift_jis",
      "text/html; charset=gb18030",
      "text/html; charset=utf-7",
      "text/html; charset=cesu-8",
      "text/html",
  };
  for (const char* content_type : content_types) {
    SCOPED_TRACE(content_type);
    std::string text = decode_body(bytes, content_type);
    // Needed beside the next check, because empty text is valid UTF-8 and would pass it.
    EXPECT_FALSE(text.empty());
    EXPECT_TRUE(is_valid_utf8(text));
  }
}

TEST(DecodeBody, MegabyteLatin1BodyKeepsEveryByte) {
  // Every byte value many times over, NUL included: each is one code point of the same value.
  std::string body;
  // 3 MiB is 12288 rounds of the 256 values, so each value occurs equally often.
  for (int i = 0; i < 3 * 1024 * 1024; ++i) body += static_cast<char>(i % 256);
  const std::string text = decode_body(body, "text/html");
  // Values 00 to 7F take one byte and 80 to FF take two, so 3145728 bytes become 4718592. A
  // failure stops the test here, before the unit-by-unit comparison.
  ASSERT_EQ(text.size(), body.size() / 2 * 3);  // half the values are two bytes in UTF-8
  // Exactly one unit for each body byte, with no room for a terminator. ICU reports that as a
  // warning, which U_SUCCESS accepts; longer output would be an error.
  std::u16string units(body.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t length = 0;
  u_strFromUTF8(units.data(), static_cast<int32_t>(units.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
  ASSERT_TRUE(U_SUCCESS(status));
  ASSERT_EQ(static_cast<std::size_t>(length), body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    // The cast matters where char is signed: E9 would otherwise compare as a negative number and
    // never equal U+00E9. FAIL returns at the first mismatch, which avoids millions of messages.
    if (units[i] != static_cast<unsigned char>(body[i])) FAIL() << "code point " << i;
  }
}

// Declared UTF-8 that is well formed skips the converter; the converter must agree on every body,
// well formed or not. Another name of UTF-8 takes the converter's path.
TEST(DecodeBody, SkippingTheConverterChangesNothing) {
  // Order matters: the first 12 entries are well formed, and the loop below selects them with %
  // 12. A new well-formed piece belongs before the comment, and that 12 has to grow with it.
  const std::string pieces[] = {
      "a", "\0"s, "\x7f", "\xc2\x80", "\xdf\xbf", "\xe0\xa0\x80", "\xed\x9f\xbf", "\xee\x80\x80",
      "\xef\xbb\xbf", "\xef\xbf\xbe", "\xf0\x90\x80\x80", "\xf4\x8f\xbf\xbf",
      // Not well formed: overlong, surrogate, past U+10FFFF, cut short, stray.
      "\xc0\x80", "\xc1\xbf", "\xe0\x9f\xbf", "\xed\xa0\x80", "\xf0\x8f\xbf\xbf",
      "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xe2\x82", "\x80", "\xff"};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  for (int round = 0; round < 2000; ++round) {
    std::string body(round % 35, 'x');  // every alignment of the 32- and eight-byte steps
    // Every twelfth round draws from all 22 pieces and so may be ill formed; the others take only
    // the first 12. As 12 and 35 share no factor, each prefix length meets both kinds of round
    // within 420 rounds.
    for (int i = 0; i < 6; ++i) body += pieces[round % 12 == 0 ? pick(random) : pick(random) % 12];
    // A tail of 0 to 10 ASCII bytes varies what is left over after the last full step.
    body += std::string(round % 11, 'y');
    const std::string fast = decode_body(body, "text/html; charset=UTF-8");
    ASSERT_EQ(fast, decode_body(body, "text/html; charset=unicode-1-1-utf-8")) << round;
    ASSERT_TRUE(is_valid_utf8(fast));
  }
  // Comparing two paths cannot show an error they share, so this long well-formed page is also
  // checked against itself.
  const std::string page = "<p>caf\xc3\xa9 \xf0\x9f\x98\x80</p>" + std::string(200000, 'z');
  EXPECT_EQ(decode_body(page, "text/html; charset=utf-8"), page);
}

TEST(DecodeBody, EmptyBodyIsEmptyText) {
  EXPECT_EQ(decode_body("", ""), "");
  // A declared UTF-16 must not add a byte order mark or a replacement character to nothing.
  EXPECT_EQ(decode_body("", "text/html; charset=utf-16"), "");
}

}  // namespace
}  // namespace zab::fetch

namespace zab::fetch {
namespace {

// The converter reads long bodies in pieces of a mebibyte: a character that a piece's end cuts in
// two must come out whole.
TEST(DecodeBody, CharactersAcrossThePiecesOfALongBodyComeOutWhole) {
  // Has to equal the converter's piece size; with another value the test would still pass but the
  // characters would no longer lie on a boundary.
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  struct Case {
    const char* content_type;
    std::string character;  // as the charset writes it
    std::string utf8;
  };
  const Case cases[] = {
      {"text/html; charset=Shift_JIS", "\x82\xa0", "\xe3\x81\x82"},
      {"text/html; charset=UTF-8", "\xe2\x82\xac", "\xe2\x82\xac"},
      {"text/html; charset=GB18030", "\x81\x30\x81\x30", "\xc2\x80"},
  };
  for (const Case& c : cases) {
    // Here before counts the bytes ahead of the character, the bad one included. A two-byte
    // character starts at kPiece - 2, where it just fits, and at kPiece - 1, where one byte falls
    // into the next piece; a four-byte one is tried with 4, 3, 2 and 1 bytes in the first piece.
    for (std::size_t before = kPiece - c.character.size(); before < kPiece; ++before) {
      SCOPED_TRACE(std::string(c.content_type) + ", cut after " + std::to_string(kPiece - before));
      // A bad byte at the start makes even UTF-8 take the converter.
      const std::string body = "\xff" + std::string(before - 1, 'a') + c.character + "z";
      const std::string text = decode_body(body, c.content_type);
      // The bad byte becomes U+FFFD, three bytes long, followed by the letters, the character and
      // z. For Shift_JIS with before at 1048574 that is 3 + 1048573 + 3 + 1 = 1048580.
      EXPECT_EQ(text.size(), 3 + (before - 1) + c.utf8.size() + 1);
      // The closing z shows that the byte after the character was not swallowed with it.
      EXPECT_TRUE(text.ends_with(c.utf8 + "z"));
    }
  }
}

}  // namespace
}  // namespace zab::fetch
