#include "search/window_words.h"

#include <algorithm>
#include <bit>
#include <string>

#include "base/fatal.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

// Calls take(word) for every word of `length` bases of text, left to right, until it returns
// true; whether one did.
template <typename Take>
bool eachWord(std::string_view text, std::size_t length, Take&& take) {
  const std::uint64_t mask = (std::uint64_t{1} << (2 * length)) - 1;
  std::uint64_t word = 0;
  std::size_t run = 0;  // bases since the last letter that breaks words
  for (const char letter : text) {
    const std::uint32_t code = baseCode(letter);
    if (code == kNoBase) {
      run = 0;
      continue;
    }
    word = ((word << 2) | code) & mask;
    if (++run >= length && take(word)) return true;
  }
  return false;
}

}  // namespace

std::size_t WindowWords::slotOf(std::uint64_t word) const {
  return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ull) >> shift_) & slotMask_;
}

void WindowWords::assign(std::string_view window, std::size_t length) {
  if (length == 0 || length > kLongestWord) {
    failInternal("window words of " + std::to_string(length) + " bases");
  }
  length_ = length;
  // At most half the slots taken keeps the probes short.
  const std::size_t slots = std::bit_ceil(std::max<std::size_t>(16, 2 * window.size()));
  shift_ = 64 - static_cast<unsigned>(std::countr_zero(slots));
  slotMask_ = slots - 1;
  slots_.assign(slots, 0);
  eachWord(window, length_, [this](std::uint64_t word) {
    for (std::size_t slot = slotOf(word);; slot = (slot + 1) & slotMask_) {
      if (slots_[slot] == word + 1) break;
      if (slots_[slot] == 0) {
        slots_[slot] = word + 1;
        break;
      }
    }
    return false;
  });
}

bool WindowWords::sharedWith(std::string_view query) const {
  return eachWord(query, length_, [this](std::uint64_t word) {
    for (std::size_t slot = slotOf(word);; slot = (slot + 1) & slotMask_) {
      if (slots_[slot] == word + 1) return true;
      if (slots_[slot] == 0) return false;
    }
  });
}

}  // namespace vorlyn
