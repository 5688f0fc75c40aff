// What a Document holds, behind the elements it hands out.
//
// Internal to the HTML parser: the tree builder fills it, and the elements and queries read it.
#ifndef ZAB_HTML_INTERNAL_DOCUMENT_DATA_H_
#define ZAB_HTML_INTERNAL_DOCUMENT_DATA_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "html/internal/chunked_array.h"
#include "html/internal/text_ref.h"
#include "html/tokenizer.h"
#include "html/tree.h"

namespace zab::html {

// An element's name and attributes: what Element::shape_ stands for. Below kWithAttributes it
// is the number of the element's name in DocumentData::names, and the element has no
// attributes; this, the usual case, takes no entry of its own. From kWithAttributes on, it is
// kWithAttributes plus the number of the element's entry in DocumentData::shapes.
struct Shape {
  static constexpr std::uint32_t kWithAttributes = std::uint32_t{1} << 31;

  std::uint32_t name;  // In DocumentData::names.
  std::uint32_t first_attribute = 0;
  std::uint32_t attribute_count = 0;
};

struct DocumentData {
  // The page, when parse() took it over.
  std::string owned_page;
  std::string_view page;
  // Lower-cased names and decoded values, which TextRefs past the page's end point into.
  std::string kept;
  // Each tag name once. These and the records below stay in the chunks they were built in: one
  // contiguous copy would need room for both at once.
  ChunkedArray<TextRef> names;
  // Of the elements with attributes.
  ChunkedArray<Shape> shapes;
  ChunkedArray<TagAttribute> attributes;
  // The first place holds the address of this struct (see Element); the elements follow.
  std::unique_ptr<Element[]> elements;

  [[nodiscard]] std::string_view text(TextRef ref) const { return text_of(ref, page, kept); }
  [[nodiscard]] std::string_view name(std::uint32_t number) const { return text(names[number]); }
  [[nodiscard]] Shape shape(std::uint32_t shape) const {
    return shape < Shape::kWithAttributes ? Shape{shape} : shapes[shape - Shape::kWithAttributes];
  }
};

// What the queries read of a document and its elements past their public interface: the
// records themselves, so that a scan compares numbers where the interface would build views.
struct TreeAccess {
  // Null for an empty Document().
  static const DocumentData* data(const Document& doc) { return doc.data_.get(); }
  static Shape shape(const DocumentData& data, const Element& element) {
    return data.shape(element.shape_);
  }
};

}  // namespace zab::html

#endif  // ZAB_HTML_INTERNAL_DOCUMENT_DATA_H_
