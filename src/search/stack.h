// Stack: the small growable stack the expression evaluator works on (bytes for the operators,
// single-precision numbers for the values). It starts with room for 80 entries and grows by 5
// at a time, which is plenty for the short expressions of the settings.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "base/fatal.h"

namespace vorlyn {

template <typename T>
class Stack {
 public:
  static constexpr std::int32_t kInitialCapacity = 80;
  static constexpr std::int32_t kGrowth = 5;

  explicit Stack(std::int32_t initialCapacity = kInitialCapacity)
      : arr(std::make_unique<T[]>(static_cast<std::size_t>(initialCapacity))),
        capacity_(initialCapacity) {}

  void push(T value) {
    if (count_ == capacity_) {
      auto narr = std::make_unique<T[]>(static_cast<std::size_t>(capacity_ + kGrowth));
      std::copy(arr.get(), arr.get() + count_, narr.get());
      arr = std::move(narr);
      capacity_ += kGrowth;
    }
    arr[static_cast<std::size_t>(count_)] = value;
    ++count_;
  }

  // Callers test size() first: an empty stack here is a fault of the caller, not of the input.
  T top() const {
    if (count_ == 0) failInternal("top of an empty stack");
    return arr[static_cast<std::size_t>(count_ - 1)];
  }

  T pop() {
    T value = top();
    --count_;
    return value;
  }

  bool empty() const { return count_ == 0; }
  std::int32_t size() const { return count_; }
  std::int32_t capacity() const { return capacity_; }

 private:
  std::unique_ptr<T[]> arr;  // the entries, bottom first
  std::int32_t count_ = 0;
  std::int32_t capacity_;
};

}  // namespace vorlyn
