#include "os/allocator.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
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

constexpr std::size_t kPage = 4096;
constexpr std::size_t kMib = std::size_t{1} << 20;

// Whether every page that a freed block of `size` bytes at `address` held is still committed, so
// that the next block there needs no fresh memory.
bool still_committed(std::uintptr_t address, std::size_t size) {
  for (std::size_t offset = 0; offset < size; offset += kPage) {
    MEMORY_BASIC_INFORMATION region{};
    const auto* page = reinterpret_cast<const void*>(address + offset);
    if (VirtualQuery(page, &region, sizeof region) == 0 || region.State != MEM_COMMIT) return false;
  }
  return true;
}

// The process's commit charge for its private memory, region by region. Wine's own figure
// (GetProcessMemoryInfo's PrivateUsage) counts resident pages instead, which a commit never
// touched does not raise.
std::size_t private_commit() {
  std::size_t committed = 0;
  const char* address = nullptr;
  MEMORY_BASIC_INFORMATION region{};
  while (VirtualQuery(address, &region, sizeof region) == sizeof region) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) committed += region.RegionSize;
    address = static_cast<const char*>(region.BaseAddress) + region.RegionSize;
  }
  return committed;
}

// What is committed of the reservation that holds `block`: for a heap's block, its segment.
std::size_t committed_around(const void* block) {
  MEMORY_BASIC_INFORMATION region{};
  if (VirtualQuery(block, &region, sizeof region) == 0) return 0;
  const void* base = region.AllocationBase;
  std::size_t committed = 0;
  const char* address = static_cast<const char*>(base);
  while (VirtualQuery(address, &region, sizeof region) == sizeof region &&
         region.AllocationBase == base) {
    if (region.State == MEM_COMMIT) committed += region.RegionSize;
    address += region.RegionSize;
  }
  return committed;
}

// Blocks of a page's size, up to the largest page a run meets, and beyond it blocks of the sizes
// that Windows' and Wine's heaps give a mapping of their own; each allocated, written and freed
// by the program's own operator new and delete.
void expect_blocks_kept() {
  for (const std::size_t size :
       {std::size_t{128} << 10, std::size_t{400} << 10, 2 * kMib, 8 * kMib}) {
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

TEST(KeepFreedMemory, CommitGrowsWithUseFromAFewPages) {
  keep_freed_memory();
  auto* small = new char[16];
  EXPECT_LT(committed_around(small), kMib) << "the heap committed its memory up front";
  delete[] small;

  constexpr std::size_t kBlocks = 4096;
  constexpr std::size_t kBlockBytes = 4096;
  auto** blocks = new char*[kBlocks];
  const std::size_t before = private_commit();
  for (std::size_t i = 0; i < kBlocks; ++i) {
    blocks[i] = new char[kBlockBytes];
    std::memset(blocks[i], 1, kBlockBytes);
  }
  const std::size_t used = private_commit();
  for (std::size_t i = 0; i < kBlocks; ++i) delete[] blocks[i];
  delete[] blocks;
  EXPECT_GE(used, before + kBlocks * kBlockBytes * 3 / 4)
      << "16 MiB of blocks in use raised the commit by " << (used - before) / 1024 << " KiB only";
}

// Freed and allocated again, a block of each size, written each time, takes no fresh commit.
TEST(KeepFreedMemory, ABlockFreedAndAllocatedAgainTakesNoNewCommit) {
  keep_freed_memory();
  for (const std::size_t size :
       {std::size_t{100} << 10, std::size_t{400} << 10, 2 * kMib, 8 * kMib, 20 * kMib}) {
    char* block = new char[size];
    std::memset(block, 1, size);
    delete[] block;
    const std::size_t freed = private_commit();
    block = new char[size];
    std::memset(block, 2, size);
    const std::size_t again = private_commit();
    delete[] block;
    EXPECT_LE(again, freed + 64 * 1024)
        << "a block of " << (size >> 10) << " KiB allocated again raised the commit by "
        << (again - freed) / 1024 << " KiB";
  }
}

// Five blocks of 8 MiB freed one after another, then one of 40 MiB: the kept blocks stay within
// 32 MiB, the oldest handed back first, and a block larger than that goes back itself.
TEST(KeepFreedMemory, KeepsAtMost32MibTheOldestHandedBackFirst) {
  keep_freed_memory();
  std::uintptr_t freed[5];
  for (std::uintptr_t& address : freed) {
    char* block = new char[8 * kMib];
    std::memset(block, 1, 8 * kMib);
    address = reinterpret_cast<std::uintptr_t>(block);
  }
  for (const std::uintptr_t address : freed) delete[] reinterpret_cast<char*>(address);
  EXPECT_FALSE(still_committed(freed[0], 8 * kMib)) << "the oldest block was kept past 32 MiB";
  EXPECT_TRUE(still_committed(freed[4], 8 * kMib)) << "the newest block went back";

  char* huge = new char[40 * kMib];
  std::memset(huge, 1, 40 * kMib);
  const auto address = reinterpret_cast<std::uintptr_t>(huge);
  delete[] huge;
  EXPECT_FALSE(still_committed(address, 40 * kMib)) << "a block of 40 MiB was kept";
  EXPECT_TRUE(still_committed(freed[4], 8 * kMib)) << "a block too large to keep evicted another";
}

int handler_calls = 0;

// Lets the allocation try once more, then gives up.
void count_then_give_up() {
  if (++handler_calls == 2) std::set_new_handler(nullptr);
}

// More than any address space has, so that every try fails at once.
constexpr std::size_t kImpossible = std::size_t{1} << 62;

TEST(OperatorNew, CallsTheNewHandlerUntilItIsGoneThenFails) {
  struct Case {
    const char* form;
    bool (*fails)();
  };
  const Case cases[] = {
      {"new",
       [] {
         try {
           static_cast<void>(::operator new(kImpossible));
         } catch (const std::bad_alloc&) {
           return true;
         }
         return false;
       }},
      {"new[]",
       [] {
         try {
           static_cast<void>(::operator new[](kImpossible));
         } catch (const std::bad_alloc&) {
           return true;
         }
         return false;
       }},
      {"nothrow new", [] { return ::operator new(kImpossible, std::nothrow) == nullptr; }},
      {"nothrow new[]", [] { return ::operator new[](kImpossible, std::nothrow) == nullptr; }},
  };
  for (const Case& c : cases) {
    handler_calls = 0;
    std::set_new_handler(count_then_give_up);
    EXPECT_TRUE(c.fails()) << c.form;
    EXPECT_EQ(handler_calls, 2) << c.form;
    std::set_new_handler(nullptr);
  }
}

TEST(OperatorNew, HandsKeptBlocksBackBeforeItFails) {
  keep_freed_memory();
  const std::size_t size = 8 * kMib;
  char* block = new char[size];
  std::memset(block, 1, size);
  const auto address = reinterpret_cast<std::uintptr_t>(block);
  delete[] block;
  ASSERT_TRUE(still_committed(address, size));
  EXPECT_THROW(static_cast<void>(::operator new(kImpossible)), std::bad_alloc);
  EXPECT_FALSE(still_committed(address, size)) << "a kept block stayed while memory ran out";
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
