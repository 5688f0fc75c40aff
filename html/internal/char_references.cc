#include "html/internal/char_references.h"

#include <algorithm>
#include <cstdint>

#include "html/internal/named_references.h"
#include "text/ascii.h"

namespace zab::html {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
// Past this a numeric reference is out of range whatever digits follow, so accumulating stops
// growing here instead of overflowing.
constexpr char32_t kOutOfRange = 0x110000;

// What HTML5 reads 0x80-0x9F as: the Windows-1252 characters, because pages that write
// "&#150;" mean the en dash their authoring tool showed. Zero marks the five bytes that
// Windows-1252 leaves undefined; those code points stay as they are.
constexpr char16_t kWindows1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

using ascii::hex_digit_value;
using ascii::is_alnum;
using ascii::is_digit;

void append_utf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

char32_t replace_numeric(char32_t cp) {
  if (cp == 0 || cp >= kOutOfRange || (cp >= 0xD800 && cp <= 0xDFFF)) return kReplacement;
  if (cp >= 0x80 && cp <= 0x9F && kWindows1252[cp - 0x80] != 0) return kWindows1252[cp - 0x80];
  return cp;
}

const NamedReference* find_named(std::string_view name) {
  const auto table = named_references();
  const auto it = std::lower_bound(
      table.begin(), table.end(), name,
      [](const NamedReference& entry, std::string_view key) { return entry.name < key; });
  return it != table.end() && it->name == name ? &*it : nullptr;
}

// Decodes the reference whose "&#" is at raw[at]; returns where the text after it begins.
std::size_t decode_numeric(std::string_view raw, std::size_t at, std::string& out) {
  std::size_t i = at + 2;
  const bool hex = i < raw.size() && (raw[i] == 'x' || raw[i] == 'X');
  if (hex) ++i;
  const std::size_t digits_begin = i;
  char32_t cp = 0;
  for (; i < raw.size(); ++i) {
    const int digit = hex ? hex_digit_value(raw[i]) : (is_digit(raw[i]) ? raw[i] - '0' : -1);
    if (digit < 0) break;
    cp = std::min<char32_t>(cp * (hex ? 16 : 10) + static_cast<char32_t>(digit), kOutOfRange);
  }
  if (i == digits_begin) {  // "&#" or "&#x" with no digits is text.
    out.append(raw.substr(at, i - at));
    return i;
  }
  if (i < raw.size() && raw[i] == ';') ++i;
  append_utf8(replace_numeric(cp), out);
  return i;
}

// Decodes the reference whose "&" is at raw[at] and is followed by a letter or digit.
std::size_t decode_named(std::string_view raw, std::size_t at, std::string& out) {
  const std::size_t begin = at + 1;
  std::size_t end = begin;
  while (end < raw.size() && is_alnum(raw[end])) ++end;
  // A name with its ";" can only be the whole run of letters and digits, since ";" ends the run.
  if (end < raw.size() && raw[end] == ';' && end - begin < kLongestName) {
    if (const NamedReference* ref = find_named(raw.substr(begin, end + 1 - begin))) {
      out.append(ref->value);
      return end + 1;
    }
  }
  // Otherwise only a legacy name, written without ";", can match, as a prefix of the run; so a
  // long run costs a few lookups, not one for each of its first 32 letters.
  for (std::size_t length = std::min(end - begin, kLongestLegacyName); length >= 2; --length) {
    const NamedReference* ref = find_named(raw.substr(begin, length));
    if (ref == nullptr) continue;
    const std::size_t after = begin + length;
    if (after < raw.size() && (raw[after] == '=' || is_alnum(raw[after]))) break;
    out.append(ref->value);
    return after;
  }
  out += '&';
  return begin;
}

}  // namespace

void append_decoded_attribute_value(std::string_view raw, std::string& out) {
  std::size_t i = 0;
  while (i < raw.size()) {
    // A plain loop: find_first_of() would search the set once per byte.
    std::size_t special = i;
    while (special < raw.size() && raw[special] != '&' && raw[special] != '\r' &&
           raw[special] != '\0') {
      ++special;
    }
    out.append(raw.substr(i, special - i));
    if (special == raw.size()) return;
    i = special;
    if (raw[i] == '\0') {
      append_utf8(kReplacement, out);
      ++i;
    } else if (raw[i] == '\r') {
      out += '\n';
      i += (i + 1 < raw.size() && raw[i + 1] == '\n') ? 2 : 1;
    } else if (i + 1 < raw.size() && raw[i + 1] == '#') {
      i = decode_numeric(raw, i, out);
    } else if (i + 1 < raw.size() && is_alnum(raw[i + 1])) {
      i = decode_named(raw, i, out);
    } else {
      out += '&';
      ++i;
    }
  }
}

}  // namespace zab::html
