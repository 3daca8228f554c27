// Large zero-filled blocks mapped 2 MiB-aligned, so that the kernel may back them with huge
// pages. The suffix graph and the window arrays of the anchor search are read and written at
// random, and with 4 KiB pages nearly every such access also misses the address translation
// cache; each first touch of a 4 KiB page is a page fault of its own as well.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace vorlyn {

namespace detail {
// Blocks below this size come from the heap: the many small graphs and windows of a recursive
// search would pay more for mapping, clearing and unmapping huge pages than they gain.
inline constexpr std::size_t kHugePage = std::size_t{1} << 21;
inline constexpr std::size_t kSmallBlock = 4 * kHugePage;

// A byte count rounded up to whole huge pages.
inline std::size_t roundedToHugePages(std::size_t bytes) {
  return (bytes + kHugePage - 1) / kHugePage * kHugePage;
}

// A mapping of at least `bytes` zero bytes (bytes >= kSmallBlock), or null when the memory
// cannot be had. Pages stay unbacked until first touched.
void* mapPages(std::size_t bytes);
void unmapPages(void* data, std::size_t bytes);  // the same `bytes` as mapped
}  // namespace detail

// Zero-filled memory: mapped pages for a large block, the heap for a small one.
class PageBlock {
 public:
  PageBlock() = default;
  explicit PageBlock(std::size_t bytes);  // data() is null when the memory cannot be had
  PageBlock(PageBlock&& other) noexcept : data_(other.data_), bytes_(other.bytes_) {
    other.data_ = nullptr;
    other.bytes_ = 0;
  }
  PageBlock& operator=(PageBlock&& other) noexcept;
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;
  ~PageBlock() { release(); }

  void* data() const { return data_; }
  void release();

 private:
  void* data_ = nullptr;
  std::size_t bytes_ = 0;  // the mapped length; 0 for a heap block
};

// An allocator for vectors of window length: large arrays on mapped pages, small ones on the
// heap. Which of the two a block came from follows from its size alone.
template <class T>
struct PageAllocator {
  using value_type = T;

  PageAllocator() = default;
  template <class U>
  PageAllocator(const PageAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    const std::size_t bytes = count * sizeof(T);
    if (bytes < detail::kSmallBlock) return std::allocator<T>().allocate(count);
    void* data = detail::mapPages(bytes);
    if (data == nullptr) throw std::bad_alloc();
    return static_cast<T*>(data);
  }
  void deallocate(T* data, std::size_t count) noexcept {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < detail::kSmallBlock) {
      std::allocator<T>().deallocate(data, count);
    } else {
      detail::unmapPages(data, bytes);
    }
  }
  template <class U>
  bool operator==(const PageAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using PageVector = std::vector<T, PageAllocator<T>>;

}  // namespace vorlyn
