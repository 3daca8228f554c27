#include "align/alignment.h"

#include <algorithm>

#include "align/gapped_rows.h"

namespace vorlyn {

bool AlignmentBlock::holdsEveryGenome() const {
  return !rows.empty() && std::all_of(rows.begin(), rows.end(),
                                      [](const BlockRow& row) { return row.present; });
}

bool AlignmentBlock::everyGenomeAt(std::size_t column) const {
  for (const auto& [first, end] : solitary) {
    if (column >= first && column < end) return false;
  }
  return std::all_of(rows.begin(), rows.end(),
                     [column](const BlockRow& row) { return row.text[column] != kGap; });
}

std::size_t AlignmentBlock::everyGenomeColumns() const {
  std::size_t columns = 0;
  for (std::size_t column = 0; column < width(); ++column) columns += everyGenomeAt(column);
  return columns;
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
  return cluster.totalLength <= framework.c;
}

}  // namespace vorlyn
