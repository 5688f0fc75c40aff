/*
 * Makes the process's hash key on first use, refusing all-zero draws until a limit turns them into
 * an exception.
 */
#include "html/internal/keyed_hash.h"

#include <string>

#include "os/random_key.h"
#include "os/run_failure.h"

namespace zab::html {

namespace internal {

HashKey draw_hash_key(const std::function<std::array<std::uint64_t, 2>()>& random_source) {
  for (int draw = 0; draw < kZeroDrawsRefused; ++draw) {
    const std::array<std::uint64_t, 2> bits = random_source();
    // One nonzero word is enough: {0, 5} passes.
    if (bits[0] != 0 || bits[1] != 0) return HashKey{bits[0], bits[1]};
  }
  throw os::RunFailure("Cannot read random bytes from the system: it gave only zeros, " +
                       std::to_string(kZeroDrawsRefused) + " times in a row");
}

}  // namespace internal

const HashKey& process_hash_key() {
  // A throw leaves this static uninitialized, so the next call draws again.
  static const HashKey key = internal::draw_hash_key(os::random_key);
  return key;
}

}  // namespace zab::html
