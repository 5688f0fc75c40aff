// Internal to os/: what TextFile needs from each platform. Callers use text_file.h.
#ifndef ZAB_OS_TEXT_FILE_PLATFORM_H_
#define ZAB_OS_TEXT_FILE_PLATFORM_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace zab::os::internal {

// Opens `path` (UTF-8) for binary writing, created or emptied; nullptr with errno set on failure.
std::FILE* open_for_writing(const std::string& path);

// `text` (UTF-8, "\n" line ends) as the platform stores text.
std::string encode_text(std::string_view text);

}  // namespace zab::os::internal

#endif  // ZAB_OS_TEXT_FILE_PLATFORM_H_
