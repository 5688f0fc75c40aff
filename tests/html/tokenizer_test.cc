#include "html/tokenizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zab::html {
namespace {

// The tags of `html` as markup: start tags with their attributes, end tags bare, a self-closing
// start tag with " /".
std::string tokens(std::string_view html) {
  std::string kept;
  Tokenizer tokenizer(html, kept);
  Tag tag;
  std::string out;
  while (tokenizer.next(tag)) {
    if (tag.kind == Tag::Kind::kEnd) {
      EXPECT_EQ(tag.attribute_count, 0u);
      out.append("</").append(tag.name).append(">");
      continue;
    }
    out.append("<").append(tag.name);
    for (std::uint32_t i = 0; i < tag.attribute_count; ++i) {
      const TagAttribute& attribute = tokenizer.attributes()[tag.first_attribute + i];
      out.append(" ").append(tokenizer.text(attribute.name)).append("=\"");
      out.append(tokenizer.text(attribute.value)).append("\"");
    }
    out.append(tag.self_closing ? " />" : ">");
  }
  EXPECT_FALSE(tokenizer.next(tag)) << "the end must stay the end";
  return out;
}

std::string repeated(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

struct Case {
  std::string_view html;
  std::string_view tokens;
};

void expect_tokens(std::span<const Case> cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(tokens(c.html), c.tokens);
  }
}

TEST(Tokenizer, ReadsEveryFormOfAttribute) {
  const Case kCases[] = {
      {R"(<a b="1" c='2' d=3 e>)", R"(<a b="1" c="2" d="3" e="">)"},
      {R"(<A HREF=X Data-Id='Y'>)", R"(<a href="X" data-id="Y">)"},  // Values keep their case.
      {R"(<a b = "1"	c
=2>)",
       R"(<a b="1" c="2">)"},
      {R"(<a b="1"c='2'd=3>)", R"(<a b="1" c="2" d="3">)"},  // No space needed after a quote.
      {R"(<a b=>)", R"(<a b="">)"},
      {R"(<a =x>)", R"(<a =x="">)"},  // "=" may begin a name.
      {R"(<a b="x>y" c='"'>)", R"(<a b="x>y" c=""">)"},
      {R"(<a b=x"y'z`<>)", R"(<a b="x"y'z`<">)"},
      {R"(<a href=/x/>)", R"(<a href="/x/">)"},       // The "/" belongs to the value.
      {R"(<a x=1 y=2 X=3 x>)", R"(<a x="" y="2">)"},  // First place, last value.
      {R"(<a href="/c?a=1&amp;b=2" title='&lt;&#x41;'>)", R"(<a href="/c?a=1&b=2" title="<A">)"},
      {R"(</a b="c">)", R"(</a>)"},
  };
  expect_tokens(kCases);
}

TEST(Tokenizer, MarksASlashBeforeTheCloseAsSelfClosing) {
  const Case kCases[] = {
      {"<br/><div />", "<br /><div />"},
      {"<a/b>", R"(<a b="">)"},  // A "/" not before ">" is passed over.
      {"<a / >", "<a>"},
      {"<a b=c/>", R"(<a b="c/">)"},
      {"<script/><a>", "<script /><a>"},  // Holds nothing, so no text follows.
  };
  expect_tokens(kCases);
}

TEST(Tokenizer, NonElementsArePassedOver) {
  const Case kCases[] = {
      {"<!DOCTYPE html><html>", "<html>"},
      {"<!doctype html PUBLIC \"-//W3C//DTD>\"><a>", "<a>"},  // Even a quoted ">" ends it.
      {"<!-- <b> --><a>", "<a>"},
      {"<!--><a>", "<a>"},
      {"<!---><a>", "<a>"},
      {"<!-- -- > <b> --><a>", "<a>"},  // "--" must be followed by ">".
      {"<!-- x --!><a>", "<a>"},
      {"<!-- x ---><a>", "<a>"},
      {"<!-x><b>", "<b>"},            // Not a comment: bogus, up to the first ">".
      {"<![CDATA[<b>]]><a>", "<a>"},  // In HTML content, bogus up to the first ">".
      {"<?xml version=\"1.0\"?><a>", "<a>"},
      {"</ b><a>", "<a>"},
      {"</><a>", "<a>"},
      {"1 < 2, <3, <<a>", "<a>"},
      {"a<", ""},
      {"a</", ""},
  };
  expect_tokens(kCases);
}

TEST(Tokenizer, TextOnlyElements) {
  const Case kCases[] = {
      {"<script>if (a<b) x='<a href=1>'</script><b>", "<script></script><b>"},
      {"<SCRIPT>x</Script ><b>", "<script></script><b>"},
      {"<script>a</scripts><b></script >", "<script></script>"},
      {"<script>x</script", "<script>"},  // Cut-off end tag: the script runs to the end.
      {"<style>a > b { }</style><b>", "<style></style><b>"},
      {"<style><script></style>", "<style></style>"},
      {"<textarea><b></textarea><title><b></title>", "<textarea><b></textarea><title><b></title>"},
      {"<noscript><b></noscript>", "<noscript><b></noscript>"},  // Markup: scripts are off.
      // Inside "<!--", a "<script>" hides the next "</script>".
      {"<script><!--<script>x</script>--></script><b>", "<script></script><b>"},
      {"<script><!--</script><b>", "<script></script><b>"},
      {"<script><!--<script></script><b>", "<script>"},
      {"<script><!-- x --><script></script><b>", "<script></script><b>"},
      {"<script><!--><script></script><b>", "<script></script><b>"},
      {"<script><!--<scripts></script><b>", "<script></script><b>"},
      {"<script><!--<script>--></script><b>", "<script></script><b>"},
      {"<style><!--<style></style><b>", "<style></style><b>"},  // Only script has the rule.
  };
  expect_tokens(kCases);
}

TEST(Tokenizer, InputCutOffInsideATagEndsCleanly) {
  const Case kCases[] = {
      {"<div><a", "<div>"},
      {"<div><a b", "<div>"},
      {"<div><a b=", "<div>"},
      {"<div><a b='x", "<div>"},
      {"<div><a b=x", "<div>"},
      {"<div><a b=\"x\"", "<div>"},
      {"<div><a/", "<div>"},
      {"<div></a", "<div>"},
      {"<div><!-- x", "<div>"},
      {"<div><!DOCTYPE", "<div>"},
      {"<div><script>x", "<div><script>"},
  };
  expect_tokens(kCases);
}

TEST(Tokenizer, ManyDuplicateAttributesKeepFirstPlaceAndLastValue) {
  // More attributes than the pairwise check handles, so the sorting path runs; the last values
  // are decoded where the first were not, and the other way round.
  std::string html = "<a";
  std::string expected = "<a";
  for (int i = 0; i < 40; ++i) {
    const std::string n = std::to_string(i);
    html += " n" + n + "='&gt;" + n + "'";
    expected += " n" + n + "=\"" + (i % 2 == 1 ? ">" : i % 4 == 0 ? "p" : "<") + n + "\"";
  }
  for (int i = 0; i < 40; i += 2) {
    const std::string n = std::to_string(i);
    html += " N" + n + "=" + (i % 4 == 0 ? "p" : "&lt;") + n;
  }
  EXPECT_EQ(tokens(html + ">"), expected + ">");
}

TEST(Tokenizer, AttributesMatchAPlainModelAtEveryCount) {
  // Random tags of up to 300 attributes over a few names, each written in random case, with
  // values to decode now and then: counts below, at and far past the point where duplicates are
  // found by batches instead of by pairs, and cut-off tags among them. The model keeps each
  // name's first place and last value.
  std::mt19937 random(20250101);
  for (int round = 0; round < 300; ++round) {
    const std::size_t names = 1 + random() % 60;
    const std::size_t count = random() % 300;
    std::string html = "<i><a";
    std::vector<std::pair<std::string, std::string>> model;
    for (std::size_t i = 0; i < count; ++i) {
      std::string name = "n" + std::to_string(random() % names);
      const std::string lower = name;
      for (char& c : name) {
        if (random() % 2 == 0) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      const bool reference = random() % 4 == 0;
      const std::string value = std::to_string(i);
      html += " " + name + "='" + (reference ? "&lt;" : "") + value + "'";
      const std::string decoded = (reference ? "<" : "") + value;
      const auto earlier = std::find_if(model.begin(), model.end(),
                                        [&](const auto& kept) { return kept.first == lower; });
      if (earlier == model.end()) {
        model.emplace_back(lower, decoded);
      } else {
        earlier->second = decoded;
      }
    }
    const bool cut_off = random() % 8 == 0;
    std::string expected = "<i>";
    if (!cut_off) {
      html += "></a><b>";
      expected += "<a";
      for (const auto& [name, value] : model) expected += " " + name + "=\"" + value + "\"";
      expected += "></a><b>";
    }
    SCOPED_TRACE(html);
    ASSERT_EQ(tokens(html), expected);
  }
}

TEST(Tokenizer, OnlyWhatIsKeptStaysInTheKeptText) {
  // Lower-cased names of duplicates, of end tags and of cut-off tags leave nothing behind,
  // however many there are; decoded values only for the values kept. Past 16 names the
  // duplicates are found in batches, which must drop theirs too.
  std::string sixteen;
  std::string sixteen_lowered;
  for (char c = 'A'; c < 'A' + 16; ++c) {
    sixteen += std::string(" ") + c;
    sixteen_lowered += static_cast<char>(c - 'A' + 'a');
  }
  const struct {
    std::string html;
    std::string kept;
  } kCases[] = {
      {"<a" + sixteen + repeated(" X A Y", 3000) + ">", sixteen_lowered + "xy"},
      {"<a" + sixteen + repeated(" X='&lt;'", 3000) + " x='&gt;'>", sixteen_lowered + "x>"},
      {"<a" + sixteen + repeated(" P", 3000), ""},
      {"<a" + repeated(" X", 10000) + " Y=&amp;>", "xy&"},
      {"<a" + repeated(" X='&lt;'", 10000) + " X='&gt;'>", "x>"},
      {"<a x y" + repeated(" Z W", 5000) + " x='&amp;'>", "zw&"},
      {"</A" + repeated(" X='&amp;'", 1000) + ">", ""},
      {"<b C=D><a" + repeated(" X", 1000), "c"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.html.substr(0, 40));
    std::string kept;
    Tokenizer tokenizer(c.html, kept);
    Tag tag;
    while (tokenizer.next(tag)) {
    }
    EXPECT_EQ(kept, c.kept);
  }
}

TEST(Tokenizer, AttributesOfEveryStartTagStayInOrder) {
  // The list keeps every start tag's attributes, one tag's after another's; end tags and tags
  // cut off by the end add none.
  const std::string html =
      "<a x=1 y=2></a q=1><b></b><c z=3 x=4" + repeated(" w", 100) + ">" + "<d v=5 v=6><e f";
  std::string kept;
  Tokenizer tokenizer(html, kept);
  Tag tag;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  while (tokenizer.next(tag)) ranges.emplace_back(tag.first_attribute, tag.attribute_count);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {{0, 2}, {2, 0}, {2, 0},
                                                                         {2, 0}, {2, 3}, {5, 1}};
  EXPECT_EQ(ranges, expected);
  ASSERT_EQ(tokenizer.attributes().size(), 6u);
  EXPECT_EQ(tokenizer.text(tokenizer.attributes()[4].name), "w");
  EXPECT_EQ(tokenizer.text(tokenizer.attributes()[5].value), "6");
}

TEST(Tokenizer, DecodedValuesOfOneTagStayValidTogether) {
  // Several decoded values on one tag share the tokenizer's buffer, which must not move.
  std::string html = "<a";
  std::string expected = "<a";
  for (int i = 0; i < 30; ++i) {
    const std::string n = std::to_string(i);
    html += " v" + n + "='" + std::string(i * 10, 'x') + std::string("&amp;\0'", 7);
    expected += " v" + n + "=\"" + std::string(i * 10, 'x') + "&\xEF\xBF\xBD\"";
  }
  EXPECT_EQ(tokens(html + ">"), expected + ">");
}

}  // namespace
}  // namespace zab::html
