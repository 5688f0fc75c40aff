// The offer site's two searches on arbitrary text. On well-formed UTF-8, the text every fetch
// gives them, each is compared with a plain scan written from its contract; RE2's "." steps over
// a whole character there. On other bytes, where "." stops at a byte that is no character, only
// the shape of each answer is checked. Each input is searched both as it is and with its
// malformed bytes replaced, so the scans get compared on every input.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "collect/offer_site.h"
#include "fuzz/check.h"

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The length of the well-formed UTF-8 character at `text[i]`, or 0 if none starts there
// (overlong forms, surrogates and code points past U+10FFFF included).
std::size_t character_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - i < length) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

bool is_well_formed(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = character_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string with_malformed_bytes_replaced(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = character_length(text, i);
    if (length == 0) {
      out += '?';
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::size_t line_end(std::string_view text, std::size_t from) {
  const std::size_t end = text.find('\n', from);
  return end == npos ? text.size() : end;
}

zab::collect::LinkList expected_offer_paths(std::string_view page) {
  zab::collect::LinkList paths;
  for (std::size_t begin = 0; begin <= page.size();) {
    const std::size_t end = line_end(page, begin);
    const std::string_view line = page.substr(begin, end - begin);
    const std::size_t last_quote = line.rfind('"');
    const std::size_t start = line.find("/offe");
    if (last_quote != npos && start != npos && start + 5 <= last_quote) {
      paths.emplace_back(line.substr(start, last_quote - start));
    }
    begin = end + 1;
  }
  return paths;
}

// Where `prefix` matches `text` at `at`, each '.' of it standing for any one character but a
// line feed (the host enters the pattern unescaped); the end of the match, or npos.
std::size_t match_prefix(std::string_view text, std::size_t at, std::string_view prefix) {
  for (const char wanted : prefix) {
    if (at >= text.size()) return npos;
    if (wanted != '.') {
      if (text[at] != wanted) return npos;
      ++at;
      continue;
    }
    if (text[at] == '\n') return npos;
    const std::size_t length = character_length(text, at);
    if (length == 0) return npos;
    at += length;
  }
  return at;
}

std::optional<std::string> expected_course_link(std::string_view page, const std::string& host) {
  const std::string prefix = "href=\"https://" + host + "/course";
  constexpr std::string_view kClose = "\" target";
  for (std::size_t start = 0; start < page.size(); ++start) {
    const std::size_t after = match_prefix(page, start, prefix);
    if (after == npos) continue;
    const std::string_view rest_of_line = page.substr(after, line_end(page, after) - after);
    const std::size_t close = rest_of_line.rfind(kClose);
    if (close == npos) continue;
    const std::size_t link_begin = start + 6;  // past href="
    return std::string(page.substr(link_begin, after + close - link_begin));
  }
  return std::nullopt;
}

void check_searches(std::string_view page) {
  const zab::collect::LinkList paths = zab::collect::find_offer_paths(page);
  for (const std::string& path : paths) {
    ZAB_FUZZ_CHECK(path.starts_with("/offe"));
    ZAB_FUZZ_CHECK(path.find('\n') == npos);
    ZAB_FUZZ_CHECK(page.find(path + '"') != npos);
  }

  const std::optional<std::string> link = zab::collect::find_course_link(page);
  if (link) {
    ZAB_FUZZ_CHECK(link->starts_with("https://"));
    ZAB_FUZZ_CHECK(link->find('\n') == npos);
    ZAB_FUZZ_CHECK(page.find("href=\"" + *link + "\" target") != npos);
  }

  if (!is_well_formed(page)) return;
  ZAB_FUZZ_CHECK(paths == expected_offer_paths(page));
  const std::string platform = zab::settings::kCoursePlatformDomain;
  std::optional<std::string> expected = expected_course_link(page, "www." + platform);
  if (!expected) expected = expected_course_link(page, platform);
  ZAB_FUZZ_CHECK(link == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view page(reinterpret_cast<const char*>(data), size);
  check_searches(page);
  if (!is_well_formed(page)) check_searches(with_malformed_bytes_replaced(page));
  return 0;
}
