/*
 * Accepts TLS connections on loopback with a self-signed certificate made at construction, and
 * closes each after the handshake without reading a request. The constructor prepares the
 * certificate, context and listener before it starts the thread, which then handles one connection
 * at a time. The thread ends when the destructor sets stop_ or the lifetime runs out.
 */
#include "tests/support/self_signed_tls_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

#include "tests/support/loopback_platform.h"

namespace zab::testing::loopback {
namespace {

constexpr auto kLifetime = std::chrono::seconds(10);
constexpr int kPollMilliseconds = 20;
constexpr char kHost[] = "127.0.0.1";

// These deleters let unique_ptr free the OpenSSL objects even when require() throws halfway
// through the setup.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtensionFree {
  void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};
struct SessionFree {
  void operator()(SSL* ssl) const { SSL_free(ssl); }
};

// OpenSSL reports failure through return values; this turns them into exceptions that name the
// failed step.
void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("TLS test server: ") + what);
}

// A certificate for kHost, valid now, signed by its own key. Its name and address match, so the
// missing trust is the only thing wrong with it.
std::unique_ptr<X509, CertificateFree> self_signed(EVP_PKEY* key) {
  std::unique_ptr<X509, CertificateFree> certificate(X509_new());
  require(certificate != nullptr, "X509_new");
  X509* cert = certificate.get();
  // The field counts from zero, so 2 means version 3, the one that allows extensions.
  require(X509_set_version(cert, 2) == 1, "X509_set_version");
  require(ASN1_INTEGER_set(X509_get_serialNumber(cert), 1) == 1, "serial number");
  // Starting a minute in the past keeps a slight clock difference from making the certificate not
  // yet valid; it ends an hour from now.
  require(X509_gmtime_adj(X509_getm_notBefore(cert), -60) != nullptr, "not before");
  require(X509_gmtime_adj(X509_getm_notAfter(cert), 3600) != nullptr, "not after");
  require(X509_set_pubkey(cert, key) == 1, "X509_set_pubkey");
  // This points into the certificate, which keeps ownership, so it is not freed here.
  X509_NAME* name = X509_get_subject_name(cert);
  require(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                     reinterpret_cast<const unsigned char*>(kHost), -1, -1, 0) == 1,
          "common name");
  // The name is copied as it stands, so this must follow the common name entry.
  require(X509_set_issuer_name(cert, name) == 1, "issuer");
  X509V3_CTX extension_context;
  X509V3_set_ctx_nodb(&extension_context);
  X509V3_set_ctx(&extension_context, cert, cert, nullptr, nullptr, 0);
  // Clients check a numeric host against an IP entry here, not against a DNS name.
  std::unique_ptr<X509_EXTENSION, ExtensionFree> address(
      X509V3_EXT_conf_nid(nullptr, &extension_context, NID_subject_alt_name, "IP:127.0.0.1"));
  // The certificate takes a copy of the extension, so address still frees its own.
  require(address != nullptr && X509_add_ext(cert, address.get(), -1) == 1, "subjectAltName");
  // Signing comes last because the signature covers all the fields set above. It returns the
  // signature's size, hence the test for more than 0.
  require(X509_sign(cert, key, EVP_sha256()) > 0, "X509_sign");
  return certificate;
}

}  // namespace

SelfSignedTlsServer::SelfSignedTlsServer() : context_(SSL_CTX_new(TLS_server_method())) {
  require(context_ != nullptr, "SSL_CTX_new");
  std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
  require(key != nullptr, "EVP_EC_gen");
  std::unique_ptr<X509, CertificateFree> certificate = self_signed(key.get());
  // The context takes its own references, so the local pointers may go out of scope. The
  // certificate goes in first, so that the key can be checked against it.
  require(SSL_CTX_use_certificate(context_.get(), certificate.get()) == 1, "certificate");
  require(SSL_CTX_use_PrivateKey(context_.get(), key.get()) == 1, "private key");

  const LoopbackSocket bound = bind_loopback(4);
  // A POSIX descriptor: this server is built for POSIX systems only.
  listener_ = static_cast<int>(bound.fd);
  port_ = bound.port;
  // Started last, since serve() uses the listener and the context at once.
  thread_ = std::thread(&SelfSignedTlsServer::serve, this);
}

SelfSignedTlsServer::~SelfSignedTlsServer() {
  stop_ = true;
  // The wait can last as long as a stalled handshake takes to time out. The listener stays open
  // until then because the thread still uses it.
  thread_.join();
  close(listener_);
}

std::string SelfSignedTlsServer::url(std::string_view path) const {
  return "https://" + std::string(kHost) + ":" + std::to_string(port_) + std::string(path);
}

void SelfSignedTlsServer::serve() {
  const auto deadline = std::chrono::steady_clock::now() + kLifetime;
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    pollfd polled{listener_, POLLIN, 0};
    // A timeout only leads back to the loop's test of stop_ and the deadline.
    if (poll(&polled, 1, kPollMilliseconds) <= 0) continue;
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    ++connections_;
    // The handshake blocks; these bound it when the client stalls.
    timeval limit{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::unique_ptr<SSL, SessionFree> session(SSL_new(context_.get()));
    // SSL_accept() succeeds only after the client has finished its side, so a client that rejects
    // the certificate raises connections_ but not handshakes_.
    if (session != nullptr && SSL_set_fd(session.get(), fd) == 1 &&
        SSL_accept(session.get()) == 1) {
      ++handshakes_;
      SSL_shutdown(session.get());
    }
    // SSL_set_fd() leaves the descriptor to the caller, so freeing the session does not close it;
    // the session goes first because it still refers to it.
    session.reset();
    close(fd);
  }
}

}  // namespace zab::testing::loopback
