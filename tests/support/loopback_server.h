// A scripted HTTP server on 127.0.0.1 for tests of the real client.
//
// The server answers the n-th request it receives, on whatever connection, with the n-th scripted
// reply, sent byte for byte, and records every request head it read. It runs on its own thread,
// never blocks for long (every wait is a short poll) and stops by itself a few seconds after it
// started, so a client that misbehaves gets a closed connection instead of hanging the test.
#ifndef ZAB_TESTS_SUPPORT_LOOPBACK_SERVER_H_
#define ZAB_TESTS_SUPPORT_LOOPBACK_SERVER_H_

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace zab::fetch::loopback {

// One scripted answer: the bytes to send, then what to do with the connection.
struct Reply {
  enum class Then {
    kClose,  // close it normally, so the client reads to the end of the data
    kReset,  // abort it, so the client's next read fails
    kHold,   // send nothing more and keep it open until the client closes it
  };
  std::string bytes;
  Then then = Then::kClose;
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

// A socket bound to 127.0.0.1 at a port the system picks, listening when `backlog` is given.
// Throws std::system_error.
struct LoopbackSocket {
  int fd;
  int port;
};
LoopbackSocket bind_loopback(std::optional<int> backlog);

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
  int socket_ = -1;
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

 private:
  void serve(std::vector<Reply> replies);

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;  // guarded by mutex_
  std::thread thread_;
};

}  // namespace zab::fetch::loopback

#endif  // ZAB_TESTS_SUPPORT_LOOPBACK_SERVER_H_
