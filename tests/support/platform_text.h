// What a text file written by the program holds on this platform, for tests that read one back.
#ifndef ZAB_TESTS_SUPPORT_PLATFORM_TEXT_H_
#define ZAB_TESTS_SUPPORT_PLATFORM_TEXT_H_

#include <string>
#include <string_view>

namespace zab::testing {

// True where text files are UTF-8 (POSIX systems); Windows writes the ANSI code page.
#ifdef _WIN32
inline constexpr bool kTextFilesAreUtf8 = false;
#else
inline constexpr bool kTextFilesAreUtf8 = true;
#endif

// The bytes of ASCII `text` given with "\n" line ends as a text file holds them: with CR LF line
// ends on Windows, as given elsewhere.
inline std::string stored_text(std::string_view text) {
  if (kTextFilesAreUtf8) return std::string(text);
  std::string stored;
  for (const char c : text) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

}  // namespace zab::testing

#endif  // ZAB_TESTS_SUPPORT_PLATFORM_TEXT_H_
