#include "os/allocator.h"

// __GLIBC__ comes from the C library's own headers: one must be in before it is tested.
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace zab::os {

void keep_freed_memory() {
#if defined(__GLIBC__)
  // Fixed thresholds also stop glibc from raising them by itself as blocks are freed. They hold
  // for every arena, the worker threads' included.
  constexpr int kTrimThreshold = 256 << 20;
  constexpr int kMmapThreshold = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
#endif
}

}  // namespace zab::os
