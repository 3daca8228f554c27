// The whole blocks, the first sub-step of the whole-genome alignment. Every aligned cluster but
// the short ones, in reference order, turned so that the reference reads its forward strand
// (align/placed_clusters.h); a short cluster's bases are left to the subset search, as are those
// of every cluster Step 5 dropped. With the built-in aligner (doalign 3), a cluster whose MUMs
// found, in a few genomes, the copy of a duplicated segment that lies away from its neighbours
// gives way to the copy in line when those genomes hold one there; clusters that follow one
// another in every genome, on one strand relative to the reference, form one whole block: the
// stretch between two of them is aligned too (align/stretches.h), as many stretches at once as
// the run has threads, and a genome's text there that shows no homology keeps columns of its
// own; the ends of the clusters' MUMs that lie next to a gap are aligned again
// (align/mum_ends.h), and the ends of every whole block reach into the free bases beside them as
// far as the homology runs (align/block_ends.h). The blocks are cut at every column where a
// genome's next base lies in another record or after letters of its file that the loader dropped
// (N and the like), so that every row's interval holds exactly its bases and gives the file's
// own positions, and around every region the aligner left unaligned. An aligned cluster whose
// rows do not spell the cluster's stretch of every genome cannot be placed, and is counted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "align/alignment.h"
#include "align/block_rows.h"
#include "align/region_aligner.h"
#include "base/framework.h"

namespace vorlyn {

// The stored interval [low, high) of a whole block's rows in one genome.
struct BlockSpan {
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::size_t block = 0;  // the whole block's index among the whole blocks
};

struct WholeBlocks {
  // The blocks the whole blocks were cut into, in reference order.
  std::vector<AlignmentBlock> blocks;
  // Per block, its rows as walked to their last base (a subset piece may join the block there).
  std::vector<std::vector<RowWalk>> walks;
  // Per genome, the span of every whole block that holds bases of it, in the order made.
  std::vector<std::vector<BlockSpan>> spans;
  // Per genome and stored position, whether some block holds the base (made when asked).
  std::vector<std::vector<bool>> covered;
  std::size_t unplaced = 0;     // aligned clusters that do not spell their stretches
  std::size_t overlapping = 0;  // clusters left out for sharing bases with a larger one
};

// records: recordsOf every genome; markCovered: fill WholeBlocks::covered.
WholeBlocks wholeBlocks(const Framework& framework,
                        const std::vector<std::vector<SequenceRecord>>& records,
                        const RegionAligner& aligner, bool markCovered);

}  // namespace vorlyn
