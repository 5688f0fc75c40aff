/*
 * Converts text between UTF-8, UTF-16 and code pages with Win32 calls, each made once to learn the
 * size and again to fill a string of that size. The way to a code page leads through UTF-16 and
 * tries the whole text first. When that does not come back unchanged, the text is taken character
 * by character, and those without an exact form are percent-encoded.
 */
#include <windows.h>

#include <optional>

#include "os/windows_text.h"
#include "text/percent_encoding.h"

namespace zab::os {
namespace {

std::wstring wide_from_code_page(std::string_view bytes, UINT code_page) {
  // The Win32 conversions treat a length of 0 as an error, so empty text is answered before the
  // call.
  if (bytes.empty()) return {};
  const int size =
      MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                      size);
  return wide;
}

// With `out_size` 0 this returns the size needed and writes nothing. The two null arguments at the
// end are required for UTF-8, so a replaced character has to be found by exact_bytes()'s round
// trip instead.
int to_code_page(std::wstring_view wide, UINT code_page, DWORD flags, char* out, int out_size) {
  return WideCharToMultiByte(code_page, flags, wide.data(), static_cast<int>(wide.size()), out,
                             out_size, nullptr, nullptr);
}

// `wide` in `code_page` when every character of it is there as itself. Best-fit mapping is
// refused where the code page allows that flag (UTF-8 and a few others do not); the round trip
// then finds both a look-alike and the default character on every code page.
std::optional<std::string> exact_bytes(std::wstring_view wide, UINT code_page) {
  if (wide.empty()) return std::string();
  DWORD flags = WC_NO_BEST_FIT_CHARS;
  int size = to_code_page(wide, code_page, flags, nullptr, 0);
  if (size <= 0 && GetLastError() == ERROR_INVALID_FLAGS) {
    flags = 0;
    size = to_code_page(wide, code_page, flags, nullptr, 0);
  }
  if (size <= 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (to_code_page(wide, code_page, flags, bytes.data(), size) != size) return std::nullopt;
  // For example, U+0434 in code page 1252 turns into "?", which reads back as "?" and so differs
  // from the input.
  if (wide_from_code_page(bytes, code_page) != wide) return std::nullopt;
  return bytes;
}

void append_percent_encoded(std::string& out, std::string_view bytes) {
  for (const char byte : bytes) percent::append_encoded(out, byte);
}

bool is_high_surrogate(wchar_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(wchar_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Length in UTF-16 units of the character that starts at `at`.
std::size_t character_length(std::wstring_view wide, std::size_t at) {
  // A pair must stay together, since either half alone would turn into U+FFFD. D83D DE00 gives 2;
  // D83D at the end of the text gives 1.
  const bool pair =
      at + 1 < wide.size() && is_high_surrogate(wide[at]) && is_low_surrogate(wide[at + 1]);
  return pair ? 2 : 1;
}

}  // namespace

std::string utf8_from_wide(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size,
                      nullptr, nullptr);
  return utf8;
}

std::wstring wide_from_utf8(std::string_view utf8) { return wide_from_code_page(utf8, CP_UTF8); }

unsigned ansi_code_page() { return GetACP(); }

std::string code_page_from_utf8(std::string_view utf8, unsigned code_page) {
  const std::wstring wide = wide_from_utf8(utf8);
  if (std::optional<std::string> whole = exact_bytes(wide, code_page)) return *std::move(whole);
  std::string out;
  // A size hint only: an encoded byte such as %D0 takes three characters.
  out.reserve(utf8.size() * 3);
  for (std::size_t at = 0; at < wide.size();) {
    const std::wstring_view character =
        std::wstring_view(wide).substr(at, character_length(wide, at));
    if (std::optional<std::string> bytes = exact_bytes(character, code_page)) {
      out += *bytes;
    } else {
      // Back to UTF-8 first, so that each byte gets its own escape: U+4E2D is E4 B8 AD and becomes
      // %E4%B8%AD.
      append_percent_encoded(out, utf8_from_wide(character));
    }
    at += character.size();
  }
  return out;
}

}  // namespace zab::os
