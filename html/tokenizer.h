// The HTML tokenizer: the first stage of the parser, which turns page text into tags.
//
// It follows the WHATWG tokenization rules as far as tags are concerned and reports nothing else:
// text, comments, bogus comments, <!DOCTYPE> and <![CDATA[ (read as in HTML content, up to the
// next ">") are passed over. Most callers want parse() in tree.h instead.
#ifndef ZAB_HTML_TOKENIZER_H_
#define ZAB_HTML_TOKENIZER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "html/internal/chunked_array.h"
#include "html/internal/name_index.h"
#include "html/internal/text_ref.h"

namespace zab::html {

// One attribute of a start tag, as places in the page's text (see text_ref.h and
// Tokenizer::text()). `name` is in lower case and never empty; `value` is decoded (see
// char_references.h) and is the empty text for an attribute written without one.
struct TagAttribute {
  TextRef name;
  TextRef value;
};

// A start or end tag as written. Of an attribute written twice only the first place and the
// last value are kept (HTML5 keeps the first value; this program wants the last). An end tag's
// attributes are read past and not reported.
struct Tag {
  enum class Kind : std::uint8_t { kStart, kEnd };
  Kind kind = Kind::kStart;
  // In lower case, never empty. Points into the page, or, when `name_changed` (lower-casing
  // changed it), into the tokenizer, valid until the next call of Tokenizer::next().
  std::string_view name;
  bool name_changed = false;
  // Written as <name ... />. Reported for end tags too, where it means nothing.
  bool self_closing = false;
  // The tag's attributes are Tokenizer::attributes() from `first_attribute` on, in the order
  // first written; none for an end tag.
  std::uint32_t first_attribute = 0;
  std::uint32_t attribute_count = 0;
};

// Tokenizer
//
// Reads the tags of one page, in order. After a start tag of script or style that is not
// self-closing, everything up to that element's own end tag is text (script with the HTML5 rules
// for "<!--" and a nested "<script>" in it). A tag cut off by the end of the input is not
// reported, and a "<" that opens nothing is text. Any bytes are accepted. Throws std::bad_alloc,
// and std::length_error once the page and the kept text together reach 4 GiB.
//
// Every tag takes time and memory in proportion to its length, however many attributes it has
// and however many of them share a name.
//
// Not thread-safe; one tokenizer per page.
//
//   std::string_view page = "<P CLASS=note>see <a href='/c?a=1&amp;b=2'>here</a></p>";
//   std::string kept;
//   zab::html::Tokenizer tokenizer(page, kept);
//   zab::html::Tag tag;
//   while (tokenizer.next(tag)) {
//     // <p class="note">, <a href="/c?a=1&b=2">, </a>, </p>
//   }
class Tokenizer {
 public:
  // The names that lower-casing changes and the values that decoding changes are appended to
  // `kept`, the text that TextRefs past the page's end point into; others may append to it too,
  // between calls of next(). REQUIRES: `page` and `kept` outlive the tokenizer, and `page` is
  // shorter than 4 GiB.
  Tokenizer(std::string_view page, std::string& kept);

  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Overwrites `tag` with the next tag and returns true, or returns false at the end of the
  // input (and keeps doing so).
  [[nodiscard]] bool next(Tag& tag);

  // The text of a name or value of a tag attribute.
  [[nodiscard]] std::string_view text(TextRef ref) const { return text_of(ref, page_, *kept_); }

  // The attributes of every start tag reported so far, one tag's after another's. The list only
  // grows, so that a caller that keeps them all, as the tree builder does, can take it over at
  // the end instead of copying each tag's.
  [[nodiscard]] ChunkedArray<TagAttribute>& attributes() { return attributes_; }

 private:
  // Both return false when the input ends inside the tag.
  bool read_tag(Tag& tag);
  bool read_attributes(Tag& tag);
  void add_attribute(Tag& tag, std::string_view name, bool upper, std::string_view raw_value);
  void add_to_batch(Tag& tag, const TagAttribute& attribute, std::size_t kept_before);
  void resolve_batch(Tag& tag);
  void decode_values(const Tag& tag);
  void skip_past(char c);

  const std::string_view page_;
  std::string* const kept_;
  const char* pos_;
  const char* const end_;
  // Set by a start tag whose element holds only text: the name its end tag must have.
  std::string_view raw_text_element_;
  // The lower-cased name of the last tag, when it was not in lower case.
  std::string lower_name_;
  ChunkedArray<TagAttribute> attributes_;
  // Past a few attributes, a tag's further ones are checked for duplicates this many at a time,
  // so that the cache misses of their lookups in a large index overlap.
  static constexpr std::size_t kBatch = 16;
  // The attribute names of the current tag, by number within the tag, once it has many; empty
  // between tags.
  NameIndex attribute_index_;
  // Where the lower-cased names of the attributes waiting in a batch begin in the kept text.
  std::size_t batch_kept_begin_ = 0;
};

}  // namespace zab::html

#endif  // ZAB_HTML_TOKENIZER_H_
