#include "html/queries.h"

#include <cstdint>
#include <functional>
#include <string>

#include "html/internal/document_data.h"
#include "text/ascii.h"

namespace zab::html {

namespace {

// Calls `visit` with each class of a class attribute, in order, until it returns true; returns
// whether one did.
template <typename Visit>
bool any_class(std::string_view classes, Visit visit) {
  std::size_t i = 0;
  while (true) {
    while (i < classes.size() && ascii::is_html_space(classes[i])) ++i;
    if (i == classes.size()) return false;
    const std::size_t begin = i;
    while (i < classes.size() && !ascii::is_html_space(classes[i])) ++i;
    if (visit(classes.substr(begin, i - begin))) return true;
  }
}

bool class_list_matches(std::string_view classes, std::string_view text) {
  // Compares the classes joined by single spaces with `text` while looking for an equal class,
  // without building the joined text.
  std::size_t joined = 0;  // How much of `text` the classes so far, joined, have matched.
  bool joined_matches = true;
  bool first = true;
  const bool equal_class = any_class(classes, [&](std::string_view one) {
    if (one == text) return true;
    if (joined_matches && !first) {
      joined_matches = joined < text.size() && text[joined] == ' ';
      ++joined;
    }
    first = false;
    joined_matches = joined_matches && text.substr(joined, one.size()) == one;
    joined += one.size();
    return false;
  });
  return equal_class || (joined_matches && joined == text.size());
}

bool has_class(std::string_view classes, std::string_view name) {
  return any_class(classes, [&](std::string_view one) { return one == name; });
}

// The number of the tag name `lower` among the document's names, or nullopt when no element has
// it: then the scans compare numbers, not names.
std::optional<std::uint32_t> name_number(const DocumentData& data, std::string_view lower) {
  for (std::uint32_t number = 0; number < data.names.size(); ++number) {
    if (data.text(data.names[number]) == lower) return number;
  }
  return std::nullopt;
}

std::optional<std::string_view> class_attribute(const DocumentData& data, const Shape& shape) {
  const std::uint32_t end = shape.first_attribute + shape.attribute_count;
  for (std::uint32_t i = shape.first_attribute; i < end; ++i) {
    const TagAttribute& attribute = data.attributes[i];
    if (data.text(attribute.name) == "class") return data.text(attribute.value);
  }
  return std::nullopt;
}

}  // namespace

const Element* find_first_by_class_list(const Document& doc, std::string_view tag,
                                        std::string_view class_text) {
  const DocumentData* const data = TreeAccess::data(doc);
  if (data == nullptr) return nullptr;
  const std::optional<std::uint32_t> name = name_number(*data, ascii::lower_cased(tag));
  if (!name) return nullptr;
  for (const Element& element : doc.elements()) {
    const Shape shape = TreeAccess::shape(*data, element);
    if (shape.name != *name) continue;
    const std::optional<std::string_view> classes = class_attribute(*data, shape);
    if (classes && class_list_matches(*classes, class_text)) return &element;
  }
  return nullptr;
}

const Element* find_first_descendant(const Document& doc, const Element& ancestor,
                                     std::string_view tag) {
  const std::span<const Element> elements = doc.elements();
  // std::less orders pointers into different arrays too, so a stranger is told apart safely.
  const std::less<const Element*> before;
  if (elements.empty() || before(&ancestor, elements.data()) ||
      !before(&ancestor, elements.data() + elements.size())) {
    return nullptr;
  }
  const DocumentData& data = *TreeAccess::data(doc);
  const std::optional<std::uint32_t> name = name_number(data, ascii::lower_cased(tag));
  if (!name) return nullptr;
  const std::size_t index = static_cast<std::size_t>(&ancestor - elements.data());
  for (const Element& element : elements.subspan(index + 1, ancestor.descendant_count())) {
    if (TreeAccess::shape(data, element).name == *name) return &element;
  }
  return nullptr;
}

std::optional<std::string_view> attribute(const Element& element, std::string_view name) {
  for (const Attribute& attribute : element.attributes()) {
    // Names are stored in lower case; the caller's may be in any.
    if (ascii::equals_ignoring_case(attribute.name, name)) return attribute.value;
  }
  return std::nullopt;
}

std::vector<const Element*> find_all_with_class(const Document& doc, std::string_view class_name) {
  std::vector<const Element*> found;
  const DocumentData* const data = TreeAccess::data(doc);
  if (data == nullptr) return found;
  for (const Element& element : doc.elements()) {
    const std::optional<std::string_view> classes =
        class_attribute(*data, TreeAccess::shape(*data, element));
    if (classes && has_class(*classes, class_name)) found.push_back(&element);
  }
  return found;
}

}  // namespace zab::html
