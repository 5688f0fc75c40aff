#include <windows.h>

#include <cstddef>
#include <new>

#include "os/allocator.h"

namespace zab::os {
namespace {

// The heap that the C runtime's malloc draws from decommits free memory as blocks are freed
// (Wine's, whatever lies free past the last block in use, beyond 64 KiB; Windows', by the small
// default thresholds of a heap made without any), so every page's buffers came back as fresh
// memory, a page fault on the first touch of every 4 KiB. The program's own allocations come from
// a heap of their own instead, which keeps what it holds: Wine's never decommits a heap's first
// commit, Windows' decommits by the thresholds given here.
constexpr SIZE_T kKeptBytes = SIZE_T{32} << 20;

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

HANDLE create_kept_heap() {
  // ntdll is in every process from its start: nothing is searched for.
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  const auto create = ntdll == nullptr
                          ? nullptr
                          : reinterpret_cast<CreateHeapFunction>(
                                reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlCreateHeap")));
  if (create != nullptr) {
    HeapParameters parameters{};
    parameters.length = sizeof parameters;
    parameters.decommit_free_block_threshold = kKeptBytes;
    parameters.decommit_total_free_threshold = kKeptBytes;
    if (HANDLE heap =
            create(HEAP_GROWABLE, nullptr, kKeptBytes, kKeptBytes, nullptr, &parameters)) {
      return heap;
    }
  }
  if (HANDLE heap = HeapCreate(0, kKeptBytes, 0)) return heap;
  return GetProcessHeap();
}

// Made on first use, which comes before main() (the runtime's initialisers allocate), and never
// destroyed: blocks may be freed until the very end.
HANDLE kept_heap() {
  static const HANDLE heap = create_kept_heap();
  return heap;
}

}  // namespace

void keep_freed_memory() { (void)kept_heap(); }

}  // namespace zab::os

// Every C++ allocation of the program, the standard library's own included (it is linked in
// statically), goes to that heap. The nothrow and array forms of the standard library call
// these; the aligned forms keep to the runtime's aligned allocator, with their own deletes.
void* operator new(std::size_t size) {
  void* block = HeapAlloc(zab::os::kept_heap(), 0, size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

void* operator new[](std::size_t size) { return ::operator new(size); }

void operator delete(void* block) noexcept {
  if (block != nullptr) HeapFree(zab::os::kept_heap(), 0, block);
}

void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }
