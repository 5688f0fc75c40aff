// Decoding of attribute values: character references, NUL and line ends.
//
// Internal to the HTML parser (the tokenizer calls it); parse() in tree.h hands out values
// already decoded.
#ifndef ZAB_HTML_INTERNAL_CHAR_REFERENCES_H_
#define ZAB_HTML_INTERNAL_CHAR_REFERENCES_H_

#include <string>
#include <string_view>

namespace zab::html {

// append_decoded_attribute_value()
//
// Appends to `out` the value of an attribute written as `raw` (between its quotes, or unquoted),
// decoded as an HTML5 parser decodes attribute values:
// - named references by the full WHATWG table, the longest name that matches; a legacy name
//   written without ";" and followed by "=" or an ASCII letter or digit stays as written, so
//   "?id=7&currency=usd" keeps its "&curren";
// - numeric references, decimal or hex, ";" optional; 0, surrogates and values above U+10FFFF
//   become U+FFFD, and 0x80-0x9F are read through the Windows-1252 table;
// - an "&" that starts no reference stays as written;
// - NUL becomes U+FFFD, and CR LF or a lone CR becomes LF.
// Other bytes are copied unchanged, so UTF-8 text (valid or not) passes through as it is.
//
//   std::string value;
//   append_decoded_attribute_value("/c?a=1&amp;b=2", value);  // value == "/c?a=1&b=2"
void append_decoded_attribute_value(std::string_view raw, std::string& out);

}  // namespace zab::html

#endif  // ZAB_HTML_INTERNAL_CHAR_REFERENCES_H_
