/*
 * Derives column counts from finished blocks without changing them: a per-block mask marks the
 * columns where every genome has a base, its set bits are counted, and core blocks' counts are
 * summed.
 */
#include "align/alignment.h"

#include <algorithm>

#include "align/gapped_rows.h"

namespace vorlyn {

bool AlignmentBlock::holdsEveryGenome() const {
  // all_of holds on an empty range, so a block without rows needs the explicit test.
  return !rows.empty() && std::all_of(rows.begin(), rows.end(),
                                      [](const BlockRow& row) { return row.present; });
}

std::vector<bool> AlignmentBlock::everyGenomeMask() const {
  std::vector<bool> mask(width(), true);
  for (const auto& [first, end] : solitary) {
    for (std::size_t column = first; column < end && column < mask.size(); ++column) {
      mask[column] = false;
    }
  }
  // Rows "AC-T" and "ACGT" with solitary range [0, 1) leave columns 1 and 3. Every text must be as
  // wide as the first.
  for (const BlockRow& row : rows) {
    for (std::size_t column = 0; column < mask.size(); ++column) {
      if (row.text[column] == kGap) mask[column] = false;
    }
  }
  return mask;
}

std::size_t AlignmentBlock::everyGenomeColumns() const {
  const std::vector<bool> mask = everyGenomeMask();
  return static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true));
}

std::size_t Alignment::coreColumns() const {
  std::size_t columns = 0;
  for (const AlignmentBlock& block : blocks) {
    columns += block.coreWidth();
  }
  return columns;
}

std::size_t Alignment::subsetBlocks() const {
  return static_cast<std::size_t>(std::count_if(
      blocks.begin(), blocks.end(), [](const AlignmentBlock& block) { return block.subset; }));
}

bool shortCluster(const Framework& framework, const Cluster& cluster) {
  // Inclusive: with c = 20, a total of 20 is short, 21 is not.
  return cluster.totalLength <= framework.c;
}

}  // namespace vorlyn
