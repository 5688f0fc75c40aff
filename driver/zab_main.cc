#include "driver/run.h"
#include "os/allocator.h"
#include "os/library_search.h"

int main() {
  zab::os::load_libraries_from_system_only();
  zab::os::keep_freed_memory();
  return zab::driver::run(zab::driver::system_environment());
}
