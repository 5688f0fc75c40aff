/*
 * Carries out the loopback socket and environment calls with Winsock and the Windows API. The
 * first bind_loopback() starts Winsock, so the other socket functions rely on a socket that came
 * from there. Errors are read from WSAGetLastError(), not errno, and sizes are cut to what an int
 * can hold.
 */
#include <winsock2.h>
// After winsock2.h, which must come before windows.h.
#include <windows.h>

#include <algorithm>
#include <string>
#include <system_error>

#include "tests/support/loopback_platform.h"

namespace zab::testing::loopback {
namespace {

// Winsock for the rest of the process, set up by the first socket a server makes: a test may
// start a server before its first fetch sets libcurl up.
class Winsock {
 public:
  Winsock() {
    WSADATA data;
    // WSAStartup() returns its error code directly; WSAGetLastError() cannot be relied on before
    // it has succeeded.
    const int error = WSAStartup(MAKEWORD(2, 2), &data);
    if (error != 0) throw std::system_error(error, std::system_category(), "WSAStartup");
  }
  ~Winsock() { WSACleanup(); }
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;
};

// The local static is constructed once even if several threads arrive together. If the constructor
// throws, the next call tries again.
void start_winsock_once() { static const Winsock winsock; }

// INVALID_SOCKET has all bits set, so as a signed SocketId it is -1, the same as kNoSocket.
SOCKET handle_of(SocketId socket) { return static_cast<SOCKET>(socket); }

// Call it directly after the failing function, before another Winsock call can replace the error.
[[noreturn]] void throw_last_error(const char* what) {
  throw std::system_error(WSAGetLastError(), std::system_category(), what);
}

// Winsock counts in int where POSIX counts in size_t.
int clamped(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, 1 << 30)); }

}  // namespace

LoopbackSocket bind_loopback(std::optional<int> backlog) {
  start_winsock_once();
  const SOCKET handle = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle == INVALID_SOCKET) throw_last_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (bind(handle, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      (backlog && listen(handle, *backlog) != 0)) {
    // Saved first, because closesocket() may replace the last error.
    const int error = WSAGetLastError();
    closesocket(handle);
    throw std::system_error(error, std::system_category(), "bind");
  }
  return {static_cast<SocketId>(handle), ntohs(address.sin_port)};
}

SocketId accept_connection(SocketId listener) {
  const SOCKET handle = accept(handle_of(listener), nullptr, nullptr);
  return handle != INVALID_SOCKET ? static_cast<SocketId>(handle) : kNoSocket;
}

void close_socket(SocketId socket) { closesocket(handle_of(socket)); }

void reset_on_close(SocketId socket) {
  // A zero linger time turns the coming closesocket() into an abort.
  linger abort{1, 0};
  setsockopt(handle_of(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort),
             sizeof abort);
}

void limit_send_time(SocketId socket, std::chrono::milliseconds limit) {
  // Windows takes this option as a count of milliseconds in a DWORD, where POSIX takes a timeval.
  const DWORD milliseconds = static_cast<DWORD>(limit.count());
  setsockopt(handle_of(socket), SOL_SOCKET, SO_SNDTIMEO,
             reinterpret_cast<const char*>(&milliseconds), sizeof milliseconds);
}

std::optional<std::size_t> send_some(SocketId socket, std::string_view bytes) {
  // A view longer than 1 GiB goes out only in part; the returned count tells the caller where to
  // go on.
  const int sent = send(handle_of(socket), bytes.data(), clamped(bytes.size()), 0);
  if (sent <= 0) return std::nullopt;
  return static_cast<std::size_t>(sent);
}

std::optional<std::size_t> receive_some(SocketId socket, char* buffer, std::size_t size) {
  const int received = recv(handle_of(socket), buffer, clamped(size), 0);
  // Zero means that the peer ended the connection, and SOCKET_ERROR is negative, so one test
  // covers both.
  if (received <= 0) return std::nullopt;
  return static_cast<std::size_t>(received);
}

std::vector<bool> readable(const std::vector<SocketId>& sockets, std::chrono::milliseconds wait) {
  std::vector<WSAPOLLFD> polled;
  for (const SocketId socket : sockets) polled.push_back({handle_of(socket), POLLRDNORM, 0});
  std::vector<bool> ready(sockets.size(), false);
  // Zero is a timeout and SOCKET_ERROR is negative; in both cases the all-false result stands.
  if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), static_cast<INT>(wait.count())) <=
      0) {
    return ready;
  }
  // Hang-ups and errors are reported without being asked for and count as readable, so that the
  // caller's next read notices them.
  for (std::size_t i = 0; i < polled.size(); ++i) ready[i] = polled[i].revents != 0;
  return ready;
}

// libcurl reads the environment through GetEnvironmentVariableA, not through the C library's copy.
void set_environment(const char* name, std::optional<std::string_view> value) {
  // The temporary string lives until the call returns, so its pointer stays valid; a null value
  // removes the variable.
  SetEnvironmentVariableA(name, value ? std::string(*value).c_str() : nullptr);
}

}  // namespace zab::testing::loopback
