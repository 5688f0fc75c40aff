// ASCII letters and spaces as HTML and HTTP read them: byte by byte, whatever the charset, never
// the C library's locale.
#ifndef ZAB_TEXT_ASCII_H_
#define ZAB_TEXT_ASCII_H_

#include <algorithm>
#include <string>
#include <string_view>

namespace zab::ascii {

[[nodiscard]] constexpr char to_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

[[nodiscard]] inline std::string lower_cased(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = to_lower(c);
  return lower;
}

[[nodiscard]] constexpr bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return to_lower(x) == to_lower(y);
         });
}

// HTML's "ASCII whitespace": space, tab, LF, FF and CR.
[[nodiscard]] constexpr bool is_html_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

}  // namespace zab::ascii

#endif  // ZAB_TEXT_ASCII_H_
