// Link encoding and resolution on arbitrary bytes. Each input is read four ways: as a link of its
// own, as the path of an https link, as a link on a card-site page, and as a base and a link split
// at the first NUL. libcurl's parser is the judge of what the client can send; the trimming and
// the scheme test are written out here again from the contract, not taken from the code under test.
#include <curl/curl.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "fetch/fetch.h"
#include "fetch/link_resolution.h"
#include "fuzz/check.h"

namespace {

constexpr std::string_view kCardPage = "https://cards.example/a/b?q";
constexpr std::string_view kCardOrigin = "https://cards.example/";
constexpr std::string_view kPathBase = "https://host.example/";

struct UrlCleanup {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlCleanup>;

// The scheme libcurl reads in `link`, lower-cased, or nothing when libcurl refuses the link.
std::optional<std::string> curl_scheme(const std::string& link) {
  Url url(curl_url());
  if (url == nullptr) throw std::bad_alloc();
  if (curl_url_set(url.get(), CURLUPART_URL, link.c_str(), 0) != CURLUE_OK) return std::nullopt;
  char* scheme = nullptr;
  if (curl_url_get(url.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return std::string();
  std::string owned(scheme);
  curl_free(scheme);
  return owned;
}

bool is_c0_or_space(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string trimmed(std::string_view link) {
  while (!link.empty() && is_c0_or_space(link.front())) link.remove_prefix(1);
  while (!link.empty() && is_c0_or_space(link.back())) link.remove_suffix(1);
  std::string out;
  for (const char c : link) {
    if (c != '\t' && c != '\r' && c != '\n') out += c;
  }
  return out;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// scheme ":" with scheme = ALPHA *( ALPHA / DIGIT / "+" / "-" / "." )
bool names_scheme(std::string_view link) {
  if (link.empty() || !is_alpha(link[0])) return false;
  for (const char c : link.substr(1)) {
    if (c == ':') return true;
    if (!is_alpha(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return false;
}

bool may_stand_in_link(unsigned char c) {
  if (c <= 0x20 || c >= 0x7f) return false;
  return std::string_view("\"<>\\^`{|}").find(static_cast<char>(c)) == std::string_view::npos;
}

// Whether `at` lies in the host of "scheme://userinfo@host:port/...", the only place where a
// non-ASCII byte may stay (a non-ASCII port is refused whether encoded or not).
bool in_host(std::string_view link, std::size_t at) {
  const std::size_t separator = link.find("://");
  if (separator == std::string_view::npos) return false;
  std::size_t begin = separator + 3;
  const std::size_t end = std::min(link.find_first_of("/?#", begin), link.size());
  const std::size_t at_sign = link.substr(begin, end - begin).rfind('@');
  if (at_sign != std::string_view::npos) begin += at_sign + 1;
  return at >= begin && at < end;
}

// What client_link() gives must be sendable as it is.
void check_sendable(const std::string& link) {
  ZAB_FUZZ_CHECK(link.size() <= zab::fetch::kMaxLinkBytes);
  ZAB_FUZZ_CHECK(zab::fetch::client_link(link) == link);
  const std::optional<std::string> scheme = curl_scheme(link);
  ZAB_FUZZ_CHECK(scheme.has_value());
  ZAB_FUZZ_CHECK(*scheme == "http" || *scheme == "https");
  for (std::size_t i = 0; i < link.size(); ++i) {
    const auto c = static_cast<unsigned char>(link[i]);
    ZAB_FUZZ_CHECK(c >= 0x80 ? in_host(link, i) : may_stand_in_link(c));
  }
}

void check_link_of_its_own(std::string_view text) {
  if (const std::optional<std::string> sent = zab::fetch::client_link(text)) {
    check_sendable(*sent);
    return;
  }
  // Encoding at most triples a link, so one this short is never refused for its length.
  const std::string why = zab::fetch::link_refusal(text);
  if (text.size() * 3 <= zab::fetch::kMaxLinkBytes) {
    ZAB_FUZZ_CHECK(why == "not an absolute http or https link");
  } else {
    ZAB_FUZZ_CHECK(!why.empty());
  }
}

// Any bytes in the path: everything a link may not hold is encoded, so nothing is refused.
void check_as_path(std::string_view text) {
  const std::string link = std::string(kPathBase) + std::string(text);
  const std::optional<std::string> sent = zab::fetch::client_link(link);
  ZAB_FUZZ_CHECK(sent.has_value());
  check_sendable(*sent);
  ZAB_FUZZ_CHECK(sent->starts_with(kPathBase));
}

void check_on_card_page(std::string_view text) {
  const std::string resolved = zab::fetch::resolve_link(kCardPage, text);
  const std::string link = trimmed(text);
  if (names_scheme(link)) {
    ZAB_FUZZ_CHECK(resolved == link);
    return;
  }
  if (link.starts_with("//")) return;  // another host, which may be anything
  ZAB_FUZZ_CHECK(resolved.starts_with(kCardOrigin));
  const std::optional<std::string> sent = zab::fetch::client_link(resolved);
  ZAB_FUZZ_CHECK(sent.has_value());
  check_sendable(*sent);
}

void check_any_base(std::string_view text) {
  std::string_view base = text;
  std::string_view link = text;
  if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
    base = text.substr(0, nul);
    link = text.substr(nul + 1);
  }
  const std::string resolved = zab::fetch::resolve_link(base, link);
  if (!names_scheme(base) || names_scheme(trimmed(link))) {
    ZAB_FUZZ_CHECK(resolved == trimmed(link));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_link_of_its_own(text);
  check_as_path(text);
  check_on_card_page(text);
  check_any_base(text);
  return 0;
}
