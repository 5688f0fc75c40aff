// Reading UTF-8 as Unicode defines it well formed, with ICU's macros (headers only).
#ifndef ZAB_TEXT_UTF8_H_
#define ZAB_TEXT_UTF8_H_

#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zab::utf8 {

struct CodePoint {
  // 1 to 4; 0 when no well-formed character starts the text.
  std::size_t length = 0;
  char32_t value = 0;
};

// next_code_point()
//
// The well-formed UTF-8 character at the start of `text`: its length and code point, or length 0
// when the text is empty or starts with a byte that begins none (a continuation byte, a sequence
// cut short, an overlong form, a surrogate, a code point past U+10FFFF).
//
//   next_code_point("\xE2\x82\xAC!")  // {3, U+20AC}
//   next_code_point("\xC0\xAF")       // {0, 0}
[[nodiscard]] inline CodePoint next_code_point(std::string_view text) {
  if (text.empty()) return {};
  // A character is four bytes at the most, which also keeps the length within ICU's int32_t.
  const auto length = static_cast<std::int32_t>(text.size() < 4 ? text.size() : 4);
  std::int32_t end = 0;
  UChar32 value = 0;
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), end, length, value);
  if (value < 0) return {};
  return {static_cast<std::size_t>(end), static_cast<char32_t>(value)};
}

// is_continuation()
//
// Whether `byte` is one of a character's later bytes (10xxxxxx), which no character starts with.
[[nodiscard]] constexpr bool is_continuation(char byte) { return U8_IS_TRAIL(byte); }

}  // namespace zab::utf8

#endif  // ZAB_TEXT_UTF8_H_
