// The HTML document tree: the second stage of the parser, and what the queries in queries.h read.
//
// The tree is built as the tags come, without the HTML5 repair rules:
// - an element opens at its start tag and stays open until its own end tag, which also closes
//   every element opened inside it; an end tag with no open element of its name is ignored;
// - void elements (br, img, input, link, meta and the rest below) and start tags written
//   self-closing ("<div/>") hold nothing;
// - elements still open at the end of the input end there;
// - tag and attribute names are in lower case; of an attribute written twice the last value
//   counts; attribute values have their character references decoded;
// - the contents of script, style and the other text-only elements are not markup.
// Text, comments and doctypes are not kept. Nothing here recurses over the tree, so any depth of
// nesting is fine.
//
// A Document is immutable once parsed and may be read from any number of threads at once.
#ifndef ZAB_HTML_TREE_H_
#define ZAB_HTML_TREE_H_

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zab::html {

class TreeBuilder;

// One attribute of an element: `name` in lower case, `value` decoded (empty when the attribute
// is written without one). Both are valid as long as their Document (see there).
struct Attribute {
  std::string_view name;
  std::string_view value;
};

// Element
//
// One element of a Document, which owns it; a pointer or reference to it, and the views it
// hands out, are valid as long as that Document lives (moves of the Document included).
class Element {
 public:
  // The tag name, in lower case.
  std::string_view tag() const { return tag_; }

  // The attributes in the order first written, each name once.
  std::span<const Attribute> attributes() const { return {attributes_, attribute_count_}; }

  // How many elements lie inside this one, at any depth. They are the ones right after it in
  // Document::elements(), which is what lets the queries scan instead of walking the tree.
  std::size_t descendant_count() const { return descendant_count_; }

 private:
  friend class TreeBuilder;

  std::string_view tag_;
  const Attribute* attributes_ = nullptr;
  std::uint32_t attribute_count_ = 0;
  std::uint32_t descendant_count_ = 0;
};

// Document
//
// A parsed page. It owns its elements; their names and values are views into the page text
// where the page spells them as they are (the usual case), and into the Document's own copies
// where lower-casing or decoding changed them. So the Document needs the page text for as long
// as it lives: parse() either views the caller's text or takes a std::string over (see there).
//
// Move-only: its elements point into its own buffers, which a move hands over intact and a copy
// would leave pointing into the original.
class Document {
 public:
  // An empty document, without elements.
  Document() = default;

  Document(Document&&) noexcept = default;
  Document& operator=(Document&&) noexcept = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  // Every element in document order, the order of their start tags. The elements inside the
  // one at index i are those at i + 1 up to i + descendant_count().
  std::span<const Element> elements() const { return elements_; }

 private:
  friend class TreeBuilder;

  // The page, when parse() took it over; on the heap so that moves leave it where it is.
  std::unique_ptr<std::string> owned_page_;
  // Blocks of names and values that differ from the page text.
  std::vector<std::unique_ptr<char[]>> changed_text_;
  std::vector<Attribute> attributes_;
  std::vector<Element> elements_;
};

// parse()
//
// Builds the tree of `html`, UTF-8 text of any form: malformed markup, NUL bytes and invalid
// UTF-8 are all accepted, and every input gives some tree. Throws std::length_error for a text
// of 4 GiB or more, std::bad_alloc when memory runs out.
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

// debug_string()
//
// The tree as one line of markup for tests and logs: every element as
// <tag name="value" ...>...</tag>, void and self-closed ones too, values as they are (not
// escaped). Text and comments do not appear.
//
//   debug_string(parse("<P id=x>a<br>b"))  // "<p id=\"x\"><br></br></p>"
[[nodiscard]] std::string debug_string(const Document& doc);

}  // namespace zab::html

#endif  // ZAB_HTML_TREE_H_
