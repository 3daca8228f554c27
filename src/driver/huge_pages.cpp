// The program's allocation function: blocks of 2 MiB and more start on a 2 MiB boundary and are
// backed by large pages where the kernel offers them on request (transparent huge pages in
// "madvise" mode). A genome's text, reverse complement, scan arrays and coverage mask, and the
// window graph's arrays, are such blocks, all touched fresh; in a virtual machine every 4 KiB
// page fault is dear, and on four 5.3 Mbp chromosomes a run took about 8 % less wall time this
// way. Smaller blocks are left to malloc as they are.
//
// Linked into the program and the bench programs only; the sanitizer builds keep their own
// allocation functions, which check every new against its delete.
#include <cstdlib>
#include <new>

#include <sys/mman.h>

#if !defined(__SANITIZE_ADDRESS__)

namespace {

constexpr std::size_t kLargePage = std::size_t{1} << 21;

// A block of at least one large page starts on a large-page boundary, so that all of its whole
// large pages can be backed; the slack before it is address space only, never touched.
void* allocate(std::size_t size) {
  if (size < kLargePage) return std::malloc(size);
  void* block = std::aligned_alloc(kLargePage, (size + kLargePage - 1) & ~(kLargePage - 1));
  // Only advice: where the kernel refuses it the block keeps small pages.
  if (block != nullptr) madvise(block, size & ~(kLargePage - 1), MADV_HUGEPAGE);
  return block;
}

}  // namespace

void* operator new(std::size_t size) {
  if (size == 0) size = 1;
  void* block = nullptr;
  while ((block = allocate(size)) == nullptr) {
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
  return block;
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }

#endif
