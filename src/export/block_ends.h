// The ends of a whole block carried on into the free bases beside them. A cluster ends at its
// last MUM, but the homology it holds runs on to the breakpoint of the rearrangement that ends
// it, and those bases lie outside every block. Beside each end of a whole block, every genome's
// free bases up to the next block are aligned with the block's outermost columns by the built-in
// aligner, and the columns are kept as far out as they score above chance: text past the
// breakpoint is no more alike than shuffled text, and falls away. An end is carried on only where
// more than half of the genomes go on together; homology of fewer genomes is left to the subset
// search (export/subsets.h). A genome whose homology ends while dozens of its free bases go on,
// well before the others' ends, has its breakpoint there, and no row goes past that column: the
// others' text beyond is homology of fewer genomes too, and the subset search may pair it with
// the copy that genome holds elsewhere. Where two blocks take in the same free run from both
// sides, the caller decides where they meet (splitSharedRuns in export/blocks.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "export/mum_ends.h"
#include "output/region_aligner.h"

namespace vorlyn {

// Per genome, the free bases beside one end of a block, in the order of the block's rows: for
// the end after the last column, the bases that follow the row; for the end before the first
// column, the bases that precede it, the nearest last.
using Flanks = std::vector<std::string>;

// How many bases each genome's row grew by at each end.
struct Extension {
  std::vector<std::size_t> before;
  std::vector<std::size_t> after;
};

// The free bases beside a block's end are aligned with it this many per genome at a time; while
// the homology of every genome runs to the end of such a step, the next step goes on from where
// it ended, up to kMostFlank bases per genome.
inline constexpr std::size_t kFlankStep = 150;
inline constexpr std::size_t kMostFlank = 1500;

// Takes the outermost `count` bases of genome g's row out of the block at one end (after: the
// end after the last column) and drops the columns no row holds a base in any more.
void shortenEnd(BlockColumns& columns, std::size_t g, std::size_t count, bool after);

// Extends the block at both ends into the flanks given (one per genome, empty for none; at most
// kMostFlank bases of each are taken in). An end whose outermost columns hold a column listed in
// unaligned or solitary stays as it is. The rows depend only on the block and the flanks.
Extension extendBlockEnds(const RegionAligner& aligner, const Flanks& before, const Flanks& after,
                          BlockColumns& block);

}  // namespace vorlyn
