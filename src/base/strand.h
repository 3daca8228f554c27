// Coordinates on the two strands of a genome. A MUM, a cluster and the stretch between two
// members are all kept in forward coordinates; a reverse strand reads them from the other end.
// Every conversion between the strands, and every stretch read on a reverse strand, is written
// here once: an off-by-one in any of them would shift coordinates without a word.
#pragma once

#include <cstdint>

#include "base/records.h"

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

// The stretch between a member and the next member of the same strand: after the member on
// the forward strand, before it (after the next member's end) on the reverse strand. Its length
// is negative when the two overlap.
inline Stretch stretchBetween(const Mum& member, const Mum& next, std::size_t genome,
                              bool forward) {
  if (forward) {
    return {member.ends.at(genome), next.starts.at(genome) - member.ends.at(genome)};
  }
  return {next.ends.at(genome), member.starts.at(genome) - next.ends.at(genome)};
}

// The stretch a cluster spans in a genome: from its first member's start to its last member's
// end on the forward strand, from its last member's start to its first member's end on the
// reverse strand.
inline Stretch clusterSpan(const Cluster& cluster, std::size_t genome) {
  const std::int64_t start = cluster.starts.at(genome);
  const std::int64_t end = cluster.ends.at(genome);
  if (cluster.forwardIn(genome)) return {start, end - start};
  const std::int64_t lastStart = end - cluster.members.back().length;
  const std::int64_t firstEnd = start + cluster.members.front().length;
  return {lastStart, firstEnd - lastStart};
}

}  // namespace vorlyn
