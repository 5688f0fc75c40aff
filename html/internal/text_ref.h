// Where a name or value of a parsed page lies, as two 32-bit numbers instead of a view.
//
// Internal to the HTML parser. A page may hold an element every three bytes and an attribute
// every two, so its records are kept small: each name and value is an offset and a size in the
// page's text, which is the page itself followed by the text kept beside it (the names that
// lower-casing changed and the values that decoding changed).
#ifndef ZAB_HTML_INTERNAL_TEXT_REF_H_
#define ZAB_HTML_INTERNAL_TEXT_REF_H_

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zab::html {

// Offsets below the page's size are in the page, the others in the kept text, less the page's
// size.
struct TextRef {
  std::uint32_t begin = 0;
  std::uint32_t size = 0;

  friend bool operator==(TextRef, TextRef) = default;
};

// The text that `ref` stands for. REQUIRES: `ref` lies in the page or in `kept`.
inline std::string_view text_of(TextRef ref, std::string_view page, std::string_view kept) {
  const char* const begin =
      ref.begin < page.size() ? page.data() + ref.begin : kept.data() + (ref.begin - page.size());
  return {begin, ref.size};
}

// `text`, a part of `page`.
inline TextRef page_ref(std::string_view text, std::string_view page) {
  return {static_cast<std::uint32_t>(text.data() - page.data()),
          static_cast<std::uint32_t>(text.size())};
}

// What `kept` holds from `from` on. Throws std::length_error once the page and the kept text
// together no longer fit the offsets.
inline TextRef kept_ref(std::size_t from, std::string_view page, const std::string& kept) {
  if (kept.size() > std::numeric_limits<std::uint32_t>::max() - page.size()) {
    throw std::length_error("zab::html::parse: names and values of 4 GiB or more");
  }
  return {static_cast<std::uint32_t>(page.size() + from),
          static_cast<std::uint32_t>(kept.size() - from)};
}

}  // namespace zab::html

#endif  // ZAB_HTML_INTERNAL_TEXT_REF_H_
