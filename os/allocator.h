// How the program's memory allocator treats memory the program frees.
#ifndef ZAB_OS_ALLOCATOR_H_
#define ZAB_OS_ALLOCATOR_H_

namespace zab::os {

// keep_freed_memory()
//
// Has the allocator keep memory the program frees for its next allocations, instead of handing
// it back to the system at once. A run reads one page after another, each needing buffers of
// about the same size (the body, its decoded text, the document), and memory fresh from the
// system costs a page fault on the first touch of every 4 KiB. Only memory already in use once is
// kept, and no more than the limits below: nothing is committed ahead of use. With glibc, blocks
// up to 32 MiB come from the heap and up to 256 MiB of free heap is kept. On Windows the
// program's C++ allocations come from a heap of its own, which starts at a few pages and grows
// with use; freed blocks of 64 KiB and more, those of a mapping of their own included, are kept
// by the program, up to 32 MiB in all, the oldest handed back first, and each is reused for a
// block of between half its size and its size. Smaller blocks are the heap's: Windows keeps up to
// 4 MiB of them free before it decommits, Wine hands their pages back as they fall free. Kept
// blocks are handed back before an allocation fails. operator new calls the new-handler, as the
// standard asks, until the allocation succeeds or no handler is left, then throws
// std::bad_alloc. The heap is made on the first allocation, before any thread starts. Call once
// at start-up, before any thread starts.
void keep_freed_memory();

}  // namespace zab::os

#endif  // ZAB_OS_ALLOCATOR_H_
