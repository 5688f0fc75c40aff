// Turns the bytes of a response body into UTF-8 text, by the charset its Content-Type names.
#ifndef ZAB_FETCH_DECODE_BODY_H_
#define ZAB_FETCH_DECODE_BODY_H_

#include <stdexcept>
#include <string>
#include <string_view>

namespace zab::fetch {

// The converter itself failed (not for lack of memory); what() names the charset and ICU's error.
class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// decode_body()
//
// Returns `body` converted to valid UTF-8; well-formed UTF-8 declared as UTF-8, the common case, is
// returned as it came, without a second buffer. `content_type` is the response's Content-Type
// header value, empty if there was none. The charset is chosen as follows:
//   - the `charset` parameter of `content_type` (name and value case-insensitive, the value
//     quoted or not); a name the converter does not know is read as UTF-8;
//   - otherwise, for a `text/*` media type, ISO-8859-1 (every byte is the code point of its value);
//   - otherwise, the charset that detection from the bytes finds likeliest (UTF-8 if none).
// A charset named only inside the body is never used. Bytes that do not decode in the chosen
// charset become U+FFFD. Any bytes are accepted, NUL included, at any length.
//
// Throws std::bad_alloc when memory runs out, DecodeError when the converter fails otherwise.
// Pure; any thread.
//
//   decode_body("caf\xe9", "text/html")                     // "café"
//   decode_body("\x80", "text/html; charset=windows-1252")  // "€"
[[nodiscard]] std::string decode_body(std::string body, std::string_view content_type);

}  // namespace zab::fetch

#endif  // ZAB_FETCH_DECODE_BODY_H_
