/*
 * Elements and attribute lists hold only numbers, and the functions here turn them back into text:
 * an element finds its Document's data through the storage's first place, then looks up its shape,
 * names and values there.
 */
#include "html/tree.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "html/internal/document_data.h"

namespace zab::html {

void Element::hold_address(const DocumentData& data) {
  const auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&data));
  place_ = 0;
  // The low half goes here and the high half below: 0x7f0012345678 gives 0x12345678 and 0x7f00.
  shape_ = static_cast<std::uint32_t>(address);
  descendant_count_ = static_cast<std::uint32_t>(address >> 32);
}

const DocumentData& Element::data() const {
  // Elements lie side by side, so the one at place 5 steps back five to place 0.
  const Element& first = *(this - place_);
  const std::uint64_t address = (std::uint64_t{first.descendant_count_} << 32) | first.shape_;
  return *reinterpret_cast<const DocumentData*>(static_cast<std::uintptr_t>(address));
}

std::string_view Element::tag() const {
  const DocumentData& data = this->data();
  return data.name(data.shape(shape_).name);
}

AttributeList Element::attributes() const {
  const DocumentData& data = this->data();
  const Shape shape = data.shape(shape_);
  return {&data, shape.first_attribute, shape.attribute_count};
}

Attribute AttributeList::operator[](std::size_t i) const {
  return *Iterator(data_, first_ + static_cast<std::uint32_t>(i));
}

Attribute AttributeList::Iterator::operator*() const {
  const TagAttribute& attribute = data_->attributes[index_];
  return {data_->text(attribute.name), data_->text(attribute.value)};
}

// Defined where DocumentData is complete, as unique_ptr needs to delete it.
Document::Document() = default;
Document::~Document() = default;

Document::Document(Document&& other) noexcept
    : data_(std::move(other.data_)), elements_(std::exchange(other.elements_, {})) {}

Document& Document::operator=(Document&& other) noexcept {
  data_ = std::move(other.data_);
  // Moving a span only copies it, so the source is emptied explicitly.
  elements_ = std::exchange(other.elements_, {});
  return *this;
}

}  // namespace zab::html
