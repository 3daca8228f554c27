// The words of a window's text, to tell a scan that can record no match long enough for a MUM.
// A scan records a match of k bases or more only where its query holds a word of k bases that
// the window holds too; a query that shares no such word with the window leaves nothing that
// decides a MUM (its short matches are dead positions whichever orientation wins them), so its
// scan need not be run. In the regions of a recursive search more than half of the reverse
// complements share no word of MUM length with the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vorlyn {

class WindowWords {
 public:
  // Words longer than this are tested by their first kLongestWord bases: two bits a base and
  // one value kept free for an empty slot.
  static constexpr std::size_t kLongestWord = 31;

  // Takes the words of `length` bases of the window (length 1 to kLongestWord); a letter other
  // than A, C, G or T, which no match holds, ends the words that run over it. Keeps its memory
  // from one window to the next.
  void assign(std::string_view window, std::size_t length);
  // Whether the query holds a word of the window.
  bool sharedWith(std::string_view query) const;

 private:
  std::size_t slotOf(std::uint64_t word) const;

  std::vector<std::uint64_t> slots_;  // open addressing: word + 1, or 0 for an empty slot
  std::uint64_t slotMask_ = 0;
  unsigned shift_ = 64;
  std::size_t length_ = 0;
};

}  // namespace vorlyn
