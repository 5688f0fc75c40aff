#include "html/queries.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "html/tree.h"

namespace zab::html {
namespace {

// The "id" of `element`, or a note that there is none, for readable failures.
std::string id_of(const Element* element) {
  if (element == nullptr) return "(none)";
  return std::string(attribute(*element, "id").value_or("(no id)"));
}

TEST(FindFirstByClassList, MatchesTheExactClassListWhateverTheWhitespace) {
  const struct {
    std::string_view class_attribute;
    std::string_view text;
    bool matches;
  } kCases[] = {
      {"ui segment", "ui segment", true},
      {"ui  segment", "ui segment", true},  // Any whitespace between the classes.
      {"\tui\r\nsegment\f ", "ui segment", true},
      {"segment ui", "ui segment", false},      // Other order.
      {"ui segment red", "ui segment", false},  // One class more.
      {"red ui segment", "ui segment", false},
      {"ui", "ui segment", false},
      {"ui segments", "ui segment", false},
      {"ui segment ui segment", "ui segment", false},
      {"UI Segment", "ui segment", false},   // Classes are case-sensitive.
      {"ui segment", "ui  segment", false},  // The text is taken as written.
      {"ui segment", " ui segment", false},
      {"segment", "segment", true},         // A single class equal to the text...
      {"ui segment red", "segment", true},  // ...or one of several.
      {"ui center aligned basic segment", "ui center aligned basic segment", true},
      {"", "", true},  // No classes, joined, give the empty text.
      {" ", "", true},
      {"ui", "", false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.class_attribute) + " / " + std::string(c.text));
    const Document doc = parse("<div class=\"" + std::string(c.class_attribute) + "\">");
    EXPECT_EQ(find_first_by_class_list(doc, "div", c.text) != nullptr, c.matches);
  }
}

TEST(FindFirstByClassList, FirstOfTheTagInDocumentOrder) {
  const Document doc = parse(
      "<span class='ui segment' id=1></span>"
      "<div class='segment ui' id=2><div id=3></div></div>"
      "<div class='ui segment red' id=4></div>"
      "<DIV CLASS='ui segment' id=5><div class='ui segment' id=6></div></DIV>");
  EXPECT_EQ(id_of(find_first_by_class_list(doc, "div", "ui segment")), "5");
  EXPECT_EQ(id_of(find_first_by_class_list(doc, "DIV", "ui segment")), "5");
  EXPECT_EQ(id_of(find_first_by_class_list(doc, "span", "segment")), "1");
  EXPECT_EQ(find_first_by_class_list(doc, "p", "ui segment"), nullptr);
  EXPECT_EQ(find_first_by_class_list(doc, "div", ""), nullptr);  // No class attribute: no list.
}

TEST(FindFirstDescendant, FirstInDocumentOrderAtAnyDepth) {
  const Document doc = parse(
      "<a id=before></a>"
      "<div class='ui segment' id=box>"
      "<script>document.write('<a id=script>')</script>"
      "<p><span><a id=deep></a></span></p>"
      "<a id=direct></a>"
      "</div>"
      "<a id=after></a>");
  const Element* box = find_first_by_class_list(doc, "div", "ui segment");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(id_of(find_first_descendant(doc, *box, "a")), "deep");
  EXPECT_EQ(id_of(find_first_descendant(doc, *box, "A")), "deep");
  EXPECT_EQ(id_of(find_first_descendant(doc, *box, "p")), "(no id)");
  EXPECT_EQ(find_first_descendant(doc, *box, "div"), nullptr);  // Not the element itself.
  EXPECT_EQ(find_first_descendant(doc, *box, "img"), nullptr);
}

TEST(FindFirstDescendant, StaysInsideTheAncestor) {
  const Document doc = parse("<div id=box><br><img></div><a id=after><a id=inner></a></a>");
  const std::span<const Element> elements = doc.elements();
  ASSERT_EQ(elements.size(), 5u);
  EXPECT_EQ(find_first_descendant(doc, elements[0], "a"), nullptr);
  EXPECT_EQ(find_first_descendant(doc, elements[1], "img"), nullptr);  // br holds nothing.
  EXPECT_EQ(id_of(find_first_descendant(doc, elements[3], "a")), "inner");
  EXPECT_EQ(find_first_descendant(doc, elements[4], "a"), nullptr);
}

TEST(FindFirstDescendant, ElementOfAnotherDocumentHasNone) {
  const Document doc = parse("<div><a></a></div>");
  const Document other = parse("<div><a></a></div>");
  EXPECT_EQ(find_first_descendant(doc, other.elements()[0], "a"), nullptr);
  EXPECT_EQ(find_first_descendant(other, doc.elements()[0], "a"), nullptr);
  EXPECT_EQ(find_first_descendant(Document(), doc.elements()[0], "a"), nullptr);
  // An element finds its names through its place among its Document's elements, so a copy
  // standing anywhere else cannot be made.
  static_assert(!std::is_copy_constructible_v<Element> && !std::is_copy_assignable_v<Element>);
}

TEST(Attribute, PresentEmptyOrAbsent) {
  const Document doc = parse(R"(<a HREF="/go?x=1&amp;y=2" download data-x=''>)");
  const Element& a = doc.elements()[0];
  EXPECT_EQ(attribute(a, "href"), "/go?x=1&y=2");
  EXPECT_EQ(attribute(a, "Href"), "/go?x=1&y=2");
  EXPECT_EQ(attribute(a, "download"), "");
  EXPECT_EQ(attribute(a, "data-x"), "");
  EXPECT_EQ(attribute(a, "title"), std::nullopt);
  EXPECT_EQ(attribute(a, "hre"), std::nullopt);
}

TEST(FindAllWithClass, AnyTagOtherClassesAllowedInDocumentOrder) {
  const Document doc = parse(
      "<a class='card-header big' id=1></a>"
      "<div class=card-headers id=no1></div>"
      "<section><h3 class='x\tcard-header\n' id=2></h3></section>"
      "<p class='Card-Header' id=no2></p>"
      "<script><i class=card-header id=no3></script>"
      "<span class=card-header id=3 />");
  std::vector<std::string> ids;
  for (const Element* element : find_all_with_class(doc, "card-header")) {
    ids.push_back(id_of(element));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(find_all_with_class(doc, "").empty());
  EXPECT_TRUE(find_all_with_class(doc, "card-header big").empty());
}

}  // namespace
}  // namespace zab::html
