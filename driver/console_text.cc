#include "driver/console_text.h"

#include <cstdint>

namespace zab::driver {
namespace {

void append_hex(std::string& out, std::uint32_t value) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\x";
  out += kHex[(value >> 4) & 0xf];
  out += kHex[value & 0xf];
}

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to 4) and its code
// point, or length 0 when it is not one.
struct Sequence {
  std::size_t length = 0;
  std::uint32_t code_point = 0;
};

Sequence next_sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, lead};
  std::size_t length;
  std::uint32_t code_point;
  std::uint32_t smallest;
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2, code_point = lead & 0x1f, smallest = 0x80;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3, code_point = lead & 0x0f, smallest = 0x800;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4, code_point = lead & 0x07, smallest = 0x10000;
  } else {
    return {};
  }
  if (text.size() < length) return {};
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0) != 0x80) return {};
    code_point = (code_point << 6) | (byte(i) & 0x3f);
  }
  const bool surrogate = code_point >= 0xd800 && code_point <= 0xdfff;
  if (code_point < smallest || code_point > 0x10ffff || surrogate) return {};
  return {length, code_point};
}

bool is_control(std::uint32_t code_point) {
  return code_point < 0x20 || (code_point >= 0x7f && code_point <= 0x9f);
}

}  // namespace

std::string printable(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Sequence sequence = next_sequence(text);
    if (sequence.length == 0) {
      append_hex(out, static_cast<unsigned char>(text.front()));
      text.remove_prefix(1);
      continue;
    }
    switch (sequence.code_point) {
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
        if (is_control(sequence.code_point)) {
          append_hex(out, sequence.code_point);
        } else {
          out.append(text.substr(0, sequence.length));
        }
    }
    text.remove_prefix(sequence.length);
  }
  return out;
}

}  // namespace zab::driver
