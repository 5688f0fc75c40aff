// The HTML document tree: the second stage of the parser, and what the queries in queries.h read.
//
// The tree is built as the tags come, without the HTML5 repair rules:
// - an element opens at its start tag and stays open until its own end tag, which also closes
//   every element opened inside it; an end tag with no open element of its name is ignored;
// - void elements (area, base, br, col, embed, hr, img, input, link, meta, source, track, wbr,
//   and the obsolete basefont, bgsound, command, frame, image, keygen and param) hold nothing; a
//   start tag written self-closing ("<div/>") closes its element at once, whatever its name;
// - elements still open at the end of the input end there;
// - tag and attribute names are in lower case; of an attribute written twice the last value
//   counts; attribute values have their character references decoded;
// - the contents of script and style, the only elements that hold raw text, are not markup.
// Text, comments and doctypes are not kept. Nothing here recurses over the tree, so any depth of
// nesting is fine.
//
// A Document is immutable once parsed and may be read from any number of threads at once.
#ifndef ZAB_HTML_TREE_H_
#define ZAB_HTML_TREE_H_

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zab::html {

struct DocumentData;
class TreeBuilder;
struct TreeAccess;

// One attribute of an element: `name` in lower case, `value` decoded (empty when the attribute
// is written without one). Both are valid as long as their Document (see there).
struct Attribute {
  std::string_view name;
  std::string_view value;
};

// AttributeList
//
// The attributes of one element, in the order first written, each name once: a small view into
// the element's Document, valid as long as it. Iterating yields Attribute values.
//
//   for (const zab::html::Attribute& attribute : element.attributes()) { ... }
class AttributeList {
 public:
  class Iterator {
   public:
    using value_type = Attribute;
    using reference = Attribute;
    using difference_type = std::ptrdiff_t;
    using iterator_concept = std::forward_iterator_tag;
    // The attributes are made as they are read, so operator* returns a value: a forward iterator
    // by the C++20 concepts, only an input iterator by the C++17 requirements that
    // iterator_category speaks for.
    using iterator_category = std::input_iterator_tag;

    Iterator() = default;
    Attribute operator*() const;
    Iterator& operator++() {
      ++index_;
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++index_;
      return before;
    }
    friend bool operator==(const Iterator&, const Iterator&) = default;

   private:
    friend class AttributeList;
    Iterator(const DocumentData* data, std::uint32_t index) : data_(data), index_(index) {}

    const DocumentData* data_ = nullptr;
    std::uint32_t index_ = 0;
  };

  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  // REQUIRES: i < size().
  [[nodiscard]] Attribute operator[](std::size_t i) const;
  [[nodiscard]] Iterator begin() const { return {data_, first_}; }
  [[nodiscard]] Iterator end() const { return {data_, first_ + size_}; }

 private:
  friend class Element;
  AttributeList(const DocumentData* data, std::uint32_t first, std::uint32_t size)
      : data_(data), first_(first), size_(size) {}

  const DocumentData* data_;
  std::uint32_t first_;
  std::uint32_t size_;
};

// Element
//
// One element of a Document, which owns it; a pointer or reference to it, and the views it
// hands out, are valid as long as that Document lives (moves of the Document included). Elements
// are not copied: one stands at its place among its Document's elements (see there), and finds
// its names and values from there.
class Element {
 public:
  Element(const Element&) = delete;
  Element& operator=(const Element&) = delete;

  // The tag name, in lower case.
  [[nodiscard]] std::string_view tag() const;

  // The attributes in the order first written, each name once.
  [[nodiscard]] AttributeList attributes() const;

  // How many elements lie inside this one, at any depth. They are the ones right after it in
  // Document::elements(), which is what lets the queries scan instead of walking the tree.
  [[nodiscard]] std::size_t descendant_count() const { return descendant_count_; }

 private:
  friend class TreeBuilder;
  friend struct TreeAccess;

  // Only the tree builder makes elements, and it sets every field.
  Element() = default;

  // For the first place of the storage; data() reads it back from any element.
  void hold_address(const DocumentData& data);
  const DocumentData& data() const;

  // A page may hold an element every three bytes, so an element is three 32-bit numbers:
  // - its place in the Document's element storage, whose first place holds no element but the
  //   address of the Document's data (in the other two fields), so that an element finds the
  //   data without an 8-byte pointer of its own;
  // - its shape: its name and attributes, in the Document's data;
  // - its descendant count.
  std::uint32_t place_;
  std::uint32_t shape_;
  std::uint32_t descendant_count_;
};

// Document
//
// A parsed page. It owns its elements; their names and values are views into the page text
// where the page spells them as they are (the usual case), and into the Document's own copies
// where lower-casing or decoding changed them. So the Document needs the page text for as long
// as it lives: parse() either views the caller's text or takes a std::string over (see there).
//
// It takes memory in proportion to what it holds: about 12 bytes an element, 16 an attribute
// and one more 12 for an element with attributes, and the names and values that lower-casing or
// decoding changed.
//
// Move-only: its elements point into its own buffers, which a move hands over intact and a copy
// would leave pointing into the original.
class Document {
 public:
  // An empty document, without elements.
  Document();
  ~Document();

  Document(Document&& other) noexcept;
  Document& operator=(Document&& other) noexcept;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Every element in document order, the order of their start tags. The elements inside the
  // one at index i are those at i + 1 up to i + descendant_count().
  [[nodiscard]] std::span<const Element> elements() const { return elements_; }

 private:
  friend class TreeBuilder;
  friend struct TreeAccess;

  // On the heap, so that moves leave the elements, the page taken over and the kept text
  // where they are.
  std::unique_ptr<DocumentData> data_;
  std::span<const Element> elements_;
};

// parse()
//
// Builds the tree of `html`, UTF-8 text of any form: malformed markup, NUL bytes and invalid
// UTF-8 are all accepted, and every input gives some tree. Time and memory grow in proportion to
// the text, whatever its shape. Throws std::length_error for a text of 4 GiB or more (or one
// whose lower-cased names and decoded values would bring it there), std::bad_alloc when memory
// runs out.
//
// Lifetime: given a std::string_view (or a std::string that stays the caller's, or a C string),
// the Document views that text, which must then outlive the Document unchanged. Given a
// std::string rvalue, such as the result of a call, the Document takes the string over without
// copying it and stands alone.
//
//   zab::html::Document doc = zab::html::parse("<div class=card><a href=/c/1>x</div>");
//   // doc.elements(): the div (descendant_count() 1), then the a (href "/c/1").
//   zab::html::Document page = zab::html::parse(std::move(body));  // Takes `body` over.
[[nodiscard]] Document parse(std::string_view html);
[[nodiscard]] Document parse(std::string&& html);
// A const temporary cannot be taken over, and viewing it would leave the Document dangling.
Document parse(const std::string&& html) = delete;
// For string literals, which would otherwise fit both of the first two equally. A null `html`
// is read as the empty text.
[[nodiscard]] Document parse(const char* html);

}  // namespace zab::html

#endif  // ZAB_HTML_TREE_H_
