#include <windows.h>

#include <cstddef>
#include <cstring>
#include <new>

#include "os/allocator.h"

namespace zab::os {
namespace {

// The heap that the C runtime's malloc draws from decommits free memory as blocks are freed
// (Wine's, whatever lies free past the last block in use, beyond 64 KiB; Windows', by the small
// default thresholds of a heap made without any), and both heaps give a block of about 1 MiB and
// more a mapping of its own, handed back on free: so every page's buffers came back as fresh
// memory, a page fault on the first touch of every 4 KiB. The program's own allocations come from
// a heap of their own instead, which starts small and grows with use, and freed blocks of
// kKeptBlockBytes and more are not handed back to it at once but kept here for the next
// allocations of about their size, up to kKeptBytes in all: those buffers are the ones that come
// and go with every page, and kept here they are reused alike under either heap, whatever it does
// with its free memory.
constexpr SIZE_T kKeptBytes = SIZE_T{32} << 20;
constexpr SIZE_T kKeptBlockBytes = SIZE_T{64} << 10;
constexpr std::size_t kKeptSlots = kKeptBytes / kKeptBlockBytes;
// What the heap itself may hold free before Windows decommits: its small blocks only, since the
// large ones are kept above. Wine ignores these thresholds.
constexpr SIZE_T kHeapFreeBytes = SIZE_T{4} << 20;

// ntdll's RTL_HEAP_PARAMETERS, as RtlCreateHeap takes them.
struct HeapParameters {
  ULONG length;
  SIZE_T segment_reserve;
  SIZE_T segment_commit;
  SIZE_T decommit_free_block_threshold;
  SIZE_T decommit_total_free_threshold;
  SIZE_T maximum_allocation_size;
  SIZE_T virtual_memory_threshold;
  SIZE_T initial_commit;
  SIZE_T initial_reserve;
  void* commit_routine;
  SIZE_T reserved[2];
};
using CreateHeapFunction = PVOID(NTAPI*)(ULONG, PVOID, SIZE_T, SIZE_T, PVOID, HeapParameters*);

// Zero for the reserve and the commit: the heap's own defaults, a few pages, growing as needed.
HANDLE create_heap() {
  // ntdll is in every process from its start: nothing is searched for.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto create = ntdll == nullptr
                          ? nullptr
                          : reinterpret_cast<CreateHeapFunction>(
                                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlCreateHeap")));
  if (create != nullptr) {
    HeapParameters parameters{};
    parameters.length = sizeof parameters;
    parameters.decommit_free_block_threshold = kHeapFreeBytes;
    parameters.decommit_total_free_threshold = kHeapFreeBytes;
    if (HANDLE heap = create(HEAP_GROWABLE, nullptr, 0, 0, nullptr, &parameters)) return heap;
  }
  if (HANDLE heap = HeapCreate(0, 0, 0)) return heap;
  return GetProcessHeap();
}

// Made on first use, which comes before main() (the runtime's initialisers allocate), and never
// destroyed: blocks may be freed until the very end.
HANDLE heap() {
  static const HANDLE handle = create_heap();
  return handle;
}

struct KeptBlock {
  void* address;
  SIZE_T size;
};

// The freed large blocks, oldest first, still allocated in the heap. A fixed table, since it
// cannot allocate; a slim lock, since it serves every thread and must work before main().
class KeptBlocks {
 public:
  // A kept block of at least `size` bytes and at most twice that, the smallest there is, taken
  // out of the table; null when none fits.
  void* take(SIZE_T size) {
    AcquireSRWLockExclusive(&lock_);
    std::size_t best = count_;
    for (std::size_t i = 0; i < count_; ++i) {
      const SIZE_T kept = blocks_[i].size;
      if (kept >= size && kept / 2 <= size && (best == count_ || kept < blocks_[best].size)) {
        best = i;
      }
    }
    void* block = nullptr;
    if (best < count_) {
      block = blocks_[best].address;
      remove(best);
    }
    ReleaseSRWLockExclusive(&lock_);
    return block;
  }

  // Keeps `block`, of `size` bytes, handing the oldest blocks back to the heap as far as needed
  // to stay within kKeptBytes; a block larger than that goes back itself.
  void keep(void* block, SIZE_T size) {
    if (size > kKeptBytes) {
      HeapFree(heap(), 0, block);
      return;
    }
    AcquireSRWLockExclusive(&lock_);
    while (count_ > 0 && (count_ == kKeptSlots || bytes_ + size > kKeptBytes)) {
      HeapFree(heap(), 0, blocks_[0].address);
      remove(0);
    }
    blocks_[count_++] = {block, size};
    bytes_ += size;
    ReleaseSRWLockExclusive(&lock_);
  }

  // Hands every kept block back, when the heap has no room for a new one. Whether there were any.
  bool release_all() {
    AcquireSRWLockExclusive(&lock_);
    const bool any = count_ > 0;
    while (count_ > 0) {
      HeapFree(heap(), 0, blocks_[count_ - 1].address);
      remove(count_ - 1);
    }
    ReleaseSRWLockExclusive(&lock_);
    return any;
  }

 private:
  void remove(std::size_t i) {
    bytes_ -= blocks_[i].size;
    std::memmove(&blocks_[i], &blocks_[i + 1], (count_ - i - 1) * sizeof blocks_[0]);
    --count_;
  }

  SRWLOCK lock_ = SRWLOCK_INIT;
  std::size_t count_ = 0;
  SIZE_T bytes_ = 0;
  KeptBlock blocks_[kKeptSlots]{};
};

// Constant-initialised, so ready for the first allocation, whichever initialiser makes it.
constinit KeptBlocks kept_blocks;

void* try_allocate(SIZE_T size) {
  if (size >= kKeptBlockBytes) {
    if (void* block = kept_blocks.take(size)) return block;
  }
  if (void* block = HeapAlloc(heap(), 0, size)) return block;
  if (kept_blocks.release_all()) return HeapAlloc(heap(), 0, size);
  return nullptr;
}

void* allocate(std::size_t size) {
  if (size == 0) size = 1;
  for (;;) {
    if (void* block = try_allocate(size)) return block;
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void release(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size < kKeptBlockBytes) {
    HeapFree(heap(), 0, block);
    return;
  }
  const SIZE_T usable = HeapSize(heap(), 0, block);
  if (usable == static_cast<SIZE_T>(-1)) return;
  kept_blocks.keep(block, usable);
}

void release(void* block) noexcept {
  if (block == nullptr) return;
  const SIZE_T usable = HeapSize(heap(), 0, block);
  if (usable == static_cast<SIZE_T>(-1) || usable < kKeptBlockBytes) {
    HeapFree(heap(), 0, block);
    return;
  }
  kept_blocks.keep(block, usable);
}

}  // namespace

void keep_freed_memory() { (void)heap(); }

}  // namespace zab::os

// Every C++ allocation of the program, the standard library's own included (it is linked in
// statically), goes to that heap. The standard library's nothrow forms call these, so they call
// the new-handler too; the aligned forms keep to the runtime's aligned allocator, with their own
// deletes and their own loop over the new-handler.
void* operator new(std::size_t size) { return zab::os::allocate(size); }
void* operator new[](std::size_t size) { return zab::os::allocate(size); }
void operator delete(void* block) noexcept { zab::os::release(block); }
void operator delete[](void* block) noexcept { zab::os::release(block); }
void operator delete(void* block, std::size_t size) noexcept { zab::os::release(block, size); }
void operator delete[](void* block, std::size_t size) noexcept { zab::os::release(block, size); }
