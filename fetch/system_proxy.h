// The proxy of the system's Internet settings, as the client takes it.
#ifndef ZAB_FETCH_SYSTEM_PROXY_H_
#define ZAB_FETCH_SYSTEM_PROXY_H_

#include <optional>
#include <string>
#include <string_view>

namespace zab::fetch {

// The schemes the client fetches.
enum class LinkScheme { kHttp, kHttps };

// A proxy for the client.
struct ProxyChoice {
  // The proxy, as CURLOPT_PROXY takes it: "host:port" (an HTTP proxy) or "socks4://host:port".
  std::string proxy;
  // The hosts that bypass it, as CURLOPT_NOPROXY takes them: names separated by ',', each
  // matching itself and its subdomains. Empty: no host bypasses the proxy.
  std::string no_proxy;
};

// system_proxy()
//
// The proxy that the system's Internet settings give a link of `scheme`, or nothing when such a
// link goes direct. Pure; any thread.
//
// `proxy_list` is the settings' proxy string: one "host:port" for every scheme, or entries
// "http=host:port", "https=host:port", "ftp=...", "socks=host:port" separated by ';' or
// whitespace. A link takes the entry of its own scheme, else a plain entry; else the socks
// entry, as a SOCKS4 proxy; else nothing. A proxy without a port gets the one Windows assumes:
// 80, or 1080 for SOCKS. Of entries named alike the first counts; an empty one is no entry.
//
// `bypass_list` is the settings' list of hosts that go direct, separated by ';' (also whitespace
// or ','). "*.example.com" and ".example.com" become "example.com"; plain names and IP
// addresses stay as they are (an IPv6 address without its brackets); "*" sends every link direct,
// so it gives nothing. Entries the client cannot match are left out: "<local>" and the like, and
// any other with a '*' in it.
//
//   system_proxy(LinkScheme::kHttps, "http=p:8080;https=s:8443", "*.corp.example;<local>")
//       // {"s:8443", "corp.example"}
//   system_proxy(LinkScheme::kHttps, "http=p:8080", "")  // nothing
[[nodiscard]] std::optional<ProxyChoice> system_proxy(LinkScheme scheme,
                                                      std::string_view proxy_list,
                                                      std::string_view bypass_list);

}  // namespace zab::fetch

#endif  // ZAB_FETCH_SYSTEM_PROXY_H_
