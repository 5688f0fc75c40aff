#include "driver/console_text.h"

#include <cstdint>

#include "text/ascii.h"
#include "text/utf8.h"

namespace zab::driver {
namespace {

// Given single bytes and C0 and C1 controls only, which two digits hold.
void append_hex(std::string& out, std::uint32_t value) {
  out += "\\x";
  ascii::append_hex_byte(out, static_cast<std::uint8_t>(value), ascii::HexLetters::kLower);
}

bool is_control(std::uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f);
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const utf8::CodePoint character = utf8::next_code_point(text);
    if (character.length == 0) {
      append_hex(out, static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    switch (character.value) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (is_control(character.value)) {
          append_hex(out, character.value);
        } else {
          out.append(text.substr(0, character.length));
        }
    }
    text.remove_prefix(character.length);
  }
  return out;
}

}  // namespace zab::driver
