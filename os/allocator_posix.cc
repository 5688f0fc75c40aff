#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "os/allocator.h"

namespace zab::os {

void keep_freed_memory() {
#if defined(__GLIBC__)
  // Fixed thresholds also stop glibc from raising them by itself as blocks are freed.
  constexpr int kTrimThreshold = 256 << 20;
  constexpr int kMmapThreshold = 32 << 20;
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
#endif
}

}  // namespace zab::os
