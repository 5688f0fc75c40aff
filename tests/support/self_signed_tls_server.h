// A TLS server on 127.0.0.1 whose certificate nobody trusts: self-signed, made afresh in memory
// for 127.0.0.1, so a client that verifies certificates must refuse it for that reason alone.
#ifndef ZAB_TESTS_SUPPORT_SELF_SIGNED_TLS_SERVER_H_
#define ZAB_TESTS_SUPPORT_SELF_SIGNED_TLS_SERVER_H_

#include <openssl/ssl.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

namespace zab::testing::loopback {

class SelfSignedTlsServer {
 public:
  // Makes the key and certificate, listens on a free port and starts accepting handshakes on its
  // own thread, which stops by itself after a few seconds. Throws std::runtime_error if OpenSSL
  // or the socket cannot be set up.
  SelfSignedTlsServer();
  // Stops the thread and waits for it (at most one handshake time-out of 2 s).
  ~SelfSignedTlsServer();
  SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
  SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

  // "https://127.0.0.1:<port>" + `path`.
  std::string url(std::string_view path) const;
  // Connections accepted, and those whose handshake the client completed. Any thread.
  int connections() const { return connections_.load(); }
  int handshakes() const { return handshakes_.load(); }

 private:
  struct ContextFree {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
  };

  void serve();

  std::unique_ptr<SSL_CTX, ContextFree> context_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> handshakes_{0};
  std::thread thread_;
};

}  // namespace zab::testing::loopback

#endif  // ZAB_TESTS_SUPPORT_SELF_SIGNED_TLS_SERVER_H_
