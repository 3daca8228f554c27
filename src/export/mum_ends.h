// The ends of the MUMs in a whole block, aligned again. A MUM is exact and ungapped, and it runs
// as far as every genome agrees: where one genome has an indel just past the true end of the
// homology, bases that match by chance carry the MUM on, and its last columns pin that genome
// shifted by the indel's length. Around every MUM end that lies next to a gap, a short window
// (the MUM's last or first bases and the aligned columns beside them up to a column without
// gaps) is aligned again by the built-in aligner, unpinned, and the new columns replace the old
// ones only when they score better.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "output/region_aligner.h"

namespace vorlyn {

// The rows of a whole block and, per column, whether it lies in a region the aligner left
// unaligned or holds text aligned to nothing; no window takes such a column.
struct BlockColumns {
  std::vector<std::string> rows;  // one per genome, all of one width
  std::vector<bool> unaligned;
  std::vector<bool> solitary;
};

// Realigns the windows at the ends of the MUMs, whose columns [first, second) in rows are given
// in column order. The rows depend only on the rows and MUMs given; the windows are aligned as
// many at once as the run has threads.
void realignMumEnds(const RegionAligner& aligner,
                    const std::vector<std::pair<std::size_t, std::size_t>>& mums,
                    BlockColumns& block);

// The sum-of-pairs score of rows with the built-in aligner's weights (a gap run costs its
// opening and then its extension for every further column, in each pair of rows where one has
// bases and the other a gap).
long long sumOfPairsScore(const std::vector<std::string>& rows);

}  // namespace vorlyn
