// What the client makes of a link before it sends it (see client_link() in fetch.h).
#include <curl/curl.h>

#include <memory>

#include "fetch/fetch.h"
#include "fetch/link_text.h"
#include "fetch/url_handle.h"
#include "text/percent_encoding.h"

namespace zab::fetch {
namespace {

bool must_be_encoded(unsigned char c) {
  switch (c) {
    case ' ':
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
      return true;
    default:
      return c < 0x20 || c >= 0x7f;
  }
}

// Where the host part of "scheme://userinfo@host..." lies, as [begin, end); empty when there is
// none. The user name and password are encoded like the path: only a host is mapped to ASCII.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

Span host_of(std::string_view link) {
  const std::size_t colon = link.find(':');
  if (colon == std::string_view::npos || link.substr(colon + 1, 2) != "//") return {};
  if (link.substr(0, colon).find_first_of("/?#") != std::string_view::npos) return {};
  std::size_t begin = colon + 3;
  std::size_t end = link.find_first_of("/?#", begin);
  if (end == std::string_view::npos) end = link.size();
  const std::size_t at_sign = link.substr(begin, end - begin).rfind('@');
  if (at_sign != std::string_view::npos) begin += at_sign + 1;
  return {begin, end};
}

std::string encoded(std::string_view link) {
  const Span host = host_of(link);
  std::string out;
  out.reserve(link.size());
  for (std::size_t i = 0; i < link.size(); ++i) {
    const auto c = static_cast<unsigned char>(link[i]);
    const bool host_letter = c >= 0x80 && i >= host.begin && i < host.end;
    if (must_be_encoded(c) && !host_letter) {
      percent::append_encoded(out, link[i]);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool is_http_or_https(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// Parsed as the client parses it: no scheme guessed, so a relative link is refused.
bool is_absolute_http_link(const std::string& link) {
  UrlHandle parsed(curl_url());
  if (parsed == nullptr) throw std::bad_alloc();
  if (curl_url_set(parsed.get(), CURLUPART_URL, link.c_str(), 0) != CURLUE_OK) return false;
  char* scheme = nullptr;
  if (curl_url_get(parsed.get(), CURLUPART_SCHEME, &scheme, 0) != CURLUE_OK) return false;
  const CurlText owned(scheme);
  return is_http_or_https(owned.get());
}

}  // namespace

std::optional<std::string> client_link(std::string_view link) {
  std::string request = encoded(trimmed_link(link));
  if (request.size() > kMaxLinkBytes || !is_absolute_http_link(request)) return std::nullopt;
  return request;
}

std::string link_refusal(std::string_view link) {
  if (encoded(trimmed_link(link)).size() > kMaxLinkBytes) {
    return "the link is longer than the " + std::to_string(kMaxLinkBytes) +
           " bytes that the client takes";
  }
  return "not an absolute http or https link";
}

}  // namespace zab::fetch
