/*
 * Carries out the loopback socket and environment calls with POSIX system calls. Callers hold a
 * descriptor as a SocketId, which the functions here narrow back to int. Failing to set up a
 * socket throws; later failures come back as kNoSocket, as nothing or as "not ready".
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

#include "tests/support/loopback_platform.h"

namespace zab::testing::loopback {
namespace {

int fd_of(SocketId socket) { return static_cast<int>(socket); }

}  // namespace

LoopbackSocket bind_loopback(std::optional<int> backlog) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "socket");
  // The zeroed port asks the system to pick a free one; getsockname() then reads the choice back
  // into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      (backlog && listen(fd, *backlog) != 0)) {
    // Saved first, because close() may overwrite errno.
    const int error = errno;
    close(fd);
    throw std::system_error(error, std::generic_category(), "bind");
  }
  return {fd, ntohs(address.sin_port)};
}

SocketId accept_connection(SocketId listener) {
  const int fd = accept(fd_of(listener), nullptr, nullptr);
  return fd >= 0 ? fd : kNoSocket;
}

void close_socket(SocketId socket) { close(fd_of(socket)); }

void reset_on_close(SocketId socket) {
  // Lingering switched on with a time of zero makes close() drop unsent data and send a reset.
  linger abort{1, 0};
  setsockopt(fd_of(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

void limit_send_time(SocketId socket, std::chrono::milliseconds limit) {
  const auto count = limit.count();
  // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
  timeval time{static_cast<time_t>(count / 1000), static_cast<suseconds_t>(count % 1000 * 1000)};
  setsockopt(fd_of(socket), SOL_SOCKET, SO_SNDTIMEO, &time, sizeof time);
}

std::optional<std::size_t> send_some(SocketId socket, std::string_view bytes) {
  // MSG_NOSIGNAL: a client that went away gives an error here, not a SIGPIPE.
  const ssize_t sent = send(fd_of(socket), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  if (sent <= 0) return std::nullopt;
  return static_cast<std::size_t>(sent);
}

std::optional<std::size_t> receive_some(SocketId socket, char* buffer, std::size_t size) {
  const ssize_t received = recv(fd_of(socket), buffer, size, 0);
  // Zero is the peer's orderly end and -1 an error; callers treat both as the end.
  if (received <= 0) return std::nullopt;
  return static_cast<std::size_t>(received);
}

std::vector<bool> readable(const std::vector<SocketId>& sockets, std::chrono::milliseconds wait) {
  std::vector<pollfd> polled;
  for (const SocketId socket : sockets) polled.push_back({fd_of(socket), POLLIN, 0});
  std::vector<bool> ready(sockets.size(), false);
  // Zero is a timeout and -1 a failure; either way no socket is reported ready.
  if (poll(polled.data(), polled.size(), static_cast<int>(wait.count())) <= 0) return ready;
  // Any event counts, since poll() also reports hang-ups and errors unasked, and the next read
  // then finds the end.
  for (std::size_t i = 0; i < polled.size(); ++i) ready[i] = polled[i].revents != 0;
  return ready;
}

void set_environment(const char* name, std::optional<std::string_view> value) {
  if (value) {
    // The view need not end in a null character, so a string copy supplies one; the 1 replaces an
    // existing value.
    setenv(name, std::string(*value).c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace zab::testing::loopback
