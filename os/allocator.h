// How the program's memory allocator treats memory the program frees.
#ifndef ZAB_OS_ALLOCATOR_H_
#define ZAB_OS_ALLOCATOR_H_

namespace zab::os {

// keep_freed_memory()
//
// Has the allocator keep memory the program frees for its next allocations, instead of handing
// it back to the system at once. A run reads one page after another, each needing buffers of
// about the same size (the body, its decoded text, the document), and memory fresh from the
// system costs a page fault on the first touch of every 4 KiB. Peak memory stays what it was:
// only memory already in use once is kept. With glibc, blocks up to 32 MiB come from the heap
// and up to 256 MiB of free heap is kept. On Windows the program's C++ allocations come from a
// heap of its own that keeps up to 32 MiB committed (the C runtime's heap hands the free end of
// its memory back at once); this makes it before any thread starts. Call once at start-up,
// before any thread starts.
void keep_freed_memory();

}  // namespace zab::os

#endif  // ZAB_OS_ALLOCATOR_H_
