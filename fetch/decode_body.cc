#include "fetch/decode_body.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ucsdet.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>

#include "text/ascii.h"

namespace zab::fetch {
namespace {

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

struct DetectorCloser {
  void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};
using Detector = std::unique_ptr<UCharsetDetector, DetectorCloser>;

constexpr char kUtf8[] = "UTF-8";
constexpr char kLatin1[] = "ISO-8859-1";

std::string_view trim(std::string_view text) { return ascii::trimmed(text, ascii::is_http_space); }

// Reads one parameter value from the front of `rest` (just after its '='), consuming it and the
// ';' that ends it. A quoted string may hold ';' and backslash escapes.
std::string take_value(std::string_view& rest) {
  rest = trim(rest);
  std::string value;
  if (!rest.empty() && rest.front() == '"') {
    std::size_t i = 1;
    for (; i < rest.size() && rest[i] != '"'; ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size()) ++i;
      value += rest[i];
    }
    std::size_t end = rest.find(';', i);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    return value;
  }
  std::size_t end = rest.find(';');
  value = trim(rest.substr(0, end));
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
  // Some servers quote the value with apostrophes, which no charset name contains.
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The value of the first `charset` parameter of a Content-Type value, if it has one.
std::optional<std::string> declared_charset(std::string_view content_type) {
  std::size_t params = content_type.find(';');
  if (params == std::string_view::npos) return std::nullopt;
  std::string_view rest = content_type.substr(params + 1);
  while (!rest.empty()) {
    std::size_t stop = rest.find_first_of("=;");
    std::string_view name = trim(rest.substr(0, stop));
    if (stop == std::string_view::npos) break;
    bool has_value = rest[stop] == '=';
    rest.remove_prefix(stop + 1);
    if (!has_value) continue;
    std::string value = take_value(rest);
    if (ascii::equals_ignoring_case(name, "charset")) return value;
  }
  return std::nullopt;
}

bool is_text_type(std::string_view content_type) {
  std::string_view type = trim(content_type.substr(0, content_type.find(';')));
  return type.size() >= 5 && ascii::equals_ignoring_case(type.substr(0, 5), "text/");
}

// The name of the charset the bytes most likely are in, or UTF-8 if detection finds none.
std::string detected_charset(std::string_view body) {
  UErrorCode status = U_ZERO_ERROR;
  Detector detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return kUtf8;
  // The detector takes a 32-bit length; the first 2 GiB say as much as the whole body would.
  auto length = static_cast<int32_t>(std::min<std::size_t>(body.size(), INT32_MAX));
  ucsdet_setText(detector.get(), body.data(), length, &status);
  const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
  if (U_FAILURE(status) || match == nullptr) return kUtf8;
  const char* name = ucsdet_getName(match, &status);
  return U_SUCCESS(status) && name != nullptr ? name : kUtf8;
}

// Writes U+FFFD for every undecodable sequence. ICU's own substitute callback writes the control
// character U+001A instead for a bad single byte in some charsets (Shift_JIS, EUC-KR, ...).
void write_replacement(const void* /*context*/, UConverterToUnicodeArgs* args,
                       const char* /*code_units*/, int32_t /*length*/,
                       UConverterCallbackReason reason, UErrorCode* status) {
  if (reason > UCNV_IRREGULAR) return;  // reset, close or clone: nothing to decode
  static constexpr UChar kReplacement = 0xFFFD;
  *status = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, status);
}

[[noreturn]] void fail(const std::string& what, UErrorCode status) {
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  throw DecodeError(what + ": " + u_errorName(status));
}

// A decoder for `charset`, or for UTF-8 if ICU does not know the name.
Converter open_decoder(const std::string& charset) {
  UErrorCode status = U_ZERO_ERROR;
  Converter converter;
  // An empty name would open ICU's default converter, and a NUL would cut the name short.
  if (!charset.empty() && charset.find('\0') == std::string::npos) {
    converter.reset(ucnv_open(charset.c_str(), &status));
  }
  if (status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(status) || converter == nullptr) {
    status = U_ZERO_ERROR;
    converter.reset(ucnv_open(kUtf8, &status));
  }
  if (U_FAILURE(status) || converter == nullptr) fail("could not open a UTF-8 decoder", status);
  ucnv_setToUCallBack(converter.get(), write_replacement, nullptr, nullptr, nullptr, &status);
  if (U_FAILURE(status)) fail("could not set up the decoder for " + charset, status);
  return converter;
}

// ICU takes at most 2 GiB per call on either side, so the body goes through in pieces.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;
// UTF-8 of what one source byte decodes to, at most: one byte that becomes U+FFFD takes three.
constexpr std::size_t kMaxGrowth = 3;

std::string convert_to_utf8(std::string_view body, const std::string& charset) {
  Converter decoder = open_decoder(charset);
  UErrorCode status = U_ZERO_ERROR;
  Converter encoder(ucnv_open(kUtf8, &status));
  if (U_FAILURE(status)) fail("could not open a UTF-8 encoder", status);

  std::string out;
  out.resize(std::min(body.size(), kPieceBytes) * kMaxGrowth + 16);
  std::size_t written = 0;
  const char* source = body.data();
  const char* const source_end = body.data() + body.size();
  // ucnv_convertEx keeps its state in the pivot buffer between calls, so the same one is passed
  // every time.
  UChar pivot[1024];
  UChar* pivot_source = pivot;
  UChar* pivot_target = pivot;
  bool reset = true;
  for (;;) {
    const char* const piece_end =
        source + std::min<std::size_t>(static_cast<std::size_t>(source_end - source), kPieceBytes);
    const bool last = piece_end == source_end;
    const std::size_t room = static_cast<std::size_t>(piece_end - source) * kMaxGrowth + 16;
    if (out.size() - written < room) out.resize(std::max(out.size() * 2, written + room));
    char* target = out.data() + written;
    status = U_ZERO_ERROR;
    ucnv_convertEx(encoder.get(), decoder.get(), &target, target + room, &source, piece_end, pivot,
                   &pivot_source, &pivot_target, pivot + std::size(pivot), reset, last, &status);
    reset = false;
    written = static_cast<std::size_t>(target - out.data());
    if (status == U_BUFFER_OVERFLOW_ERROR) continue;
    if (U_FAILURE(status)) fail("could not decode the body from " + charset, status);
    if (last && source == source_end) break;
  }
  out.resize(written);
  return out;
}

std::uint64_t word_at(const uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

bool has_high_bit(std::uint64_t word) { return (word & 0x8080808080808080ULL) != 0; }

// Whether `text` is well-formed UTF-8 (no overlong forms, encoded surrogates or code points past
// U+10FFFF, as ICU's strict U8_NEXT reads it). Such text converts to itself.
bool is_well_formed_utf8(std::string_view text) {
  if (text.size() > INT32_MAX) return false;  // left to the converter, which reads in pieces
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t size = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < size) {
    // Pages are mostly ASCII: skip such bytes 32 at a time, then eight, up to the next other one.
    while (size - i >= 32 && !has_high_bit((word_at(bytes + i) | word_at(bytes + i + 8) |
                                            word_at(bytes + i + 16) | word_at(bytes + i + 24)))) {
      i += 32;
    }
    while (size - i >= 8 && !has_high_bit(word_at(bytes + i))) i += 8;
    if (i == size) break;
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    if (c < 0) return false;
  }
  return true;
}

bool names_utf8(const std::string& charset) {
  return charset.find('\0') == std::string::npos && ucnv_compareNames(charset.c_str(), kUtf8) == 0;
}

}  // namespace

std::string decode_body(std::string body, std::string_view content_type) {
  if (body.empty()) return {};
  std::optional<std::string> charset = declared_charset(content_type);
  if (!charset) charset = is_text_type(content_type) ? kLatin1 : detected_charset(body);
  if (names_utf8(*charset) && is_well_formed_utf8(body)) return body;
  return convert_to_utf8(body, *charset);
}

}  // namespace zab::fetch
