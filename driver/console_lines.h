// The program's lines on standard output. Every line it prints, the banner's included, goes out
// through print_line(), so that all of them reach a console, a file or a pipe the same way
// (os/console_output.h).
#ifndef ZAB_DRIVER_CONSOLE_LINES_H_
#define ZAB_DRIVER_CONSOLE_LINES_H_

#include <string_view>

namespace zab::driver {

// print_line()
//
// Writes `line` (UTF-8) and a line end to standard output, flushed. Main thread only: the
// collection's workers tell only of pages (collect/progress.h), and its message lines come on the
// main thread.
void print_line(std::string_view line);

// print_lines()
//
// Each line of `text`, every one of which ends in "\n", through print_line().
//
//   print_lines("a\n\nb\n");  // print_line("a"), print_line(""), print_line("b")
void print_lines(std::string_view text);

}  // namespace zab::driver

#endif  // ZAB_DRIVER_CONSOLE_LINES_H_
