// The HTML tokenizer: the first stage of the parser, which turns page text into tags.
//
// It follows the WHATWG tokenization rules as far as tags are concerned and reports nothing else:
// text, comments, bogus comments, <!DOCTYPE> and <![CDATA[ (read as in HTML content, up to the
// next ">") are passed over. Most callers want parse() in tree.h instead.
#ifndef ZAB_HTML_TOKENIZER_H_
#define ZAB_HTML_TOKENIZER_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zab::html {

// One attribute of a tag. `name` is in lower case and never empty; `value` is decoded (see
// char_references.h) and is the empty text for an attribute written without one.
struct TagAttribute {
  std::string_view name;
  std::string_view value;
  // Set when lower-casing or decoding changed the text, which then lives in the tokenizer
  // rather than in the page (see Tokenizer::next() for how long each stays valid).
  bool name_changed = false;
  bool value_changed = false;
};

// A start or end tag as written. Of an attribute written twice only the first place and the
// last value are kept (HTML5 keeps the first value; this program wants the last). An end tag's
// attributes are read past and not reported.
struct Tag {
  enum class Kind : std::uint8_t { kStart, kEnd };
  Kind kind = Kind::kStart;
  // In lower case, never empty.
  std::string_view name;
  // As for TagAttribute.
  bool name_changed = false;
  // Written as <name ... />. Reported for end tags too, where it means nothing.
  bool self_closing = false;
  std::vector<TagAttribute> attributes;
};

// Tokenizer
//
// Reads the tags of one page, in order. After a start tag of script or style that is not
// self-closing, everything up to that element's own end tag is text (script with the HTML5 rules
// for "<!--" and a nested "<script>" in it). A tag cut off by the end of the input is not
// reported, and a "<" that opens nothing is text. Any bytes are accepted; nothing throws but
// std::bad_alloc.
//
// Not thread-safe; one tokenizer per page.
//
//   std::string_view page = "<P CLASS=note>see <a href='/c?a=1&amp;b=2'>here</a></p>";
//   zab::html::Tokenizer tokenizer(page);
//   zab::html::Tag tag;
//   while (tokenizer.next(tag)) {
//     // <p class="note">, <a href="/c?a=1&b=2">, </a>, </p>
//   }
class Tokenizer {
 public:
  // REQUIRES: `page` outlives the tokenizer and the views of every tag it reports.
  explicit Tokenizer(std::string_view page);

  Tokenizer(const Tokenizer&) = delete;
  Tokenizer& operator=(const Tokenizer&) = delete;

  // Overwrites `tag` with the next tag and returns true, or returns false at the end of the
  // input (and keeps doing so). Names and values point into the page, except those marked
  // changed: they point into the tokenizer and are valid only until the next call. Reusing one
  // `tag` from call to call saves allocations.
  [[nodiscard]] bool next(Tag& tag);

 private:
  // Both return false when the input ends inside the tag.
  bool read_tag(Tag& tag);
  bool read_attributes(Tag& tag);
  void rewrite_changed(Tag& tag);
  void keep_last_values(std::vector<TagAttribute>& attributes);
  void skip_past(char c);

  const char* pos_;
  const char* const end_;
  // Set by a start tag whose element holds only text: the name its end tag must have.
  std::string_view raw_text_element_;
  // The changed names and values of the last tag.
  std::string changed_;
  std::vector<std::uint32_t> sort_scratch_;
};

}  // namespace zab::html

#endif  // ZAB_HTML_TOKENIZER_H_
