#include "align/alignment.h"

#include <algorithm>

namespace vorlyn {

std::size_t Alignment::coreColumns() const {
  std::size_t columns = 0;
  for (const AlignmentBlock& block : blocks) {
    if (block.inCore()) columns += block.coreWidth();
  }
  return columns;
}

std::size_t Alignment::subsetBlocks() const {
  return static_cast<std::size_t>(std::count_if(
      blocks.begin(), blocks.end(), [](const AlignmentBlock& block) { return block.subset; }));
}

bool shortCluster(const Framework& framework, const Cluster& cluster) {
  return cluster.totalLength <= framework.c;
}

}  // namespace vorlyn
