#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "html/queries.h"
#include "html/tree.h"
#include "tests/support/html_debug.h"

namespace zab::html {
namespace {

using namespace std::string_literals;
using testing::debug_string;

TEST(TreeBuilder, BuildsTheTreeOfEachShapeOfMarkup) {
  const struct {
    std::string html;
    std::string tree;
  } kCases[] = {
      {"", ""},
      {"just text", ""},
      // An end tag closes the nearest open element of its name and all opened inside it.
      {"<div><p>a</div><span>", "<div><p></p></div><span></span>"},
      {"<b><i></b></i><u>", "<b><i></i></b><u></u>"},
      {"<div id=1><div id=2></div><a>", R"(<div id="1"><div id="2"></div><a></a></div>)"},
      {"<div id=1><span><div id=2></span></div>",
       R"(<div id="1"><span><div id="2"></div></span></div>)"},
      // No HTML5 repairs: nothing closes implicitly, nothing moves.
      {"<ul><li>1<li>2</ul>", "<ul><li><li></li></li></ul>"},
      {"<p><div></div></p>", "<p><div></div></p>"},
      {"<table><a><tr><td>x</table>", "<table><a><tr><td></td></tr></a></table>"},
      {"<div><p>unclosed", "<div><p></p></div>"},
      // End tags with no open element are ignored.
      {"</div><a></span></a></a>", "<a></a>"},
      {"<p></br></p>", "<p></p>"},
      // Void elements hold nothing, whether or not an end tag follows.
      {"<div><br>a<img src=x><input><hr></div>",
       R"(<div><br></br><img src="x"></img><input></input><hr></hr></div>)"},
      {"<link><meta><a>", "<link></link><meta></meta><a></a>"},
      {"<br></br><a>", "<br></br><a></a>"},
      {"<image><keygen><a>", "<image></image><keygen></keygen><a></a>"},
      // A start tag written self-closing is closed at once.
      {"<div/><a>", "<div></div><a></a>"},
      {"<div /><span/></span><a>", "<div></div><span></span><a></a>"},
      {"<br/><a>", "<br></br><a></a>"},
      // Script and style contents are text.
      {"<div><script>document.write('<a href=x>')</script></div>", "<div><script></script></div>"},
      {"<style>a > b {}</style><p>", "<style></style><p></p>"},
      {"<div><script>x", "<div><script></script></div>"},
      // Attribute forms, duplicates and case.
      {R"(<a b="1" c='2' d=3 e>)", R"(<a b="1" c="2" d="3" e=""></a>)"},
      {R"(<a href="1" href='2'>)", R"(<a href="2"></a>)"},
      {"<DIV CLASS='Big'><A HREF=/X></a></Div>", R"(<div class="Big"><a href="/X"></a></div>)"},
      {R"(<a href="/c?a=1&amp;b=2">)", R"(<a href="/c?a=1&b=2"></a>)"},
      {R"(<a href="/c?id=7&currency=usd">)", R"(<a href="/c?id=7&currency=usd"></a>)"},
      // Non-elements.
      {"<!DOCTYPE html><!-- <a> --><?php ?><b>", "<b></b>"},
      {"1 < 2 <3 <a>", "<a></a>"},
      // Cut off at the end.
      {"<div><a href='x", "<div></div>"},
      {"<div><!-- x", "<div></div>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(debug_string(parse(c.html)), c.tree);
  }
}

TEST(TreeBuilder, EndTagsCloseOnlyElementsOfTheirExactName) {
  // Pairs of names alike in length, first and last letter, or one a prefix of the other: an end
  // tag of one must never close an element of the other.
  const struct {
    std::string html;
    std::string tree;
  } kCases[] = {
      {"<li>x</p><b>", "<li><b></b></li>"},
      {"<p><li></p><b>", "<p><li></li></p><b></b>"},
      {"<table><title></table><b>", "<table><title></title></table><b></b>"},
      {"<title><table></title><b>", "<title><table></table></title><b></b>"},
      {"<table></title><b>", "<table><b></b></table>"},
      {"<cite><code></cite><b>", "<cite><code></code></cite><b></b>"},
      {"<code></cite><b>", "<code><b></b></code>"},
      {"<select></script><b>", "<select><b></b></select>"},
      {"<div><dxv></div><b>", "<div><dxv></dxv></div><b></b>"},
      {"<dxv></div><b>", "<dxv><b></b></dxv>"},
      {"<abc><axc></abc><b>", "<abc><axc></axc></abc><b></b>"},
      {"<di><div></di><b>", "<di><div></div></di><b></b>"},
      {"<div></di><b>", "<div><b></b></div>"},
      {"<di></div><b>", "<di><b></b></di>"},
      // Names are compared in lower case, written in any.
      {"<Li></LI><b>", "<li></li><b></b>"},
      {"<LI></P><b>", "<li><b></b></li>"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(debug_string(parse(c.html)), c.tree);
  }
}

TEST(TreeBuilder, StrayEndTagsUnderDeepNestingOfALikeName) {
  // 100,000 open elements, then as many end tags of a name none of them has: every end tag is
  // ignored and the elements nest to the end. A builder that searched the open elements for each
  // end tag would need minutes here.
  constexpr std::size_t kCount = 100'000;
  const std::pair<std::string_view, std::string_view> kPairs[] = {
      {"li", "p"}, {"div", "dxv"}, {"table", "title"}, {"cite", "code"}, {"select", "script"}};
  for (const auto& [open, stray] : kPairs) {
    SCOPED_TRACE(std::string(open) + " / " + std::string(stray));
    std::string html;
    for (std::size_t i = 0; i < kCount; ++i) html.append("<").append(open).append(">");
    for (std::size_t i = 0; i < kCount; ++i) html.append("</").append(stray).append(">");
    html += "<a>";
    const Document doc = parse(html);
    const std::span<const Element> elements = doc.elements();
    ASSERT_EQ(elements.size(), kCount + 1);
    for (std::size_t i = 0; i < kCount; ++i) {
      ASSERT_EQ(elements[i].tag(), open);
      ASSERT_EQ(elements[i].descendant_count(), kCount - i);
    }
    EXPECT_EQ(elements[kCount].tag(), "a");
  }
}

TEST(TreeBuilder, ManyDistinctNames) {
  // 100,000 open elements of as many names in upper case, the end tag of the middle one, which
  // closes the inner half, then an end tag of each of 100,000 names never opened.
  constexpr std::size_t kCount = 100'000;
  std::string html;
  for (std::size_t i = 0; i < kCount; ++i) html += "<E" + std::to_string(i) + ">";
  html += "</e" + std::to_string(kCount / 2) + ">";
  for (std::size_t i = 0; i < kCount; ++i) html += "</f" + std::to_string(i) + ">";
  html += "<x>";
  const Document doc = parse(html);
  const std::span<const Element> elements = doc.elements();
  ASSERT_EQ(elements.size(), kCount + 1);
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(elements[i].tag(), "e" + std::to_string(i));
    // The outer half holds everything after it, <x> included; the inner half ends before it.
    const std::size_t inside = i < kCount / 2 ? kCount - i : kCount - i - 1;
    ASSERT_EQ(elements[i].descendant_count(), inside);
  }
  EXPECT_EQ(elements[kCount].tag(), "x");
  EXPECT_EQ(find_first_descendant(doc, elements[kCount / 2 - 1], "X"), &elements[kCount]);
}

TEST(TreeBuilder, OneElementWithManyAttributes) {
  // 100,000 distinct names, then each written again in upper case with a new value, then a
  // name repeated 100,000 times: the first place and the last value of each are kept.
  constexpr std::size_t kCount = 100'000;
  std::string html = "<a";
  for (std::size_t i = 0; i < kCount; ++i) html += " n" + std::to_string(i) + "=first";
  for (std::size_t i = 0; i < kCount; ++i) {
    html += " N" + std::to_string(i) + "='&lt;" + std::to_string(i) + "'";
  }
  for (std::size_t i = 0; i < kCount; ++i) html += " x=" + std::to_string(i);
  html += "><b>";
  const Document doc = parse(html);
  ASSERT_EQ(doc.elements().size(), 2u);
  const Element& a = doc.elements()[0];
  EXPECT_EQ(a.descendant_count(), 1u);
  const auto attributes = a.attributes();
  ASSERT_EQ(attributes.size(), kCount + 1);
  for (std::size_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(attributes[i].name, "n" + std::to_string(i));
    ASSERT_EQ(attributes[i].value, "<" + std::to_string(i));
  }
  EXPECT_EQ(attributes[kCount].name, "x");
  EXPECT_EQ(attributes[kCount].value, std::to_string(kCount - 1));
  EXPECT_EQ(attribute(a, "N99999"), "<99999");
}

TEST(TreeBuilder, PageTakenOverSurvivesMoves) {
  // Short enough for std::string's inline buffer, which a careless move would leave behind.
  std::string page = "<a href='&amp;' ID=q>";
  Document first = parse(std::move(page));
  page.assign(30, '#');
  const Element* a = &first.elements()[0];
  Document second = std::move(first);
  first = parse("<b>");
  ASSERT_EQ(second.elements().size(), 1u);
  EXPECT_EQ(&second.elements()[0], a);
  EXPECT_EQ(debug_string(second), R"(<a href="&" id="q"></a>)");
}

TEST(TreeBuilder, ChangedNamesAndValuesBeyondOneBlockStayIntact) {
  // Lower-cased names and decoded values are copied into blocks; many small ones and one larger
  // than a block must all survive the later ones.
  std::string html;
  std::string expected;
  for (int i = 0; i < 3000; ++i) {
    const std::string n = std::to_string(i);
    html += "<A HREF='/c?" + n + "&amp;x'>";
    expected += "<a href=\"/c?" + n + "&x\">";
  }
  const std::string long_value(40000, 'v');
  html += "<I TITLE='" + long_value + "&lt;'>";
  expected += "<i title=\"" + long_value + "<\"></i>";
  for (int i = 0; i < 3000; ++i) expected += "</a>";
  EXPECT_EQ(debug_string(parse(std::move(html))), expected);
}

TEST(TreeBuilder, MillionNestedElementsParseQueryAndFree) {
  constexpr std::size_t kDepth = 1'000'000;
  std::string html;
  html.reserve(kDepth * 30);
  for (std::size_t i = 0; i < kDepth; ++i) html += "<div class=x>";
  html += "<a href=deep>";
  // Stray end tags at full depth: each must be passed over without searching the whole stack.
  for (std::size_t i = 0; i < kDepth; ++i) html += "</span>";
  for (std::size_t i = 0; i < kDepth / 2; ++i) html += "</div>";
  html += "<p>";
  {
    const Document doc = parse(html);
    const std::span<const Element> elements = doc.elements();
    ASSERT_EQ(elements.size(), kDepth + 2);
    EXPECT_EQ(elements[0].descendant_count(), kDepth + 1);
    // The outer half is still open, so the <p> lies inside it.
    EXPECT_EQ(elements[kDepth / 2 - 1].descendant_count(), kDepth / 2 + 2);
    EXPECT_EQ(elements[kDepth / 2].descendant_count(), kDepth / 2);
    const Element* a = find_first_descendant(doc, elements[0], "a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(attribute(*a, "href"), "deep");
    EXPECT_EQ(find_first_by_class_list(doc, "div", "x"), &elements[0]);
    EXPECT_EQ(find_all_with_class(doc, "x").size(), kDepth);
    EXPECT_EQ(debug_string(doc).size(),
              kDepth * std::string_view("<div class=\"x\"></div>").size() +
                  std::string_view("<a href=\"deep\"></a><p></p>").size());
  }  // Freed here.
}

// Checks what every tree must satisfy, whatever the input: descendant ranges that nest, names
// in lower case, each attribute name once per element.
void expect_well_formed(const Document& doc) {
  const std::span<const Element> elements = doc.elements();
  std::vector<std::size_t> open_ends;  // One past the last descendant of each open element.
  for (std::size_t i = 0; i < elements.size(); ++i) {
    while (!open_ends.empty() && open_ends.back() <= i) open_ends.pop_back();
    const std::size_t end = i + 1 + elements[i].descendant_count();
    ASSERT_LE(end, elements.size());
    if (!open_ends.empty()) {
      ASSERT_LE(end, open_ends.back());
    }
    open_ends.push_back(end);
    ASSERT_FALSE(elements[i].tag().empty());
    for (const char c : elements[i].tag()) ASSERT_FALSE(c >= 'A' && c <= 'Z');
    const auto attributes = elements[i].attributes();
    for (std::size_t a = 0; a < attributes.size(); ++a) {
      ASSERT_FALSE(attributes[a].name.empty());
      for (std::size_t b = 0; b < a; ++b) ASSERT_NE(attributes[a].name, attributes[b].name);
    }
  }
}

TEST(TreeBuilder, BadInputGivesSomeTree) {
  const struct {
    std::string html;
    std::string tree;
  } kCases[] = {
      {"<a href='x\0y'>"s, "<a href=\"x\xEF\xBF\xBDy\"></a>"},  // NUL in a value: U+FFFD.
      {"<di\0v>\0<b>"s, "<di\0v><b></b></di\0v>"s},             // NUL in a name: kept.
      {"<a\xFF href=\xC3(>\xF5\x80<b>", "<a\xFF href=\"\xC3(\"><b></b></a\xFF>"},
      {"<a href='&#xD800;&#0'>", "<a href=\"\xEF\xBF\xBD\xEF\xBF\xBD\"></a>"},
      {"<<<>>><<//>></", ""},
      {"<a <b c=d>", R"(<a <b="" c="d"></a>)"},
      {"<script><!--<script>", "<script></script>"},
      {"<style", ""},
      {"<!", ""},
      {"<!--", ""},
      {"<?", ""},
      {"&", ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.html);
    const Document doc = parse(c.html);
    EXPECT_EQ(debug_string(doc), c.tree);
    expect_well_formed(doc);
  }
  EXPECT_TRUE(parse(static_cast<const char*>(nullptr)).elements().empty());
}

TEST(TreeBuilder, RandomMarkupGivesWellFormedTrees) {
  // Fragments that steer the tokenizer into each of its states, glued at random.
  const std::string_view kPieces[] = {
      "<",         ">",       "/",        "=",       "\"",   "'",       " ",         {"\0", 1},
      "&",         "&amp;",   "&#x",      "&curren", "<a",   "<A HREF", "</a>",      "<div>",
      "</div",     "<br/>",   "<!--",     "-->",     "--!>", "<!",      "<?",        "<script>",
      "</script>", "<style>", "</style>", "class=x", "\xC3", "\xFF",    "<![CDATA[", "]]>",
  };
  std::mt19937 random(20240601);
  for (int round = 0; round < 2000; ++round) {
    std::string html;
    const int pieces = static_cast<int>(random() % 60);
    for (int i = 0; i < pieces; ++i) {
      html.append(kPieces[random() % std::size(kPieces)]);
    }
    SCOPED_TRACE(html);
    const Document doc = parse(html);
    expect_well_formed(doc);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace zab::html
