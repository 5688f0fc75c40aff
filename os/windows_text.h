// Internal to os/ on Windows: conversions between UTF-8 and the system's wide and code-page texts.
#ifndef ZAB_OS_WINDOWS_TEXT_H_
#define ZAB_OS_WINDOWS_TEXT_H_

#include <string>
#include <string_view>

namespace zab::os {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf8_from_wide(std::wstring_view wide);
// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring wide_from_utf8(std::string_view utf8);

// The code page that Windows programs use for text files: GetACP(), which is 65001 (UTF-8) under
// the "Use Unicode UTF-8" language setting.
unsigned ansi_code_page();

// code_page_from_utf8()
//
// `utf8` in the code page `code_page`. A character the code page has is written as its own bytes;
// one it lacks (or has only a look-alike of) is written as its UTF-8 bytes percent-encoded, the
// way a link holding it maps to a plain link (RFC 3987, section 3.1), so that a link still opens
// and never leads elsewhere. Nothing is lost and nothing fails.
//
//   code_page_from_utf8("caf\xC3\xA9 \xD0\xB4", 1252)  // "caf\xE9 %D0%B4"
[[nodiscard]] std::string code_page_from_utf8(std::string_view utf8, unsigned code_page);

}  // namespace zab::os

#endif  // ZAB_OS_WINDOWS_TEXT_H_
