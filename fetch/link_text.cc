#include "fetch/link_text.h"

#include "text/ascii.h"

namespace zab::fetch {
namespace {

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

bool is_tab_or_line_break(char c) { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string trimmed_link(std::string_view link) {
  link = ascii::trimmed(link, is_c0_or_space);
  std::string out;
  out.reserve(link.size());
  for (const char c : link) {
    if (!is_tab_or_line_break(c)) out += c;
  }
  return out;
}

}  // namespace zab::fetch
