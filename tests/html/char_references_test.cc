#include "html/internal/char_references.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "html/internal/named_references.h"

namespace zab::html {
namespace {

using namespace std::string_literals;

std::string decode(std::string_view raw) {
  std::string out;
  append_decoded_attribute_value(raw, out);
  return out;
}

TEST(CharReferences, AttributeValuesHaveTheirReferencesDecoded) {
  const struct {
    std::string raw;
    std::string decoded;
  } kCases[] = {
      {"/c?a=1&amp;b=2", "/c?a=1&b=2"},
      {"&lt;&gt;&quot;&apos;", "<>\"'"},
      {"&amp;amp;", "&amp;"},  // Decoded once only.
      {"&notin;", "\xE2\x88\x89"},
      {"&nGt;", "\xE2\x89\xAB\xE2\x83\x92"},  // Two code points, longer than written.
      {"&AMP;", "&"},
      {"&Amp;", "&Amp;"},                                     // Names are case-sensitive.
      {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3"},  // The longest name.
      // Legacy names without ";": decoded unless "=" or a letter or digit follows.
      {"/c?id=7&currency=usd", "/c?id=7&currency=usd"},
      {"&curren", "\xC2\xA4"},
      {"&curren-", "\xC2\xA4-"},
      {"&curren=1", "&curren=1"},
      {"&curren1", "&curren1"},
      {"&lt\xC3\xA9", "<\xC3\xA9"},  // A non-ASCII letter does not count.
      {"&notit;", "&notit;"},        // Longest legacy match "not", then a letter.
      {"&not it", "\xC2\xAC it"},
      {"&nota", "&nota"},
      // Not references at all.
      {"&", "&"},
      {"& b", "& b"},
      {"&;", "&;"},
      {"&nosuchname;", "&nosuchname;"},
      {"&#;", "&#;"},
      {"&#x;", "&#x;"},
      {"&#xg", "&#xg"},
      // Numeric references, ";" optional, decoded whatever follows.
      {"&#65;&#x42;&#X43", "ABC"},
      {"&#65x", "Ax"},
      {"&#65=", "A="},
      {"&#x10FFFF;", "\xF4\x8F\xBF\xBF"},
      {"&#0;", "\xEF\xBF\xBD"},
      {"&#xD800;", "\xEF\xBF\xBD"},
      {"&#xDFFF;", "\xEF\xBF\xBD"},
      {"&#x110000;", "\xEF\xBF\xBD"},
      {"&#99999999999999999999999;", "\xEF\xBF\xBD"},  // Must not wrap around to a valid one.
      {"&#x80;", "\xE2\x82\xAC"},                      // Windows-1252 euro sign.
      {"&#150;", "\xE2\x80\x93"},                      // 0x96, the en dash.
      {"&#x9F;", "\xC5\xB8"},
      {"&#x81;", "\xC2\x81"},  // Undefined in Windows-1252: kept.
      {"&#xA0;", "\xC2\xA0"},  // Just past the table.
      // The input stream's own rules.
      {"a\0b"s,
       "a\xEF\xBF\xBD"
       "b"},
      {"a\r\nb\rc", "a\nb\nc"},
      {"\xFF&lt;\xC3", "\xFF<\xC3"},  // Invalid UTF-8 passes through.
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(decode(c.raw), c.decoded);
  }
}

TEST(CharReferences, AppendsToWhatIsThere) {
  std::string out = "x";
  append_decoded_attribute_value("&amp;", out);
  EXPECT_EQ(out, "x&");
}

TEST(NamedReferences, TableIsSortedWithoutDuplicates) {
  // The lookup is a binary search; an unsorted regeneration would lose names silently.
  const auto table = named_references();
  ASSERT_GE(table.size(), 2231u);
  for (std::size_t i = 1; i < table.size(); ++i) {
    ASSERT_LT(table[i - 1].name, table[i].name) << i;
  }
}

TEST(NamedReferences, NoNameIsLongerThanTheDecoderLooks) {
  // The decoder tries no longer prefixes than these; a longer name in a regenerated table would
  // never be found.
  std::size_t longest = 0;
  std::size_t longest_legacy = 0;
  for (const NamedReference& reference : named_references()) {
    longest = std::max(longest, reference.name.size());
    if (!reference.name.ends_with(';')) {
      longest_legacy = std::max(longest_legacy, reference.name.size());
    }
  }
  EXPECT_EQ(longest, kLongestName);
  EXPECT_EQ(longest_legacy, kLongestLegacyName);
}

}  // namespace
}  // namespace zab::html
