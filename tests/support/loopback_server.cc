#include "tests/support/loopback_server.h"

#include <chrono>
#include <utility>

#include "fetch/proxy_variables.h"

namespace zab::testing::loopback {
namespace {

// Long enough for any test's transfers, short enough that a stuck one fails the test quickly.
constexpr auto kLifetime = std::chrono::seconds(10);
constexpr auto kPollWait = std::chrono::milliseconds(20);
// A client that stops reading must not keep a large reply blocked for ever.
constexpr auto kSendLimit = std::chrono::seconds(2);
// A flood goes out in pieces of about this size, whole copies of its unit each.
constexpr std::size_t kFloodPiece = 64 << 10;

// One accepted connection and the request bytes not yet answered.
class Connection {
 public:
  explicit Connection(SocketId socket) : socket_(socket) { limit_send_time(socket_, kSendLimit); }
  Connection(Connection&& other) noexcept
      : socket_(std::exchange(other.socket_, kNoSocket)),
        input_(std::move(other.input_)),
        held_(other.held_) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      close_normally();
      socket_ = std::exchange(other.socket_, kNoSocket);
      input_ = std::move(other.input_);
      held_ = other.held_;
    }
    return *this;
  }
  ~Connection() { close_normally(); }

  SocketId socket() const { return socket_; }
  bool is_open() const { return socket_ != kNoSocket; }
  bool held() const { return held_; }
  std::string& input() { return input_; }

  // Whether all of `bytes` went; when not, the client is gone and sees whatever arrived.
  bool send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      const std::optional<std::size_t> sent = send_some(socket_, bytes);
      if (!sent) return false;
      bytes.remove_prefix(*sent);
    }
    return true;
  }

  void finish(Reply::Then then) {
    switch (then) {
      case Reply::Then::kClose:
        close_normally();
        return;
      case Reply::Then::kReset:
        reset_on_close(socket_);
        close_normally();
        return;
      case Reply::Then::kHold:
        held_ = true;
        return;
      case Reply::Then::kKeepOpen:
        return;
    }
  }

  void close_normally() {
    if (socket_ != kNoSocket) close_socket(std::exchange(socket_, kNoSocket));
  }

 private:
  SocketId socket_;
  std::string input_;
  bool held_ = false;
};

}  // namespace

std::string http_response(std::string_view status, const std::vector<std::string>& headers,
                          std::string_view body) {
  std::string response = "HTTP/1.1 ";
  response.append(status).append("\r\n");
  for (const std::string& header : headers) response.append(header).append("\r\n");
  response.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n");
  response.append("Connection: close\r\n\r\n").append(body);
  return response;
}

void ignore_proxy_environment() {
  for (const char* name : fetch::kProxyVariables) set_environment(name, std::nullopt);
}

ProxyEnvironment::ProxyEnvironment(const std::string& proxy) {
  set_environment("http_proxy", proxy);
  set_environment("https_proxy", proxy);
}

ProxyEnvironment::~ProxyEnvironment() { ignore_proxy_environment(); }

BoundPort::BoundPort() {
  LoopbackSocket bound = bind_loopback(std::nullopt);
  socket_ = bound.fd;
  port_ = bound.port;
}

BoundPort::~BoundPort() { close_socket(socket_); }

LoopbackServer::LoopbackServer() {
  LoopbackSocket bound = bind_loopback(16);
  listener_ = bound.fd;
  port_ = bound.port;
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  close_socket(listener_);
}

void LoopbackServer::start(std::vector<Reply> replies) {
  thread_ = std::thread(&LoopbackServer::serve, this, std::move(replies));
}

std::string LoopbackServer::url(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<std::string> LoopbackServer::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void LoopbackServer::serve(std::vector<Reply> replies) {
  const auto deadline = std::chrono::steady_clock::now() + kLifetime;
  const auto running = [&] { return !stop_ && std::chrono::steady_clock::now() < deadline; };
  // Whether the whole flood of `reply` went out while the server ran.
  const auto flood = [&](Connection& connection, const Reply& reply) {
    if (reply.flood.empty()) return true;
    std::string piece;
    while (piece.size() < kFloodPiece) piece += reply.flood;
    for (std::size_t sent = 0; sent < reply.flood_bytes; sent += piece.size()) {
      if (!running() || !connection.send_all(piece)) return false;
      flood_sent_ += piece.size();
    }
    return connection.send_all(reply.flood_end);
  };
  std::vector<Connection> open;
  std::size_t next_reply = 0;
  while (running()) {
    std::vector<SocketId> sockets{listener_};
    for (const Connection& connection : open) sockets.push_back(connection.socket());
    const std::vector<bool> ready = readable(sockets, kPollWait);

    for (std::size_t i = 0; i < open.size(); ++i) {
      if (!ready[i + 1]) continue;
      Connection& connection = open[i];
      char buffer[4096];
      const std::optional<std::size_t> received =
          receive_some(connection.socket(), buffer, sizeof buffer);
      if (!received) {
        connection.close_normally();
        continue;
      }
      if (connection.held()) continue;  // a held connection answers nothing more
      std::string& input = connection.input();
      input.append(buffer, *received);
      for (std::size_t end; connection.is_open() && !connection.held() &&
                            (end = input.find("\r\n\r\n")) != std::string::npos;) {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          requests_.push_back(input.substr(0, end + 2));
        }
        input.erase(0, end + 4);
        if (next_reply == replies.size()) {
          connection.close_normally();
          break;
        }
        const Reply& reply = replies[next_reply++];
        connection.send_all(reply.bytes);
        if (flood(connection, reply)) {
          connection.finish(reply.then);
        } else {
          connection.close_normally();
        }
      }
    }
    std::erase_if(open, [](const Connection& connection) { return !connection.is_open(); });

    if (ready[0]) {
      const SocketId socket = accept_connection(listener_);
      if (socket != kNoSocket) {
        open.emplace_back(socket);
        ++connections_;
      }
    }
  }
}

}  // namespace zab::testing::loopback
