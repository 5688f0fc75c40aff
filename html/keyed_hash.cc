#include "html/keyed_hash.h"

#include "os/random_key.h"

namespace zab::html {

const HashKey& process_hash_key() {
  static const HashKey key = [] {
    const auto bits = os::random_key();
    return HashKey{bits[0], bits[1]};
  }();
  return key;
}

}  // namespace zab::html
