#include "os/text_file.h"

#include <cerrno>
#include <cstring>

#include "os/run_failure.h"
#include "os/text_file_platform.h"

namespace zab::os {

TextFile::TextFile(std::string path)
    : path_(std::move(path)), file_(internal::open_for_writing(path_)) {
  if (file_ == nullptr) {
    throw RunFailure("Cannot create the file " + path_ + ": " + std::strerror(errno));
  }
}

TextFile::~TextFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void TextFile::write(std::string_view text) {
  const std::string stored = internal::encode_text(text);
  if (std::fwrite(stored.data(), 1, stored.size(), file_) != stored.size()) {
    throw RunFailure("Cannot write to the file " + path_ + ": " + std::strerror(errno));
  }
}

void TextFile::flush() {
  if (std::fflush(file_) != 0) {
    throw RunFailure("Cannot write to the file " + path_ + ": " + std::strerror(errno));
  }
}

void TextFile::close() {
  if (file_ == nullptr) return;
  std::FILE* file = file_;
  file_ = nullptr;
  const bool flushed = std::fflush(file) == 0;
  const int flush_error = errno;
  const bool closed = std::fclose(file) == 0;
  if (!flushed || !closed) {
    throw RunFailure("Cannot finish writing the file " + path_ + ": " +
                     std::strerror(flushed ? errno : flush_error));
  }
}

}  // namespace zab::os
