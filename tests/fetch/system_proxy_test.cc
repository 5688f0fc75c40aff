#include "fetch/system_proxy.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace zab::fetch {
namespace {

constexpr LinkScheme kHttp = LinkScheme::kHttp;
constexpr LinkScheme kHttps = LinkScheme::kHttps;
constexpr std::string_view kPerScheme =
    "http=h.corp:81;https=s.corp:82;ftp=f.corp:83;socks=k.corp:84";

TEST(SystemProxy, SettingsGiveTheProxyAndBypassListOfTheLinksScheme) {
  struct Case {
    LinkScheme scheme;
    std::string_view proxy_list;
    std::string_view bypass_list;
    // Nothing: the link goes direct.
    std::optional<std::string> proxy;
    std::string no_proxy;
  } cases[] = {
      // One proxy for every scheme.
      {kHttps, "proxy.corp:8080", "", "proxy.corp:8080", ""},
      {kHttp, "proxy.corp:8080", "", "proxy.corp:8080", ""},
      {kHttps, "http://proxy.corp:8080", "", "http://proxy.corp:8080", ""},
      // No port: the one Windows assumes, not libcurl's 1080.
      {kHttps, "proxy.corp", "", "proxy.corp:80", ""},
      {kHttps, "http://proxy.corp", "", "http://proxy.corp:80", ""},
      {kHttps, "[fd00::1]", "", "[fd00::1]:80", ""},
      {kHttps, "[fd00::1]:3128", "", "[fd00::1]:3128", ""},
      // An explicit scheme other than http keeps libcurl's port for it.
      {kHttps, "https://proxy.corp", "", "https://proxy.corp", ""},
      // Entries per scheme: each link its own.
      {kHttps, kPerScheme, "", "s.corp:82", ""},
      {kHttp, kPerScheme, "", "h.corp:81", ""},
      {kHttps, "HTTPS=s.corp:82", "", "s.corp:82", ""},
      // No entry of its own: the plain entry, wherever it stands, else socks, else direct.
      {kHttps, "http=h.corp:81 p.corp:90", "", "p.corp:90", ""},
      {kHttp, "http=h.corp:81 p.corp:90", "", "h.corp:81", ""},
      {kHttps, "http=h.corp:81;socks=k.corp:84", "", "socks4://k.corp:84", ""},
      {kHttp, "https=s.corp:82;socks=k.corp", "", "socks4://k.corp:1080", ""},
      {kHttps, "socks=socks5://k.corp:84", "", "socks5://k.corp:84", ""},
      {kHttps, "http=h.corp:81;ftp=f.corp:83", "", std::nullopt, ""},
      {kHttp, "https=s.corp:82", "", std::nullopt, ""},
      // An empty entry is none; of two alike the first counts.
      {kHttps, "https=;http=h.corp:81", "", std::nullopt, ""},
      {kHttps, "https=;p.corp:90", "", "p.corp:90", ""},
      {kHttps, "https=a.corp:1;https=b.corp:2", "", "a.corp:1", ""},
      {kHttps, "a.corp:1 b.corp:2", "", "a.corp:1", ""},
      // No proxy at all.
      {kHttps, "", "*.example.com", std::nullopt, ""},
      {kHttps, " ;; \t", "", std::nullopt, ""},
      // Messy separators and empty entries.
      {kHttps, " ;http=h.corp:81 \t https=s.corp:82;;\r\n", "", "s.corp:82", ""},
      // The bypass list in libcurl's form: a name matches itself and its subdomains.
      {kHttps, "p.corp:90", "*.example.com;.corp.example;intranet;10.0.0.1", "p.corp:90",
       "example.com,corp.example,intranet,10.0.0.1"},
      {kHttps, "p.corp:90", "[::1];fd00::2", "p.corp:90", "::1,fd00::2"},
      // What libcurl cannot match is left out.
      {kHttps, "p.corp:90", "<local>", "p.corp:90", ""},
      {kHttps, "p.corp:90", "intranet;<local>;<-loopback>", "p.corp:90", "intranet"},
      {kHttps, "p.corp:90", "192.168.*;*example.com;a*b.example;*.*.example;*.;.", "p.corp:90", ""},
      // "*" sends everything direct.
      {kHttps, "p.corp:90", "*", std::nullopt, ""},
      {kHttp, kPerScheme, "intranet; *", std::nullopt, ""},
      {kHttps, "p.corp:90", " ;a.example,, b.example\t;;c.example\r\n", "p.corp:90",
       "a.example,b.example,c.example"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.scheme == kHttps ? "https" : "http") << " link, proxy \""
                                    << c.proxy_list << "\", bypass \"" << c.bypass_list << "\"");
    const std::optional<ProxyChoice> choice = system_proxy(c.scheme, c.proxy_list, c.bypass_list);
    const std::optional<std::string> proxy =
        choice ? std::optional<std::string>(choice->proxy) : std::nullopt;
    EXPECT_EQ(proxy, c.proxy);
    if (choice) {
      EXPECT_EQ(choice->no_proxy, c.no_proxy);
    }
  }
}

}  // namespace
}  // namespace zab::fetch
