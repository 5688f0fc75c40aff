// ASCII letters, digits and spaces as HTML and HTTP read them: byte by byte, whatever the charset,
// never the C library's locale.
#ifndef ZAB_TEXT_ASCII_H_
#define ZAB_TEXT_ASCII_H_

#include <algorithm>
#include <cstdint>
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

[[nodiscard]] constexpr bool is_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
[[nodiscard]] constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
[[nodiscard]] constexpr bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// hex_digit_value()
//
// The value of the hexadecimal digit `c`, letters in either case; -1 when `c` is none.
//
//   hex_digit_value('b')  // 11
//   hex_digit_value('g')  // -1
[[nodiscard]] constexpr int hex_digit_value(char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class HexLetters { kUpper, kLower };

// append_hex_byte()
//
// Appends the two hexadecimal digits of `byte`, the high one first.
//
//   append_hex_byte(out, 0xAB, HexLetters::kLower);  // out += "ab"
inline void append_hex_byte(std::string& out, std::uint8_t byte, HexLetters letters) {
  const char* const digits =
      letters == HexLetters::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  out += digits[byte >> 4];
  out += digits[byte & 0xF];
}

// HTML's "ASCII whitespace": space, tab, LF, FF and CR.
[[nodiscard]] constexpr bool is_html_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

// HTTP's optional whitespace around a header's parts (RFC 9110, section 5.6.3): space and tab.
[[nodiscard]] constexpr bool is_http_space(char c) { return c == ' ' || c == '\t'; }

// trimmed()
//
// `text` without the characters for which `drop` holds at its start and at its end.
//
//   trimmed(" \ta b ", [](char c) { return c == ' ' || c == '\t'; })  // "a b"
template <typename Drop>
[[nodiscard]] constexpr std::string_view trimmed(std::string_view text, Drop drop) {
  while (!text.empty() && drop(text.front())) text.remove_prefix(1);
  while (!text.empty() && drop(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace zab::ascii

#endif  // ZAB_TEXT_ASCII_H_
