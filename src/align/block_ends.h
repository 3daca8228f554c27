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
// sides, splitSharedRuns decides where they meet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "align/mum_ends.h"
#include "base/sequence_record.h"
#include "align/region_aligner.h"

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

// Per genome, whether its flank at one end of a block ends where its record ends (Flank::
// recordEnd); empty: none does.
using RecordEnds = std::vector<bool>;

// Extends the block at both ends into the flanks given (one per genome, empty for none; at most
// kMostFlank bases of each are taken in). An end whose outermost columns hold a column listed in
// unaligned or solitary stays as it is. A genome whose flank ends at its record's end (listed in
// beforeEnds or afterEnds) and whose homology runs to within a few bases of it ends the block
// there: no row goes past that genome's last base, and the others' bases beyond are left to the
// block that holds the genome's next record (a draft's contig ends where its next contig, placed
// elsewhere, goes on). The rows depend only on the block and the flanks.
Extension extendBlockEnds(const RegionAligner& aligner, const Flanks& before, const Flanks& after,
                          BlockColumns& block, const RecordEnds& beforeEnds = {},
                          const RecordEnds& afterEnds = {});

// The free bases beside one end of a whole block in one genome.
struct Flank {
  std::string bases;        // in the order of the block's row
  std::int64_t from = 0;    // stored position of the base beside the block
  int step = 1;             // +1 or -1: away from the block
  std::int64_t run = 0;     // free bases up to the next whole block, where one lies within reach
  bool blockBeyond = false;
  // The flank holds every free base up to the end of its record (or up to letters the loader
  // dropped): a contig of a draft ends there.
  bool recordEnd = false;
};

// The free bases beside one end of a whole block in a genome, in the order of the block's row:
// the stored positions from `from` on, a step `step` (+1 or -1) at a time, away from the block,
// reverse-complemented when the row reads the reverse strand. They stop at a base of another
// whole block (whose end may take in the same free run from the other side: splitSharedRuns
// decides where the two meet), at the record's end or at letters the loader dropped, and after
// kMostFlank bases.
Flank flankOf(const std::string& sequence, const std::vector<SequenceRecord>& records,
              const std::vector<bool>& taken, std::int64_t from, int step, bool complement);

// A whole block's columns once its ends took in their flanks.
struct WholeBlock {
  std::size_t first = 0;  // its first placed cluster
  BlockColumns columns;
  std::vector<Flank> before;  // per genome
  std::vector<Flank> after;
  Extension grown;            // empty without whole-block alignment
};

// Two whole blocks whose ends face one free run of a genome may both take in more than half of
// it: the homology of each runs on to the breakpoint between them, and the aligned text past it
// still scores above chance for a few columns. Where their bases would overlap, the end that went
// on in more genomes keeps all it took: the two blocks are neighbours in this genome, and the
// genomes where they are not tell which block the run's homology belongs to (a run both blocks
// continue in the genomes where they stand side by side, but only one of them continues where
// the other is moved away). Between ends that went on in as many genomes, the overlap is cut
// where the bases before the cut score best in the one block and those after it in the other
// (grownBaseScores), the cut nearest the overlap's middle among equals. No base is in two blocks.
void splitSharedRuns(std::vector<WholeBlock>& whole, std::size_t genomes);

}  // namespace vorlyn
