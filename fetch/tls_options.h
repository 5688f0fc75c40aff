// How every fetch checks the server's certificate, for the certificate store a build trusts.
#ifndef ZAB_FETCH_TLS_OPTIONS_H_
#define ZAB_FETCH_TLS_OPTIONS_H_

namespace zab::fetch {

// The libcurl options of certificate checking that one build sets on every transfer.
struct TlsOptions {
  long verify_peer;  // CURLOPT_SSL_VERIFYPEER
  long verify_host;  // CURLOPT_SSL_VERIFYHOST
  // CURLOPT_CAINFO; nullptr leaves the TLS back end's own store (Schannel: the Windows store).
  const char* ca_bundle;
  // Whether CURLOPT_CAPATH is cleared, so that no folder of authorities is trusted beside
  // ca_bundle.
  bool clear_ca_path;
  // CURLOPT_SSL_OPTIONS.
  long ssl_options;
};

// tls_options()
//
// The options of a build whose CA bundle is `ca_bundle` (settings::kCaBundle; empty: the system's
// certificate store). Both kinds verify the chain and the name. Pure; any thread.
[[nodiscard]] TlsOptions tls_options(const char* ca_bundle);

}  // namespace zab::fetch

#endif  // ZAB_FETCH_TLS_OPTIONS_H_
