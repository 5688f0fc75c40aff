// The queries over a parsed page: the last stage of the parser, and the one its users call.
//
// Each query is a scan over Document::elements() in document order; none recurses, so any depth
// of nesting is fine. Tag and attribute names are compared in ASCII lower case, whatever case
// the caller writes them in. Class lists are split at ASCII whitespace (space, tab, LF, FF, CR).
// Results point into the Document and are valid as long as it lives. All queries may run on
// any thread, at the same time as others on the same Document.
//
//   zab::html::Document doc = zab::html::parse(page);
//   if (const zab::html::Element* box = find_first_by_class_list(doc, "div", "ui segment")) {
//     if (const zab::html::Element* a = find_first_descendant(doc, *box, "a")) {
//       std::optional<std::string_view> href = attribute(*a, "href");
//     }
//   }
#ifndef ZAB_HTML_QUERIES_H_
#define ZAB_HTML_QUERIES_H_

#include <optional>
#include <string_view>
#include <vector>

#include "html/tree.h"

namespace zab::html {

// find_first_by_class_list()
//
// The first element named `tag` whose class list matches `class_text`, or nullptr. A class list
// matches when one of its classes equals the text, or when all its classes, joined by single
// spaces, equal it: so "ui segment" matches class="ui  segment" and class="ui\tsegment" but not
// "segment ui" or "ui segment red". An element without a class attribute matches nothing; one
// whose class attribute holds no classes matches only the empty text.
[[nodiscard]] const Element* find_first_by_class_list(const Document& doc, std::string_view tag,
                                                      std::string_view class_text);

// find_first_descendant()
//
// The first element named `tag` inside `ancestor`, at any depth, in document order, or nullptr.
// The ancestor itself does not count. An `ancestor` that is not an element of `doc` (a copy,
// say) has no descendants.
[[nodiscard]] const Element* find_first_descendant(const Document& doc, const Element& ancestor,
                                                   std::string_view tag);

// attribute()
//
// The decoded value of the attribute `name` of `element`, the empty text for one written
// without a value, or nullopt when the element has no such attribute.
[[nodiscard]] std::optional<std::string_view> attribute(const Element& element,
                                                        std::string_view name);

// find_all_with_class()
//
// Every element, of any tag name, one of whose classes is `class_name` (the CSS selector
// ".class_name"), in document order. A `class_name` that is empty or holds whitespace matches
// nothing.
[[nodiscard]] std::vector<const Element*> find_all_with_class(const Document& doc,
                                                              std::string_view class_name);

}  // namespace zab::html

#endif  // ZAB_HTML_QUERIES_H_
