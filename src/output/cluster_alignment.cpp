#include "output/cluster_alignment.h"

#include "output/genome_text.h"

namespace vorlyn {

std::unique_ptr<ClusterAlignmentHooks> makeClusterAlignment(const Framework& /*framework*/) {
  return std::make_unique<ClusterAlignmentHooks>();
}

std::string memberText(const Framework& framework, std::size_t genome, const Mum& member,
                       bool forward) {
  return strandText(framework, genome, member.starts.at(genome), member.length, forward);
}

std::string regionText(const Framework& framework, std::size_t genome, const Mum& member,
                       const Mum& next, bool forward) {
  const std::int64_t start = forward ? member.ends.at(genome) : next.ends.at(genome);
  const std::int64_t length =
      forward ? next.starts.at(genome) - start : member.starts.at(genome) - start;
  if (length <= 0) return {};
  return strandText(framework, genome, start, length, forward);
}

}  // namespace vorlyn
