#include "driver/run.h"
#include "os/allocator.h"

int main() {
  zab::os::keep_freed_memory();
  return zab::driver::run(zab::driver::system_environment());
}
