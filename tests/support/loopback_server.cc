#include "tests/support/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace zab::fetch::loopback {
namespace {

// Long enough for any test's transfers, short enough that a stuck one fails the test quickly.
constexpr auto kLifetime = std::chrono::seconds(10);
constexpr int kPollMilliseconds = 20;

[[noreturn]] void throw_errno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// One accepted connection and the request bytes not yet answered.
class Connection {
 public:
  explicit Connection(int fd) : fd_(fd) {
    // A client that stops reading must not keep a large reply blocked for ever.
    timeval limit{2, 0};
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  Connection(Connection&& other) noexcept
      : fd_(std::exchange(other.fd_, -1)), input_(std::move(other.input_)), held_(other.held_) {}
  Connection& operator=(Connection&& other) noexcept {
    if (this != &other) {
      close_normally();
      fd_ = std::exchange(other.fd_, -1);
      input_ = std::move(other.input_);
      held_ = other.held_;
    }
    return *this;
  }
  ~Connection() { close_normally(); }

  int fd() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  bool held() const { return held_; }
  std::string& input() { return input_; }

  void send_all(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t sent = send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return;  // the client is gone; it sees whatever arrived
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
  }

  void finish(Reply::Then then) {
    switch (then) {
      case Reply::Then::kClose:
        close_normally();
        return;
      case Reply::Then::kReset: {
        // Closing with a zero linger time aborts the connection with a reset.
        linger abort{1, 0};
        setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        close_normally();
        return;
      }
      case Reply::Then::kHold:
        held_ = true;
        return;
    }
  }

  void close_normally() {
    if (fd_ >= 0) close(std::exchange(fd_, -1));
  }

 private:
  int fd_;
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
  for (const char* name :
       {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    unsetenv(name);
  }
}

LoopbackSocket bind_loopback(std::optional<int> backlog) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw_errno("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      (backlog && listen(fd, *backlog) != 0)) {
    int error = errno;
    close(fd);
    errno = error;
    throw_errno("bind");
  }
  return {fd, ntohs(address.sin_port)};
}

BoundPort::BoundPort() {
  LoopbackSocket bound = bind_loopback(std::nullopt);
  socket_ = bound.fd;
  port_ = bound.port;
}

BoundPort::~BoundPort() { close(socket_); }

LoopbackServer::LoopbackServer() {
  LoopbackSocket bound = bind_loopback(16);
  listener_ = bound.fd;
  port_ = bound.port;
}

LoopbackServer::~LoopbackServer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  close(listener_);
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
  std::vector<Connection> open;
  std::size_t next_reply = 0;
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    std::vector<pollfd> polled{{listener_, POLLIN, 0}};
    for (const Connection& connection : open) polled.push_back({connection.fd(), POLLIN, 0});
    if (poll(polled.data(), polled.size(), kPollMilliseconds) <= 0) continue;

    for (std::size_t i = 0; i < open.size(); ++i) {
      if (polled[i + 1].revents == 0) continue;
      Connection& connection = open[i];
      char buffer[4096];
      ssize_t received = recv(connection.fd(), buffer, sizeof buffer, 0);
      if (received <= 0) {
        connection.close_normally();
        continue;
      }
      if (connection.held()) continue;  // a held connection answers nothing more
      std::string& input = connection.input();
      input.append(buffer, static_cast<std::size_t>(received));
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
        connection.finish(reply.then);
      }
    }
    std::erase_if(open, [](const Connection& connection) { return !connection.is_open(); });

    if (polled[0].revents & POLLIN) {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd >= 0) {
        open.emplace_back(fd);
        ++connections_;
      }
    }
  }
}

}  // namespace zab::fetch::loopback
