#include <cstdio>

#include "os/text_file_platform.h"
#include "os/windows_text.h"

namespace zab::os::internal {

std::FILE* open_for_writing(const std::string& path) {
  return _wfopen(wide_from_utf8(path).c_str(), L"wb");
}

std::optional<std::string> encode_text(std::string_view text) {
  std::optional<std::string> ansi = ansi_from_utf8(text);
  if (!ansi) return std::nullopt;
  std::string stored;
  stored.reserve(ansi->size() + ansi->size() / 16);
  for (const char c : *ansi) {
    if (c == '\n') stored += '\r';
    stored += c;
  }
  return stored;
}

}  // namespace zab::os::internal
