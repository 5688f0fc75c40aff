// A secret key for hash tables whose keys a web page chooses.
#ifndef ZAB_OS_RANDOM_KEY_H_
#define ZAB_OS_RANDOM_KEY_H_

#include <array>
#include <cstdint>

namespace zab::os {

// random_key()
//
// 128 bits from the system's random source (getentropy() on POSIX systems, BCryptGenRandom() on
// Windows), fresh on every call. Throws RunFailure, saying why, when the system gives none. Any
// thread.
[[nodiscard]] std::array<std::uint64_t, 2> random_key();

}  // namespace zab::os

#endif  // ZAB_OS_RANDOM_KEY_H_
