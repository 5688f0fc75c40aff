#include "html/tokenizer.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>

namespace zab::html {
namespace {

// The tags of `html` as markup: start tags with their attributes, end tags bare, a self-closing
// start tag with " /".
std::string tokens(std::string_view html) {
  Tokenizer tokenizer(html);
  Tag tag;
  std::string out;
  while (tokenizer.next(tag)) {
    if (tag.kind == Tag::Kind::kEnd) {
      out.append("</").append(tag.name).append(">");
      continue;
    }
    out.append("<").append(tag.name);
    for (const TagAttribute& attribute : tag.attributes) {
      out.append(" ").append(attribute.name).append("=\"").append(attribute.value).append("\"");
    }
    out.append(tag.self_closing ? " />" : ">");
  }
  EXPECT_FALSE(tokenizer.next(tag)) << "the end must stay the end";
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

TEST(Tokenizer, AttributeForms) {
  const Case kCases[] = {
      {R"(<a b="1" c='2' d=3 e>)", R"(<a b="1" c="2" d="3" e="">)"},
      {R"(<A HREF=X Data-Id='Y'>)", R"(<a href="X" data-id="Y">)"},  // Values keep their case.
      {R"(<a b = "1"	c
=2>)", R"(<a b="1" c="2">)"},
      {R"(<a b="1"c='2'd=3>)", R"(<a b="1" c="2" d="3">)"},  // No space needed after a quote.
      {R"(<a b=>)", R"(<a b="">)"},
      {R"(<a =x>)", R"(<a =x="">)"},  // "=" may begin a name.
      {R"(<a b="x>y" c='"'>)", R"(<a b="x>y" c=""">)"},
      {R"(<a b=x"y'z`<>)", R"(<a b="x"y'z`<">)"},
      {R"(<a href=/x/>)", R"(<a href="/x/">)"},  // The "/" belongs to the value.
      {R"(<a x=1 y=2 X=3 x>)", R"(<a x="" y="2">)"},  // First place, last value.
      {R"(<a href="/c?a=1&amp;b=2" title='&lt;&#x41;'>)", R"(<a href="/c?a=1&b=2" title="<A">)"},
      {R"(</a b="c">)", R"(</a>)"},
  };
  expect_tokens(kCases);
}

TEST(Tokenizer, SelfClosing) {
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
      {"<!-x><b>", "<b>"},  // Not a comment: bogus, up to the first ">".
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
      {"<div><a", "<div>"},         {"<div><a b", "<div>"},
      {"<div><a b=", "<div>"},      {"<div><a b='x", "<div>"},
      {"<div><a b=x", "<div>"},     {"<div><a b=\"x\"", "<div>"},
      {"<div><a/", "<div>"},        {"<div></a", "<div>"},
      {"<div><!-- x", "<div>"},     {"<div><!DOCTYPE", "<div>"},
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
