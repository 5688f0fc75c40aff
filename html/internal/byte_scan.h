// Internal to the HTML parser: searches in a range of bytes [p, end).
#ifndef ZAB_HTML_INTERNAL_BYTE_SCAN_H_
#define ZAB_HTML_INTERNAL_BYTE_SCAN_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace zab::html {

// Whether [p, end) starts with `text`.
inline bool starts_with(const char* p, const char* end, std::string_view text) {
  return static_cast<std::size_t>(end - p) >= text.size() &&
         std::memcmp(p, text.data(), text.size()) == 0;
}

// The first `c` in [p, end), or nullptr.
inline const char* find(const char* p, const char* end, char c) {
  // Tags and values are mostly a few bytes apart, where a call of memchr costs more than a look
  // at each byte.
  for (const char* near_end = p + std::min<std::ptrdiff_t>(end - p, 16); p < near_end; ++p) {
    if (*p == c) return p;
  }
  return static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
}

}  // namespace zab::html

#endif  // ZAB_HTML_INTERNAL_BYTE_SCAN_H_
