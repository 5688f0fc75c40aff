// The HTML parser and the card site's queries on arbitrary bytes. Besides what the sanitizers
// catch, the tree's shape is checked against its contract and each query against a plain scan
// written here, which shares no code with the one under test.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/check.h"
#include "html/queries.h"
#include "html/tree.h"
#include "tests/support/html_debug.h"

namespace {

using zab::html::Attribute;
using zab::html::Document;
using zab::html::Element;

constexpr std::string_view kCourseBox = "ui center aligned basic segment";
constexpr std::string_view kCouponBox = "ui segment";

// HTML's five space characters, written out here rather than taken from text/ascii.h: the scan
// below is the oracle the queries are checked against, and an oracle that shared the parser's
// own helper would agree with it whatever that helper said.
bool is_class_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

bool has_ascii_upper(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

std::vector<std::string_view> classes_of(std::string_view list) {
  std::vector<std::string_view> classes;
  std::size_t i = 0;
  while (i < list.size()) {
    if (is_class_space(list[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < list.size() && !is_class_space(list[i])) ++i;
    classes.push_back(list.substr(begin, i - begin));
  }
  return classes;
}

std::string joined(const std::vector<std::string_view>& classes) {
  std::string text;
  for (std::size_t i = 0; i < classes.size(); ++i) {
    if (i > 0) text += ' ';
    text += classes[i];
  }
  return text;
}

std::optional<std::string_view> raw_attribute(const Element& element, std::string_view name) {
  for (const Attribute& attribute : element.attributes()) {
    if (attribute.name == name) return attribute.value;
  }
  return std::nullopt;
}

bool has_class(const Element& element, std::string_view name) {
  const std::optional<std::string_view> list = raw_attribute(element, "class");
  if (!list) return false;
  const std::vector<std::string_view> classes = classes_of(*list);
  return std::find(classes.begin(), classes.end(), name) != classes.end();
}

bool class_list_matches(const Element& element, std::string_view text) {
  const std::optional<std::string_view> list = raw_attribute(element, "class");
  if (!list) return false;
  const std::vector<std::string_view> classes = classes_of(*list);
  return std::find(classes.begin(), classes.end(), text) != classes.end() ||
         joined(classes) == text;
}

bool is_html5_void(std::string_view tag) {
  static constexpr std::string_view kVoid[] = {"area",   "base",  "br",    "col",  "embed",
                                               "hr",     "img",   "input", "link", "meta",
                                               "source", "track", "wbr"};
  return std::find(std::begin(kVoid), std::end(kVoid), tag) != std::end(kVoid);
}

// Reads every byte a view covers, so that AddressSanitizer sees a view that dangles.
std::uint32_t touch(std::string_view text) {
  std::uint32_t sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return sum;
}

std::size_t index_of(const Document& doc, const Element* element) {
  return static_cast<std::size_t>(element - doc.elements().data());
}

void check_tree(const Document& doc, std::string_view page) {
  const std::span<const Element> elements = doc.elements();
  ZAB_FUZZ_CHECK(elements.size() <=
                 static_cast<std::size_t>(std::count(page.begin(), page.end(), '<')));
  // Last index inside each element that encloses the current one, outermost first.
  std::vector<std::size_t> enclosing_ends;
  std::vector<std::string_view> names;
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    ZAB_FUZZ_CHECK(element.descendant_count() <= elements.size() - 1 - i);
    const std::size_t end = i + element.descendant_count();
    while (!enclosing_ends.empty() && enclosing_ends.back() < i) enclosing_ends.pop_back();
    ZAB_FUZZ_CHECK(enclosing_ends.empty() || end <= enclosing_ends.back());
    enclosing_ends.push_back(end);

    ZAB_FUZZ_CHECK(!element.tag().empty());
    ZAB_FUZZ_CHECK(!has_ascii_upper(element.tag()));
    if (is_html5_void(element.tag())) ZAB_FUZZ_CHECK(element.descendant_count() == 0);
    sum += touch(element.tag());

    names.clear();
    for (const Attribute& attribute : element.attributes()) {
      ZAB_FUZZ_CHECK(!attribute.name.empty());
      ZAB_FUZZ_CHECK(!has_ascii_upper(attribute.name));
      sum += touch(attribute.name) + touch(attribute.value);
      names.push_back(attribute.name);
    }
    std::sort(names.begin(), names.end());
    ZAB_FUZZ_CHECK(std::adjacent_find(names.begin(), names.end()) == names.end());
  }
  // Keeps the reads from being optimized away.
  volatile std::uint32_t sink = sum;
  static_cast<void>(sink);
}

void check_attribute(const Element& element, std::string_view name, std::string_view upper) {
  const std::optional<std::string_view> value = zab::html::attribute(element, name);
  ZAB_FUZZ_CHECK(value == raw_attribute(element, name));
  ZAB_FUZZ_CHECK(zab::html::attribute(element, upper) == value);
  if (value) touch(*value);
}

void check_first_descendant(const Document& doc, const Element& ancestor) {
  const std::span<const Element> elements = doc.elements();
  const std::size_t index = index_of(doc, &ancestor);
  const Element* expected = nullptr;
  for (std::size_t i = index + 1; i <= index + ancestor.descendant_count(); ++i) {
    if (elements[i].tag() == "a") {
      expected = &elements[i];
      break;
    }
  }
  const Element* found = zab::html::find_first_descendant(doc, ancestor, "a");
  ZAB_FUZZ_CHECK(found == expected);
  ZAB_FUZZ_CHECK(zab::html::find_first_descendant(doc, ancestor, "A") == expected);
  // Only an element of the document itself has descendants there.
  static const Document other = zab::html::parse("<div><a href=/x></a></div>");
  ZAB_FUZZ_CHECK(zab::html::find_first_descendant(doc, other.elements()[0], "a") == nullptr);
  ZAB_FUZZ_CHECK(zab::html::find_first_descendant(other, ancestor, "a") == nullptr);
  if (found != nullptr) check_attribute(*found, "href", "HREF");
}

void check_box(const Document& doc, std::string_view classes) {
  const Element* expected = nullptr;
  for (const Element& element : doc.elements()) {
    if (element.tag() == "div" && class_list_matches(element, classes)) {
      expected = &element;
      break;
    }
  }
  const Element* found = zab::html::find_first_by_class_list(doc, "div", classes);
  ZAB_FUZZ_CHECK(found == expected);
  ZAB_FUZZ_CHECK(zab::html::find_first_by_class_list(doc, "DIV", classes) == expected);
  if (found != nullptr) check_first_descendant(doc, *found);
}

void check_card_headers(const Document& doc) {
  std::vector<const Element*> expected;
  for (const Element& element : doc.elements()) {
    if (has_class(element, "card-header")) expected.push_back(&element);
  }
  const std::vector<const Element*> found = zab::html::find_all_with_class(doc, "card-header");
  ZAB_FUZZ_CHECK(found == expected);
  for (const Element* header : found) check_attribute(*header, "href", "HREF");

  ZAB_FUZZ_CHECK(zab::html::find_all_with_class(doc, "").empty());
  ZAB_FUZZ_CHECK(zab::html::find_all_with_class(doc, "card header").empty());
}

// The first element with a class, looked up by its own classes: the queries must find it or
// one before it, whatever the page's class names are.
void check_own_classes(const Document& doc) {
  for (const Element& element : doc.elements()) {
    const std::optional<std::string_view> list = raw_attribute(element, "class");
    if (!list) continue;
    const std::vector<std::string_view> classes = classes_of(*list);
    if (!classes.empty()) {
      const std::vector<const Element*> with_first =
          zab::html::find_all_with_class(doc, classes[0]);
      ZAB_FUZZ_CHECK(std::find(with_first.begin(), with_first.end(), &element) != with_first.end());
    }
    const Element* found = zab::html::find_first_by_class_list(doc, element.tag(), joined(classes));
    ZAB_FUZZ_CHECK(found != nullptr && index_of(doc, found) <= index_of(doc, &element));
    return;
  }
}

void check_queries(const Document& doc) {
  check_card_headers(doc);
  check_box(doc, kCourseBox);
  check_box(doc, kCouponBox);
  check_own_classes(doc);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);

  const Document viewed = zab::html::parse(page);
  check_tree(viewed, page);
  check_queries(viewed);

  // A Document that took its page over, then moved: its views must follow it, and it must hold
  // the same tree as the one that views the caller's text.
  Document owned = zab::html::parse(std::string(page));
  const Document moved = std::move(owned);
  ZAB_FUZZ_CHECK(zab::testing::debug_string(moved) == zab::testing::debug_string(viewed));
  check_tree(moved, page);
  check_queries(moved);
  return 0;
}
