#include "graph/page_memory.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>

namespace vorlyn {

namespace detail {

void* mapPages(std::size_t bytes) {
  const std::size_t rounded = roundedToHugePages(bytes);
  // Mapped one huge page larger, then trimmed to an aligned start: a huge page can only back
  // an aligned 2 MiB range.
  void* mapped = mmap(nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<std::uintptr_t>(mapped);
  const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
  if (aligned > start) munmap(mapped, aligned - start);
  const std::uintptr_t tail = aligned + rounded;
  const std::uintptr_t end = start + rounded + kHugePage;
  if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
  void* data = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
  // Only a hint: without huge pages the memory works the same, only slower. The partial huge
  // page at the end keeps small pages, so a pool's end sentinel costs 4 KiB, not 2 MiB.
  const std::size_t whole = bytes / kHugePage * kHugePage;
  if (whole > 0) madvise(data, whole, MADV_HUGEPAGE);
#endif
  return data;
}

void unmapPages(void* data, std::size_t bytes) { munmap(data, roundedToHugePages(bytes)); }

}  // namespace detail

PageBlock::PageBlock(std::size_t bytes) {
  if (bytes < detail::kSmallBlock) {
    data_ = std::calloc(bytes, 1);
    return;
  }
  data_ = detail::mapPages(bytes);
  if (data_ != nullptr) bytes_ = bytes;
}

PageBlock& PageBlock::operator=(PageBlock&& other) noexcept {
  if (this != &other) {
    release();
    data_ = other.data_;
    bytes_ = other.bytes_;
    other.data_ = nullptr;
    other.bytes_ = 0;
  }
  return *this;
}

void PageBlock::release() {
  if (bytes_ > 0) {
    detail::unmapPages(data_, bytes_);
  } else {
    std::free(data_);
  }
  data_ = nullptr;
  bytes_ = 0;
}

}  // namespace vorlyn
