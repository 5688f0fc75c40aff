// The banner the program opens with.
#ifndef ZAB_DRIVER_LOGO_H_
#define ZAB_DRIVER_LOGO_H_

#include <string>

namespace zab::driver {

// logo_text()
//
// The banner: an empty line, "ZAB" in eight rows of FIGlet "Epic" letters, the version row, an
// empty line, a rule, two credit lines and a second rule, each line ending in "\n".
[[nodiscard]] std::string logo_text();

// print_logo()
//
// Writes logo_text() to standard output, line by line through print_line(). Main thread only.
void print_logo();

}  // namespace zab::driver

#endif  // ZAB_DRIVER_LOGO_H_
