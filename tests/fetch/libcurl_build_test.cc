// The Windows build's own libcurl holds what zab.exe fetches with and nothing more: a link of any
// other scheme fails inside libcurl even on a handle that allows every protocol, so that no
// option of the client's is what keeps the other protocols out.
#include <curl/curl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fetch/classify.h"
#include "fetch/fetch_failure.h"
#include "tests/support/loopback_server.h"

namespace zab::fetch {
namespace {

using ::testing::ElementsAre;
using ::testing::UnorderedElementsAre;

std::vector<std::string> listed(const char* const* names) {
  std::vector<std::string> out;
  for (; names != nullptr && *names != nullptr; ++names) out.emplace_back(*names);
  return out;
}

TEST(LibcurlBuild, ListsOnlyHttpAndHttps) {
  EXPECT_THAT(listed(curl_version_info(CURLVERSION_NOW)->protocols), ElementsAre("http", "https"));
}

// TLS (Schannel, which stands on SSPI), zlib, Windows' IDN conversion and threaded name
// resolution; no authentication method of its own name (Basic, which a proxy link's user and
// password need, has none), no alt-svc, HSTS, HTTP/2 or Unix sockets. HTTPS-proxy comes with
// Schannel and cannot be built without.
TEST(LibcurlBuild, HasOnlyTheFeaturesTheClientUses) {
  EXPECT_THAT(listed(curl_version_info(CURLVERSION_NOW)->feature_names),
              UnorderedElementsAre("AsynchDNS", "HTTPS-proxy", "IDN", "IPv6", "Largefile", "libz",
                                   "SSL", "SSPI", "threadsafe"));
}

// Each link on a handle with nothing set but the link and a bound: every protocol is allowed, so
// only what was built decides. The loopback server is where a protocol that was built would go.
TEST(LibcurlBuild, RefusesEveryOtherSchemeAsTheProgramReportsIt) {
  testing::loopback::LoopbackServer server;
  server.start({});
  const std::string host = "127.0.0.1:" + std::to_string(server.port());
  struct Case {
    const char* scheme;
    std::string link;
  } cases[] = {
      {"ftp", "ftp://" + host + "/coupons.txt"},
      {"ftps", "ftps://" + host + "/coupons.txt"},
      {"file", "file:///C:/windows/win.ini"},
      {"dict", "dict://" + host + "/d:coupon"},
      {"gopher", "gopher://" + host + "/"},
      {"imap", "imap://" + host + "/INBOX"},
      {"pop3", "pop3://" + host + "/1"},
      {"smtp", "smtp://" + host + "/"},
      {"telnet", "telnet://" + host + "/"},
      {"tftp", "tftp://" + host + "/coupons.txt"},
      {"smb", "smb://" + host + "/share/coupons.txt"},
      {"mqtt", "mqtt://" + host + "/topic"},
      {"rtsp", "rtsp://" + host + "/"},
      {"ldap", "ldap://" + host + "/"},
      {"ws", "ws://" + host + "/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> handle(curl_easy_init(),
                                                                     curl_easy_cleanup);
    ASSERT_NE(handle, nullptr);
    char error[CURL_ERROR_SIZE] = "";
    ASSERT_EQ(curl_easy_setopt(handle.get(), CURLOPT_URL, c.link.c_str()), CURLE_OK);
    ASSERT_EQ(curl_easy_setopt(handle.get(), CURLOPT_ERRORBUFFER, error), CURLE_OK);
    ASSERT_EQ(curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT_MS, 5000L), CURLE_OK);
    const CURLcode code = curl_easy_perform(handle.get());
    EXPECT_EQ(code, CURLE_UNSUPPORTED_PROTOCOL) << curl_easy_strerror(code) << ": " << error;
    const FetchFailure failure(classify(code, FetchPhase::kConnecting, 0), c.link, error);
    EXPECT_EQ(failure.kind(), FailureKind::kOther);
    EXPECT_EQ(failure.sentence(),
              "Failed to fetch " + c.link + ": Protocol \"" + c.scheme + "\" is disabled");
  }
  EXPECT_EQ(server.connections(), 0);
}

}  // namespace
}  // namespace zab::fetch
