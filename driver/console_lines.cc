#include "driver/console_lines.h"

#include "os/console_output.h"

namespace zab::driver {

void print_line(std::string_view line) { os::write_console_line(line); }

void print_lines(std::string_view text) {
  for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
    print_line(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
}

}  // namespace zab::driver
