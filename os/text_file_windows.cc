#include <cstdio>

#include "os/text_file_platform.h"
#include "os/windows_text.h"

namespace zab::os::internal {

std::FILE* open_for_writing(const std::string& path) {
  return _wfopen(wide_from_utf8(path).c_str(), L"wb");
}

std::string encode_text(std::string_view text) {
  const std::string encoded = code_page_from_utf8(text, ansi_code_page());
  std::string stored;
  stored.reserve(encoded.size() + encoded.size() / 16);
  for (const char c : encoded) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

}  // namespace zab::os::internal
