// Coordinates on the two strands of a genome. A MUM, a cluster and the stretch between two
// members are all kept in forward coordinates; a reverse strand reads them from the other end.
// Every conversion between the strands, and every stretch read on a reverse strand, is written
// here once: an off-by-one in any of them would shift coordinates without a word.
#pragma once

#include <cstdint>

namespace vorlyn {

// A stretch of a genome in forward coordinates: [start, start + length).
struct Stretch {
  std::int64_t start = 0;
  std::int64_t length = 0;
  bool operator==(const Stretch&) const = default;
};

// The start, on the other strand of a genome of genomeLength bases, of the stretch of length
// bases that starts at start on this strand. Applied twice it gives start back.
constexpr std::int64_t otherStrandStart(std::int64_t start, std::int64_t length,
                                        std::int64_t genomeLength) {
  return genomeLength - (start + length);
}

// The start the output files write for a stretch: itself on the forward strand; on the reverse
// strand the stretch's far end, negated, where a reader of that strand meets it first.
constexpr std::int64_t signedStart(const Stretch& stretch, bool forward) {
  return forward ? stretch.start : -(stretch.start + stretch.length);
}

}  // namespace vorlyn
