#include "fetch/tls_options.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

namespace zab::fetch {
namespace {

TEST(TlsOptions, EachBuildVerifiesChainAndNameAndChoosesItsRevocationCheck) {
  struct Case {
    const char* build;
    const char* ca_bundle;
    const char* expected_ca_bundle;  // nullptr: the back end's own store
    bool expected_clear_ca_path;
    long expected_ssl_options;
  } cases[] = {
      // The system's store (Schannel: the Windows store): a revocation check that cannot be made
      // (no revocation server reachable) passes; a certificate known to be revoked is refused.
      {"system store", "", nullptr, false, CURLSSLOPT_REVOKE_BEST_EFFORT},
      {"system store, no setting at all", nullptr, nullptr, false, CURLSSLOPT_REVOKE_BEST_EFFORT},
      // A private authority that publishes no revocation list: no revocation check.
      {"CA bundle", "Z:/tmp/zab-demo-ca/ca.pem", "Z:/tmp/zab-demo-ca/ca.pem", true,
       CURLSSLOPT_NO_REVOKE},
      {"CA bundle, POSIX path", "/tmp/ca.pem", "/tmp/ca.pem", true, CURLSSLOPT_NO_REVOKE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.build);
    const TlsOptions options = tls_options(c.ca_bundle);
    EXPECT_EQ(options.verify_peer, 1L);
    EXPECT_EQ(options.verify_host, 2L);
    if (c.expected_ca_bundle == nullptr) {
      EXPECT_EQ(options.ca_bundle, nullptr);
    } else {
      ASSERT_NE(options.ca_bundle, nullptr);
      EXPECT_EQ(std::string(options.ca_bundle), c.expected_ca_bundle);
    }
    EXPECT_EQ(options.clear_ca_path, c.expected_clear_ca_path);
    EXPECT_EQ(options.ssl_options, c.expected_ssl_options);
  }
}

}  // namespace
}  // namespace zab::fetch
