#include "driver/run.h"
#include "os/allocator.h"

namespace {

// Initialisers of the runtime load libraries before main(): the stack protector's sets up its
// canary through CryptAcquireContext, which loads the system's cryptographic provider, whose own
// imports would be searched for in the program's folder first. The earliest priority an
// initialiser may have restricts the search, or refuses to run, before any of them.
#if defined(__GNUC__)
[[gnu::constructor(101)]] void load_libraries_from_system_only_before_initialisers() {
  zab::driver::load_libraries_from_system_only_or_refuse();
}
#endif

}  // namespace

int main() {
  zab::driver::load_libraries_from_system_only_or_refuse();
  zab::os::keep_freed_memory();
  return zab::driver::run(zab::driver::system_environment());
}
