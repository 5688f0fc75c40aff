#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "os/console_status.h"

namespace zab::os {
namespace {

// "Erase to the end of the line": what a shorter text leaves of a longer one goes.
constexpr std::string_view kEraseToEnd = "\x1b[K";
constexpr std::size_t kColumnsWhenUnknown = 80;

std::size_t terminal_columns() {
  struct winsize size {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) return kColumnsWhenUnknown;
  return size.ws_col;
}

}  // namespace

bool output_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void show_status_line(std::string_view text) {
  // One column left free: a text that fills the last column makes some terminals wrap.
  const std::size_t room = terminal_columns() - 1;
  std::cout << '\r' << text.substr(0, room) << kEraseToEnd << std::flush;
}

void clear_status_line() { std::cout << '\r' << kEraseToEnd << std::flush; }

}  // namespace zab::os
