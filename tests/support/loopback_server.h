// A scripted HTTP server on 127.0.0.1 for tests of the real client, on POSIX systems and on
// Windows.
//
// The server answers the n-th request it receives, on whatever connection, with the n-th scripted
// reply, sent byte for byte, and records every request head it read; a proxy's CONNECT request is
// a request like any other, and the requests sent through the tunnel after it are the next ones.
// It runs on its own thread, never blocks for long (every wait is a short poll, every send is
// bounded in time) and stops by itself a few seconds after it started, so a client that misbehaves
// gets a closed connection instead of hanging the test.
#ifndef ZAB_TESTS_SUPPORT_LOOPBACK_SERVER_H_
#define ZAB_TESTS_SUPPORT_LOOPBACK_SERVER_H_

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/loopback_platform.h"

namespace zab::testing::loopback {

// One scripted answer: the bytes to send, then what to do with the connection.
struct Reply {
  enum class Then {
    kClose,     // close it normally, so the client reads to the end of the data
    kReset,     // abort it, so the client's next read fails
    kHold,      // send nothing more and keep it open until the client closes it
    kKeepOpen,  // keep it open and answer the next request on it with the next reply
  };
  std::string bytes;
  Then then = Then::kClose;
  // A flood after `bytes`: `flood` sent again and again until `flood_bytes` of it have gone, then
  // `flood_end`. The flood stops early when the client goes away or stops reading, or when the
  // server's life ends, and the connection is then closed whatever `then` says.
  std::string flood{};
  std::size_t flood_bytes = 0;
  std::string flood_end{};
};

// http_response()
//
// A complete HTTP/1.1 response: `status` (e.g. "404 Not Found"), the header lines `headers`
// without line ends, then Content-Length, "Connection: close" and `body`.
//
//   http_response("302 Found", {"Location: /next"}, "")
std::string http_response(std::string_view status, const std::vector<std::string>& headers,
                          std::string_view body);

// The client uses no proxy for the rest of the process, whatever the environment says. Call it
// from the test thread before any fetch, while no other thread runs.
void ignore_proxy_environment();

// The fixture of tests that fetch from the servers here: no proxy comes between.
class DirectFetchTest : public ::testing::Test {
 protected:
  void SetUp() override { ignore_proxy_environment(); }
};

// ProxyEnvironment: http and https links go through `proxy` (e.g. "http://127.0.0.1:8080")
// while it lives, as a user's environment may route them; then no proxy again. Make it on the
// test thread while no other thread runs.
class ProxyEnvironment {
 public:
  explicit ProxyEnvironment(const std::string& proxy);
  ~ProxyEnvironment();
  ProxyEnvironment(const ProxyEnvironment&) = delete;
  ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;
};

// BoundPort: a loopback port that nothing listens on while the object lives, so a connection to
// it is refused.
class BoundPort {
 public:
  BoundPort();
  ~BoundPort();
  BoundPort(const BoundPort&) = delete;
  BoundPort& operator=(const BoundPort&) = delete;

  int port() const { return port_; }

 private:
  SocketId socket_ = kNoSocket;
  int port_ = 0;
};

class LoopbackServer {
 public:
  // Listens on a free port of 127.0.0.1 at once; answers nothing until start(). Throws
  // std::system_error if the socket cannot be set up.
  LoopbackServer();
  // Stops the server thread and waits for it; every connection is closed.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // Starts serving `replies` in request order. A request beyond them has its connection closed
  // unanswered. Call at most once.
  void start(std::vector<Reply> replies);

  // "http://127.0.0.1:<port>" + `path`.
  std::string url(std::string_view path) const;
  int port() const { return port_; }

  // The heads (request line and header lines, up to the blank line) of the requests received so
  // far, in order. A request is recorded before its reply is sent. Any thread.
  std::vector<std::string> requests() const;
  // How many connections were accepted so far. Any thread.
  int connections() const { return connections_.load(); }
  // How many bytes of the replies' floods went out so far. Any thread.
  std::size_t flood_sent() const { return flood_sent_.load(); }

 private:
  void serve(std::vector<Reply> replies);

  SocketId listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::atomic<std::size_t> flood_sent_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace zab::testing::loopback

#endif  // ZAB_TESTS_SUPPORT_LOOPBACK_SERVER_H_
