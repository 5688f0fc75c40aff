#include <iostream>

#include "os/console_output.h"

namespace zab::os {

void write_console_line(std::string_view line) { std::cout << line << std::endl; }

}  // namespace zab::os
