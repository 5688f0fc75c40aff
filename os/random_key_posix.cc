#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "os/random_key.h"
#include "os/run_failure.h"

namespace zab::os {

std::array<std::uint64_t, 2> random_key() {
  std::array<std::uint64_t, 2> key{};
  if (getentropy(key.data(), sizeof key) != 0) {
    throw RunFailure(std::string("Cannot read random bytes from the system: ") +
                     std::strerror(errno));
  }
  return key;
}

}  // namespace zab::os
