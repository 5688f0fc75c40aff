#include <windows.h>
// After windows.h, whose types it uses.
#include <bcrypt.h>

#include <cstdio>
#include <string>

#include "os/random_key.h"
#include "os/run_failure.h"

namespace zab::os {

std::array<std::uint64_t, 2> random_key() {
  std::array<std::uint64_t, 2> key{};
  const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(key.data()), sizeof key,
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status < 0) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(status));
    throw RunFailure(std::string("Cannot read random bytes from the system: NTSTATUS ") + code);
  }
  return key;
}

}  // namespace zab::os
