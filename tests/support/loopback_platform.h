// What the loopback servers and the tests that use them need of the system: a few socket calls and
// the process's environment, on POSIX systems (loopback_platform_posix.cc) and on Windows
// (loopback_platform_windows.cc), so that the servers themselves are one code for both.
#ifndef ZAB_TESTS_SUPPORT_LOOPBACK_PLATFORM_H_
#define ZAB_TESTS_SUPPORT_LOOPBACK_PLATFORM_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zab::testing::loopback {

// A socket: a file descriptor on POSIX systems, a SOCKET on Windows; either fits, and the
// invalid one of each is kNoSocket.
using SocketId = std::intptr_t;
inline constexpr SocketId kNoSocket = -1;

// A socket bound to 127.0.0.1 at a port the system picks, listening when `backlog` is given.
// Throws std::system_error.
struct LoopbackSocket {
  SocketId fd;
  int port;
};
LoopbackSocket bind_loopback(std::optional<int> backlog);

// The connection waiting on `listener`, or kNoSocket.
SocketId accept_connection(SocketId listener);

void close_socket(SocketId socket);

// Makes the socket's close abort the connection with a reset instead of ending it normally.
void reset_on_close(SocketId socket);

// Bounds how long one send may block, so a client that stops reading cannot hold a server.
void limit_send_time(SocketId socket, std::chrono::milliseconds limit);

// Sends what it can of `bytes`: how many went, or nothing once the peer is gone or the send
// limit passed.
std::optional<std::size_t> send_some(SocketId socket, std::string_view bytes);

// Receives up to `size` bytes into `buffer`: how many came, or nothing at the end of the
// connection or on an error.
std::optional<std::size_t> receive_some(SocketId socket, char* buffer, std::size_t size);

// For each of `sockets`, whether it has something to read (a connection, bytes, its end), after
// waiting up to `wait` for the first.
std::vector<bool> readable(const std::vector<SocketId>& sockets, std::chrono::milliseconds wait);

// Sets the process's environment variable `name` to `value`, or removes it when `value` is
// nothing, where libcurl reads it. Call while no other thread runs.
void set_environment(const char* name, std::optional<std::string_view> value);

}  // namespace zab::testing::loopback

#endif  // ZAB_TESTS_SUPPORT_LOOPBACK_PLATFORM_H_
