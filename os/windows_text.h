// Internal to os/ on Windows: conversions between UTF-8 and the system's wide and ANSI texts.
#ifndef ZAB_OS_WINDOWS_TEXT_H_
#define ZAB_OS_WINDOWS_TEXT_H_

#include <optional>
#include <string>
#include <string_view>

namespace zab::os {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string utf8_from_wide(std::wstring_view wide);
// UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring wide_from_utf8(std::string_view utf8);
// UTF-8 to the ANSI code page, or nothing when a character has no exact form there.
std::optional<std::string> ansi_from_utf8(std::string_view utf8);

}  // namespace zab::os

#endif  // ZAB_OS_WINDOWS_TEXT_H_
