// Body decoding on arbitrary bytes, the first byte choosing the Content-Type that a server
// declared. Whatever the charset, the text must come out well-formed UTF-8 and nothing may be
// thrown but std::bad_alloc; where the answer is known from the bytes alone, it is compared too.
#include <unicode/utf8.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <string_view>

#include "fetch/decode_body.h"
#include "fuzz/check.h"

namespace {

constexpr std::string_view kContentTypes[] = {
    "text/html; charset=utf-8",
    "text/html; charset=ISO-8859-1",
    "text/html; charset=windows-1252",
    "text/html; charset=Shift_JIS",
    "text/html; charset=UTF-16",
    "text/html; charset=no-such-charset",
    "text/html",
    "",  // no Content-Type: the charset is detected
    "application/octet-stream",
};
constexpr std::size_t kUtf8 = 0;
constexpr std::size_t kLatin1 = 1;
constexpr std::size_t kWindows1252 = 2;
constexpr std::size_t kUnknown = 5;
constexpr std::size_t kTextWithoutCharset = 6;
constexpr std::size_t kNoType = 7;
constexpr std::size_t kOctetStream = 8;

// ICU's strict reading: no overlong forms, surrogates or code points past U+10FFFF.
bool is_well_formed_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto size = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    if (c < 0) return false;
  }
  return true;
}

bool is_ascii(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Every byte is the code point of its value.
std::string latin1_as_utf8(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text += c;
    } else {
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::string decoded(std::string_view body, std::string_view content_type) {
  try {
    return zab::fetch::decode_body(std::string(body), content_type);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "decode_body threw for [%.*s]: %s\n",
                 static_cast<int>(content_type.size()), content_type.data(), e.what());
    zab::fuzz::fail("decode_body throws only std::bad_alloc", __FILE__, __LINE__);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t choice = data[0] % std::size(kContentTypes);
  const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    const std::string text = decoded(body, kContentTypes[choice]);
    ZAB_FUZZ_CHECK(is_well_formed_utf8(text));
    ZAB_FUZZ_CHECK(!body.empty() || text.empty());

    switch (choice) {
      case kUtf8:
      case kUnknown:
        if (is_well_formed_utf8(body)) ZAB_FUZZ_CHECK(text == body);
        // Declared UTF-8 that is well formed skips the converter, which an unknown name (read
        // as UTF-8) always goes through: both ways must give the same text for any bytes.
        ZAB_FUZZ_CHECK(text == decoded(body, kContentTypes[choice == kUtf8 ? kUnknown : kUtf8]));
        break;
      case kLatin1:
      case kTextWithoutCharset:
        ZAB_FUZZ_CHECK(text == latin1_as_utf8(body));
        break;
      case kWindows1252:
        if (is_ascii(body)) ZAB_FUZZ_CHECK(text == body);
        break;
      case kNoType:
        ZAB_FUZZ_CHECK(text == decoded(body, kContentTypes[kOctetStream]));
        break;
      default:
        break;
    }
  } catch (const std::bad_alloc&) {
    // Allowed: the only failure the contract gives besides the converter's own.
  }
  return 0;
}
