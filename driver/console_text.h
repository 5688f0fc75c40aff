// Text from outside (links, servers' messages) made safe to print on a terminal.
#ifndef ZAB_DRIVER_CONSOLE_TEXT_H_
#define ZAB_DRIVER_CONSOLE_TEXT_H_

#include <string>
#include <string_view>

namespace zab::driver {

// printable()
//
// `text` with every character that a terminal would act on instead of showing written out as an
// escape: CR, LF and tab as "\r", "\n", "\t", the other C0 controls, DEL and the C1 controls as
// "\xHH" (by code point), and each byte that is no part of well-formed UTF-8 as "\xHH". Other
// characters, non-ASCII ones included, stay as they are. Pure.
//
//   printable("a\x1b[2Jb")  // "a\\x1b[2Jb"
//   printable("caf\xc3\xa9\r")  // "café\\r"
[[nodiscard]] std::string printable(std::string_view text);

}  // namespace zab::driver

#endif  // ZAB_DRIVER_CONSOLE_TEXT_H_
