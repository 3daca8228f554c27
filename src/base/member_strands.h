// The stretches of the match records on a strand of a genome: between two members of a
// cluster, and the whole of a cluster, in forward coordinates (base/strand.h).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/records.h"
#include "base/strand.h"

namespace vorlyn {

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
