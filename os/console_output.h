// Lines of text for the user on standard output.
#ifndef ZAB_OS_CONSOLE_OUTPUT_H_
#define ZAB_OS_CONSOLE_OUTPUT_H_

#include <string_view>

namespace zab::os {

// write_console_line()
//
// Writes `line` (UTF-8) and a line end to standard output, flushed, after whatever std::cout
// holds. On POSIX systems the bytes go out as given. On Windows a console is given the text as
// wide characters, so that every character of a login name or a link shows as itself; when
// standard output is redirected to a file or a pipe, the line is written in the ANSI code page,
// a character it lacks percent-encoded as UTF-8, as in the coupon file. Main thread only.
void write_console_line(std::string_view line);

}  // namespace zab::os

#endif  // ZAB_OS_CONSOLE_OUTPUT_H_
