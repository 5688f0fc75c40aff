#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "html/internal/chunked_array.h"
#include "html/internal/document_data.h"
#include "html/internal/name_index.h"
#include "html/internal/text_ref.h"
#include "html/tokenizer.h"
#include "html/tree.h"

namespace zab::html {

namespace {

// The HTML5 void elements, and the obsolete ones that browsers never let hold anything either
// (image is read as img). menuitem is left out: browsers let it hold content.
bool is_void_element(std::string_view name) {
  switch (name.size()) {
    case 2:
      return name == "br" || name == "hr";
    case 3:
      return name == "img" || name == "col" || name == "wbr";
    case 4:
      return name == "meta" || name == "link" || name == "area" || name == "base";
    case 5:
      return name == "input" || name == "param" || name == "track" || name == "embed" ||
             name == "frame" || name == "image";
    case 6:
      return name == "source" || name == "keygen";
    case 7:
      return name == "bgsound" || name == "command";
    case 8:
      return name == "basefont";
    default:
      return false;
  }
}

// An element while the tree is built.
struct ElementRecord {
  std::uint32_t shape;
  std::uint32_t name;
  // While the element is open, the place of the open element around it (0 for none), so that
  // the open elements form a stack without one of their own; once closed, its descendant count.
  std::uint32_t link;
};

// What the builder knows of each tag name, by its number in DocumentData::names.
struct NameFacts {
  // How many of its elements are open, so that an end tag with none open is passed over
  // without searching the open elements: otherwise a deep page full of stray end tags would
  // take quadratic time.
  std::uint32_t open;
  bool is_void;
};

}  // namespace

// Builds a Document from the tokenizer's tags. A class rather than a function so that Element
// and Document can let it alone write their members.
class TreeBuilder {
 public:
  static Document build(std::unique_ptr<DocumentData> data);

 private:
  explicit TreeBuilder(DocumentData& data);

  void start(const Tag& tag);
  void end(std::string_view name);
  void close_innermost();
  std::uint32_t number_of_name(const Tag& tag);
  std::uint32_t shape_of(const Tag& tag, std::uint32_t name);
  std::string_view name_text(std::uint32_t name) const { return data_.name(name); }
  Document finish(std::unique_ptr<DocumentData> data);

  DocumentData& data_;
  Tokenizer tokenizer_;
  // The first place holds no element (see Element).
  ChunkedArray<ElementRecord> elements_;
  ChunkedArray<Shape> shapes_;
  ChunkedArray<NameFacts> names_;
  NameIndex name_index_;
  // The place of the innermost open element, 0 for none.
  std::uint32_t innermost_ = 0;
};

TreeBuilder::TreeBuilder(DocumentData& data) : data_(data), tokenizer_(data.page, data.kept) {
  elements_.push_back({});
}

Document TreeBuilder::build(std::unique_ptr<DocumentData> data) {
  // Places, counts and text offsets are 32 bits wide.
  if (data->page.size() >= std::numeric_limits<std::uint32_t>::max()) {
    throw std::length_error("zab::html::parse: page of 4 GiB or more");
  }
  TreeBuilder builder(*data);
  Tag tag;
  while (builder.tokenizer_.next(tag)) {
    if (tag.kind == Tag::Kind::kStart) {
      builder.start(tag);
    } else {
      builder.end(tag.name);
    }
  }
  return builder.finish(std::move(data));
}

void TreeBuilder::start(const Tag& tag) {
  const std::uint32_t name = number_of_name(tag);
  const std::uint32_t shape = shape_of(tag, name);
  const auto place = static_cast<std::uint32_t>(elements_.size());
  if (tag.self_closing || names_[name].is_void) {
    elements_.push_back({shape, name, 0});
    return;
  }
  elements_.push_back({shape, name, innermost_});
  innermost_ = place;
  ++names_[name].open;
}

std::uint32_t TreeBuilder::number_of_name(const Tag& tag) {
  const std::uint32_t name =
      name_index_.find_or_add(tag.name, [this](std::uint32_t number) { return name_text(number); });
  if (name < data_.names.size()) return name;
  if (tag.name_changed) {
    const std::size_t from = data_.kept.size();
    data_.kept += tag.name;
    data_.names.push_back(kept_ref(from, data_.page, data_.kept));
  } else {
    data_.names.push_back(page_ref(tag.name, data_.page));
  }
  names_.push_back({0, is_void_element(tag.name)});
  return name;
}

std::uint32_t TreeBuilder::shape_of(const Tag& tag, std::uint32_t name) {
  if (tag.attribute_count == 0) return name;
  // The tag's attributes stay where the tokenizer put them; the Document takes them over.
  shapes_.push_back({name, tag.first_attribute, tag.attribute_count});
  return Shape::kWithAttributes + static_cast<std::uint32_t>(shapes_.size() - 1);
}

void TreeBuilder::end(std::string_view name) {
  if (innermost_ == 0) return;
  if (name_text(elements_[innermost_].name) != name) {
    const std::uint32_t number =
        name_index_.find(name, [this](std::uint32_t n) { return name_text(n); });
    if (number == NameIndex::kAbsent || names_[number].open == 0) return;
    // Everything opened inside the match closes with it.
    while (elements_[innermost_].name != number) close_innermost();
  }
  close_innermost();
}

void TreeBuilder::close_innermost() {
  const std::uint32_t place = innermost_;
  ElementRecord& element = elements_[place];
  innermost_ = element.link;
  element.link = static_cast<std::uint32_t>(elements_.size() - place - 1);
  --names_[element.name].open;
}

Document TreeBuilder::finish(std::unique_ptr<DocumentData> data) {
  while (innermost_ != 0) close_innermost();
  data->shapes = std::move(shapes_);
  data->attributes = std::move(tokenizer_.attributes());
  const std::size_t places = elements_.size();
  // Not value-initialized: every field is written below.
  data->elements.reset(new Element[places]);
  Element* const elements = data->elements.get();
  elements_.drain([elements](std::size_t first, std::span<const ElementRecord> chunk) {
    for (std::size_t i = 0; i < chunk.size(); ++i) {
      Element& element = elements[first + i];
      element.place_ = static_cast<std::uint32_t>(first + i);
      element.shape_ = chunk[i].shape;
      element.descendant_count_ = chunk[i].link;
    }
  });
  elements[0].hold_address(*data);
  Document doc;
  doc.elements_ = std::span<const Element>(elements + 1, places - 1);
  doc.data_ = std::move(data);
  return doc;
}

Document parse(std::string_view html) {
  auto data = std::make_unique<DocumentData>();
  data->page = html;
  return TreeBuilder::build(std::move(data));
}

Document parse(std::string&& html) {
  auto data = std::make_unique<DocumentData>();
  data->owned_page = std::move(html);
  data->page = data->owned_page;
  return TreeBuilder::build(std::move(data));
}

Document parse(const char* html) { return parse(std::string_view(html == nullptr ? "" : html)); }

}  // namespace zab::html
