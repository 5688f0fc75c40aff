// A status line on the terminal, under the last line of output, redrawn in place.
#ifndef ZAB_OS_CONSOLE_STATUS_H_
#define ZAB_OS_CONSOLE_STATUS_H_

#include <string_view>

namespace zab::os {

// output_is_terminal()
//
// Whether standard output is a terminal (a console on Windows) rather than a file or a pipe.
[[nodiscard]] bool output_is_terminal();

// show_status_line()
//
// Shows `text` (ASCII, no line end) on the line under the last output line, in place of what
// stood there, cut to the terminal's width so that it never wraps. The cursor stays on that line.
// Main thread or one thread at a time; only while output_is_terminal().
void show_status_line(std::string_view text);

// clear_status_line()
//
// Empties that line and leaves the cursor at its start, where the next output line goes.
void clear_status_line();

}  // namespace zab::os

#endif  // ZAB_OS_CONSOLE_STATUS_H_
