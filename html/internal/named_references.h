// The table of HTML named character references, for the attribute-value decoder.
//
// Internal to the HTML parser: callers of the parser never see it. The table itself is generated
// (named_references.cc, by make_named_references.py); nobody edits it by hand.
#ifndef ZAB_HTML_INTERNAL_NAMED_REFERENCES_H_
#define ZAB_HTML_INTERNAL_NAMED_REFERENCES_H_

#include <cstddef>
#include <span>
#include <string_view>

namespace zab::html {

// One named reference: `name` as written after the "&" ("amp;"; the legacy forms that may go
// without the ";" appear a second time without it, "amp"), and `value`, the UTF-8 text it stands
// for (one or two code points).
struct NamedReference {
  std::string_view name;
  std::string_view value;
};

// The longest names in the table with their ";" and without it (a legacy form).
inline constexpr std::size_t kLongestName = 32;
inline constexpr std::size_t kLongestLegacyName = 6;

// named_references()
//
// Every named reference of the WHATWG list, sorted by `name` in byte order, so that
// std::lower_bound finds one. The table is static: the span is valid for the whole run and may
// be read from any thread.
std::span<const NamedReference> named_references();

}  // namespace zab::html

#endif  // ZAB_HTML_INTERNAL_NAMED_REFERENCES_H_
