// A byte of a link written as RFC 3986 writes one that may not stand as itself.
#ifndef ZAB_TEXT_PERCENT_ENCODING_H_
#define ZAB_TEXT_PERCENT_ENCODING_H_

#include <cstdint>
#include <string>

#include "text/ascii.h"

namespace zab::percent {

// append_encoded()
//
// Appends `byte` as "%" and its two hexadecimal digits, upper case (RFC 3986, section 2.1).
//
//   append_encoded(out, '\xC3');  // out += "%C3"
inline void append_encoded(std::string& out, char byte) {
  out += '%';
  ascii::append_hex_byte(out, static_cast<std::uint8_t>(byte), ascii::HexLetters::kUpper);
}

}  // namespace zab::percent

#endif  // ZAB_TEXT_PERCENT_ENCODING_H_
