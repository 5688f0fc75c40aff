// A text file written in the platform's default encoding and line ends.
#ifndef ZAB_OS_TEXT_FILE_H_
#define ZAB_OS_TEXT_FILE_H_

#include <cstdio>
#include <string>
#include <string_view>

namespace zab::os {

// TextFile: one file open for writing, closed when the object goes away.
//
// Text is given in UTF-8 with "\n" line ends and written as the platform writes text: UTF-8 and
// LF on POSIX systems, the ANSI code page and CR LF on Windows. A character that the ANSI code
// page lacks is written as its UTF-8 bytes percent-encoded ("%D0%B4"), as a link holding it maps
// to a plain link, so that a link written there still opens. Not thread-safe.
//
//   zab::os::TextFile file("/home/ann/Desktop/UdemyCoupons.txt");  // created or emptied
//   file.write("2026-12-16\n\n");
//   file.close();  // flushed; failures reported
class TextFile {
 public:
  // Creates the file at `path` (UTF-8), or empties an existing one. Throws RunFailure.
  explicit TextFile(std::string path);
  // Closes the file if still open; a failure here goes unreported, so call close() to see it.
  ~TextFile();

  TextFile(const TextFile&) = delete;
  TextFile& operator=(const TextFile&) = delete;

  // Appends `text`. Throws RunFailure when it cannot be written.
  // REQUIRES: the file is open.
  void write(std::string_view text);

  // Hands what was written so far to the operating system, so that it is in the file even if
  // the process is killed. Throws RunFailure when that fails. REQUIRES: the file is open.
  void flush();

  // Flushes and closes the file; later calls do nothing. Throws RunFailure when the data could
  // not be written out.
  void close();

  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
  std::FILE* file_;
};

}  // namespace zab::os

#endif  // ZAB_OS_TEXT_FILE_H_
