#include "os/allocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#endif

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZAB_MALLOC_REPLACED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || \
    __has_feature(memory_sanitizer)
#define ZAB_MALLOC_REPLACED 1
#endif
#endif

// <cstdlib> has defined __GLIBC__ by now, on glibc.
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 33) && !defined(ZAB_MALLOC_REPLACED)
#define ZAB_GLIBC_MALLOC 1
#include <malloc.h>
#endif

namespace zab::os {
namespace {

#if defined(ZAB_GLIBC_MALLOC)

struct HeapState {
  std::size_t mapped_blocks = 0;
  std::size_t heap_bytes = 0;
};

HeapState heap_state() {
  const struct mallinfo2 info = mallinfo2();
  return {info.hblks, info.arena};
}

// The heap around one block: allocated, written, freed, and allocated once more.
struct BlockTrace {
  HeapState before;
  HeapState allocated;
  HeapState freed;
  HeapState allocated_again;
};

BlockTrace trace_block(std::size_t size) {
  BlockTrace trace;
  trace.before = heap_state();
  // Volatile, so that the compiler cannot drop an allocation it sees freed unread.
  void* volatile block = std::malloc(size);
  std::memset(block, 1, size);
  trace.allocated = heap_state();
  std::free(block);
  trace.freed = heap_state();
  block = std::malloc(size);
  trace.allocated_again = heap_state();
  std::free(block);
  return trace;
}

void expect_kept_in_heap(const BlockTrace& trace, std::size_t size) {
  EXPECT_EQ(trace.allocated.mapped_blocks, trace.before.mapped_blocks)
      << "the block got a mapping of its own";
  EXPECT_GE(trace.allocated.heap_bytes, trace.before.heap_bytes + size);
  EXPECT_EQ(trace.freed.heap_bytes, trace.allocated.heap_bytes)
      << "the freed block went back to the system";
  EXPECT_EQ(trace.allocated_again.mapped_blocks, trace.before.mapped_blocks);
  EXPECT_EQ(trace.allocated_again.heap_bytes, trace.freed.heap_bytes)
      << "the block allocated again did not reuse the freed memory";
}

// The second case's block is the larger: a block mapped and unmapped in the first would have
// raised glibc's own threshold above it and hidden a setting not in effect.
constexpr std::size_t kMainThreadBlock = 4 << 20;
constexpr std::size_t kWorkerThreadBlock = 6 << 20;

TEST(KeepFreedMemory, BlockOfAFewMibIsReusedFromTheMainThreadsHeap) {
  keep_freed_memory();
  expect_kept_in_heap(trace_block(kMainThreadBlock), kMainThreadBlock);
}

TEST(KeepFreedMemory, BlockOfAFewMibIsReusedFromASecondThreadsArena) {
  keep_freed_memory();
  BlockTrace trace;
  std::thread worker([&trace] { trace = trace_block(kWorkerThreadBlock); });
  worker.join();
  expect_kept_in_heap(trace, kWorkerThreadBlock);
}

#elif defined(_WIN32)

// Whether every page that a freed block of `size` bytes at `address` held is still committed, so
// that the next block there needs no fresh memory.
bool still_committed(std::uintptr_t address, std::size_t size) {
  constexpr std::size_t kPage = 4096;
  for (std::size_t offset = 0; offset < size; offset += kPage) {
    MEMORY_BASIC_INFORMATION region{};
    const auto* page = reinterpret_cast<const void*>(address + offset);
    if (VirtualQuery(page, &region, sizeof region) == 0 || region.State != MEM_COMMIT) return false;
  }
  return true;
}

// Blocks of a page's size, up to the largest page a run meets (under the size that Windows'
// heap gives a mapping of its own); each allocated, written and freed by the program's own
// operator new and delete.
void expect_blocks_kept() {
  for (const std::size_t size : {std::size_t{128} << 10, std::size_t{400} << 10}) {
    char* block = new char[size];
    std::memset(block, 1, size);
    const auto address = reinterpret_cast<std::uintptr_t>(block);
    delete[] block;
    EXPECT_TRUE(still_committed(address, size))
        << "a freed block of " << (size >> 10) << " KiB went back to the system";
  }
}

TEST(KeepFreedMemory, BlocksOfAPagesSizeStayCommittedOnTheMainThread) {
  keep_freed_memory();
  expect_blocks_kept();
}

TEST(KeepFreedMemory, BlocksOfAPagesSizeStayCommittedOnASecondThread) {
  keep_freed_memory();
  std::thread worker(expect_blocks_kept);
  worker.join();
}

#else

TEST(KeepFreedMemory, BlockOfAFewMibIsReusedFromTheHeap) {
  keep_freed_memory();
  GTEST_SKIP() << "glibc's malloc (2.33 or later, not replaced by a sanitizer) is what this "
                  "measures";
}

#endif

}  // namespace
}  // namespace zab::os
