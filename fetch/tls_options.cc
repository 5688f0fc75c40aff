#include "fetch/tls_options.h"

#include <curl/curl.h>

namespace zab::fetch {

TlsOptions tls_options(const char* ca_bundle) {
  if (ca_bundle != nullptr && ca_bundle[0] != '\0') {
    // A private test authority publishes no revocation list, which Schannel would otherwise
    // demand; back ends that check no revocation by default ignore this.
    return TlsOptions{1L, 2L, ca_bundle, true, CURLSSLOPT_NO_REVOKE};
  }
  // Schannel refuses the whole fetch when the certificate's revocation servers cannot be reached
  // (a company's TLS-inspecting proxy, a captive network), where the user's browser works. Best
  // effort passes such a certificate and still refuses one known to be revoked; the chain and the
  // name are checked as ever. Back ends that check no revocation by default ignore this.
  return TlsOptions{1L, 2L, nullptr, false, CURLSSLOPT_REVOKE_BEST_EFFORT};
}

}  // namespace zab::fetch
