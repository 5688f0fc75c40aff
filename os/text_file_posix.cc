#include <cstdio>

#include "os/text_file_platform.h"

namespace zab::os::internal {

std::FILE* open_for_writing(const std::string& path) { return std::fopen(path.c_str(), "wb"); }

std::string encode_text(std::string_view text) { return std::string(text); }

}  // namespace zab::os::internal
