#include <errno.h>
#include <termios.h>
#include <unistd.h>

#include <iostream>

#include "os/console_pause.h"

namespace zab::os {
namespace {

void read_one_byte() {
  char byte;
  while (read(STDIN_FILENO, &byte, 1) < 0 && errno == EINTR) {
  }
}

// Puts the terminal into single-key mode for its lifetime, so it is restored on every path.
class RawTerminal {
 public:
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &saved_) != 0) return;
    struct termios raw = saved_;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
  }
  RawTerminal(const RawTerminal&) = delete;
  RawTerminal& operator=(const RawTerminal&) = delete;

 private:
  struct termios saved_ {};
  bool active_ = false;
};

}  // namespace

void pause_console() {
  std::cout << "Press any key to continue . . . " << std::flush;
  if (isatty(STDIN_FILENO)) {
    RawTerminal single_key;
    read_one_byte();
  } else {
    read_one_byte();
  }
  std::cout << std::endl;
}

}  // namespace zab::os
