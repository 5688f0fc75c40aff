#include "fetch/system_proxy.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "text/ascii.h"

namespace zab::fetch {
namespace {

constexpr std::string_view kProxySeparators = "; \t\r\n";
constexpr std::string_view kBypassSeparators = ";, \t\r\n";

// The non-empty pieces of `text` between any of `separators`.
std::vector<std::string_view> pieces(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> found;
  std::size_t start = text.find_first_not_of(separators);
  while (start != std::string_view::npos) {
    std::size_t end = text.find_first_of(separators, start);
    if (end == std::string_view::npos) end = text.size();
    found.push_back(text.substr(start, end - start));
    start = text.find_first_not_of(separators, end);
  }
  return found;
}

// The scheme a proxy is written with ("socks5" in "socks5://h:1"), or empty when it has none.
std::string_view scheme_written(std::string_view proxy) {
  const std::size_t end = proxy.find("://");
  return end == std::string_view::npos ? std::string_view() : proxy.substr(0, end);
}

// `proxy` with `port` after its host when it names none. libcurl would take 1080 for a proxy
// without a port; Windows takes the scheme's own.
std::string with_default_port(std::string_view proxy, std::string_view port) {
  const std::size_t scheme_end = proxy.find("://");
  const std::size_t start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  std::size_t end = proxy.find('/', start);
  if (end == std::string_view::npos) end = proxy.size();
  std::string_view host_and_port = proxy.substr(start, end - start);
  const std::size_t at = host_and_port.rfind('@');
  if (at != std::string_view::npos) host_and_port.remove_prefix(at + 1);
  const std::size_t colon = host_and_port.rfind(':');
  const std::size_t bracket = host_and_port.rfind(']');  // an IPv6 address has colons of its own
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    return std::string(proxy);
  }
  std::string with_port(proxy.substr(0, end));
  with_port += ':';
  with_port += port;
  with_port += proxy.substr(end);
  return with_port;
}

std::string http_proxy(std::string_view entry) {
  const std::string_view scheme = scheme_written(entry);
  if (!scheme.empty() && !ascii::equals_ignoring_case(scheme, "http")) return std::string(entry);
  return with_default_port(entry, "80");
}

// Windows speaks SOCKS version 4 to a "socks=" proxy.
std::string socks_proxy(std::string_view entry) {
  if (!scheme_written(entry).empty()) return std::string(entry);
  return "socks4://" + with_default_port(entry, "1080");
}

// The entries of a proxy string, each empty when the string has none.
struct ProxyEntries {
  std::string_view plain;
  std::string_view http;
  std::string_view https;
  std::string_view socks;
};

void keep_first(std::string_view& kept, std::string_view entry) {
  if (kept.empty()) kept = entry;
}

ProxyEntries proxy_entries(std::string_view proxy_list) {
  ProxyEntries entries;
  for (std::string_view piece : pieces(proxy_list, kProxySeparators)) {
    const std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) {
      keep_first(entries.plain, piece);
      continue;
    }
    const std::string_view name = piece.substr(0, equals);
    const std::string_view value = piece.substr(equals + 1);
    if (ascii::equals_ignoring_case(name, "http")) keep_first(entries.http, value);
    if (ascii::equals_ignoring_case(name, "https")) keep_first(entries.https, value);
    if (ascii::equals_ignoring_case(name, "socks")) keep_first(entries.socks, value);
  }
  return entries;
}

std::optional<std::string> proxy_for(LinkScheme scheme, const ProxyEntries& entries) {
  const std::string_view own = scheme == LinkScheme::kHttps ? entries.https : entries.http;
  if (!own.empty()) return http_proxy(own);
  if (!entries.plain.empty()) return http_proxy(entries.plain);
  if (!entries.socks.empty()) return socks_proxy(entries.socks);
  return std::nullopt;
}

// libcurl's form of one bypass entry, or nothing when libcurl cannot match what it means.
// libcurl matches a name and its subdomains and knows no wildcard but a lone "*", so
// "*.example.com" and ".example.com" become "example.com", and any other entry with a '*' (such
// as "192.168.*") is left out. "<local>" (every name without a dot) has no libcurl form either.
std::optional<std::string> no_proxy_entry(std::string_view entry) {
  if (entry.starts_with("*.")) {
    entry.remove_prefix(2);
  } else if (entry.starts_with('.')) {
    entry.remove_prefix(1);
  }
  if (entry.size() >= 2 && entry.front() == '[' && entry.back() == ']') {
    entry = entry.substr(1, entry.size() - 2);
  }
  if (entry.empty() || entry.find_first_of("*<>") != std::string_view::npos) return std::nullopt;
  return std::string(entry);
}

bool bypasses_everything(const std::vector<std::string_view>& entries) {
  return std::ranges::find(entries, "*") != entries.end();
}

std::string no_proxy_list(const std::vector<std::string_view>& entries) {
  std::string list;
  for (std::string_view entry : entries) {
    const std::optional<std::string> mapped = no_proxy_entry(entry);
    if (!mapped) continue;
    if (!list.empty()) list += ',';
    list += *mapped;
  }
  return list;
}

}  // namespace

std::optional<ProxyChoice> system_proxy(LinkScheme scheme, std::string_view proxy_list,
                                        std::string_view bypass_list) {
  std::optional<std::string> proxy = proxy_for(scheme, proxy_entries(proxy_list));
  if (!proxy) return std::nullopt;
  const std::vector<std::string_view> bypass = pieces(bypass_list, kBypassSeparators);
  if (bypasses_everything(bypass)) return std::nullopt;
  return ProxyChoice{std::move(*proxy), no_proxy_list(bypass)};
}

}  // namespace zab::fetch
