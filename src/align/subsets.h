// Homology among some of the genomes only. The MUM search finds matches present in every
// genome, so what a subset of the genomes shares (a gain in one lineage, a loss in another, a
// stretch too divergent for a MUM in one genome) lies outside every block. This search takes the
// bases the whole blocks left out (leftovers) and finds that homology there:
//   1. seeds: k-mers (either strand) found once or twice in the leftovers of each genome that
//      has them, in at least two genomes, every copy with every copy of the others;
//   2. for every two genomes, the seeds chained into collinear runs on one strand, each run
//      within one leftover of each genome;
//   3. runs taken best first (a run between leftovers that lie between the same whole blocks,
//      in line, counts double for each such block, so that a duplicated segment's copies in line
//      pair; with more genomes than every pair of them is seeded for, the runs of the lowest
//      pivot first): one genome's side of a run (the pivot) is cut into pieces, and
//      each other genome that has a run with the pivot there joins each piece with the stretch
//      its seeds place against it; no base joins two pieces;
//   4. every piece aligned by the built-in aligner and weighed against chance like a stretch of
//      a whole block (export/stretches.h): a genome whose text does no better than shuffled text
//      is left out of the piece, and a piece of fewer than two genomes gives nothing;
//   5. two pieces that follow one another in each of their genomes, a few bases apart at most,
//      become one, the columns beside the junction and the bases between aligned again;
//   6. the ends of every piece carried on into the leftover bases beside it, as a whole block's
//      ends are (export/block_ends.h): first the pieces of every genome, taking bases from
//      pieces of fewer genomes, then the others (carryOnPieces).
// The pieces are planned in one fixed order and aligned as many at once as the run has threads,
// so the result never depends on the thread count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "align/region_aligner.h"

namespace vorlyn {

// Bases [start, end) of a genome's stored sequence that no block aligns; a leftover never
// crosses a record boundary or letters the loader dropped.
struct Leftover {
  std::size_t genome = 0;
  std::int64_t start = 0;
  std::int64_t end = 0;
  // The whole blocks whose bases border the leftover in its genome (kNoBlock: none, at a record
  // end or a dropped letter): leftovers of two genomes between the same blocks lie in line.
  std::size_t before = kNoBlock;
  std::size_t after = kNoBlock;
  static constexpr std::size_t kNoBlock = static_cast<std::size_t>(-1);
};

struct SubsetRow {
  bool present = false;    // the genome is homologous in this piece
  std::int64_t start = 0;  // stored interval [start, end) of its bases, within one leftover
  std::int64_t end = 0;
  bool forward = true;     // the row reads the stored forward strand
  std::string text;        // the gapped row; every row of a piece has one width
};

// One piece of homology among some genomes: one row per genome, at least two present.
using SubsetPiece = std::vector<SubsetRow>;

// Whether every genome has a row in the piece.
bool holdsEveryGenome(const SubsetPiece& piece);

// The columns of a piece's end past its outermost run of kTrustedMum columns alike in every row
// (at each end, kLeastTail columns or more) are weighed as a block's edge is: where the rows there fall into
// groups unrelated to each other (relatedGroups), the group of most rows (the first of them on a
// tie) keeps its columns, and every other group's bases there leave the piece for a piece of
// their own, or for none when the group has one row. A piece of fewer than three genomes stays as
// it is. Returns the new pieces, each with at least two rows.
std::vector<SubsetPiece> splitEndGroups(SubsetPiece& piece);

// Per genome, sorted intervals [start, end) of stored positions.
using Intervals = std::vector<std::vector<std::pair<std::int64_t, std::int64_t>>>;

// Whether some interval of one genome's sorted list meets [from, to), which is not empty.
bool meets(const std::vector<std::pair<std::int64_t, std::int64_t>>& sorted, std::int64_t from,
           std::int64_t to);

// Per genome, the intervals of the pieces' present rows (of the pieces of every genome only, when
// everyGenomeOnly), sorted.
Intervals pieceIntervals(const std::vector<SubsetPiece>& pieces, std::size_t genomes,
                         bool everyGenomeOnly = false);

// Where two aligned rows of a genome meet, with the bases between them, the columns beside the
// junction are aligned again as one window: the last kJoinReach columns of the first row, the
// bases between and the first kJoinReach columns of the second (both rows at least that wide).
inline constexpr std::size_t kJoinReach = 30;
// The window's text of one genome.
std::string junctionText(std::string_view first, std::string_view between,
                         std::string_view second);
// The joined row: the first row less its window columns, the aligned window, the second row less
// its own.
std::string joinedRow(std::string_view first, std::string_view window, std::string_view second);

// Step 6 on pieces found in the leftovers: the search cuts a piece at its outer seeds and trims
// it, while the homology often runs on to a breakpoint. A piece of every genome carries its ends
// on through the pieces of fewer genomes found there too: they give up the bases taken in, and
// one left with fewer than two genomes is dropped. Then every other piece carries its own ends
// on, its present genomes as a block of their own, stopping at the bases of any other piece. The
// pieces are taken one after the other in their order, each stopping at what the earlier ones
// took.
std::vector<SubsetPiece> carryOnPieces(const std::vector<std::string>& sequences,
                                       const std::vector<Leftover>& leftovers,
                                       const RegionAligner& aligner,
                                       std::vector<SubsetPiece> pieces);

// The pieces found in the leftovers of the genomes' stored sequences, in a fixed order. No base
// lies in two pieces, and every present row's text without gaps is its interval, read on its
// strand.
std::vector<SubsetPiece> subsetHomology(const std::vector<std::string>& sequences,
                                        const std::vector<Leftover>& leftovers,
                                        const RegionAligner& aligner);

// The search holds the occurrences of its seeds in parts of the k-mer space, one part at a time,
// at most about this many bytes of them at once (32 bytes an occurrence, each held twice while
// it is sorted), and only those of the k-mers that the leftovers of two genomes or more share,
// found first with three sets of one bit per k-mer (24 MiB): the leftovers of a long genome take
// no memory in proportion to their length for words no other genome holds.
inline constexpr std::size_t kOccurrenceBytes = std::size_t{128} << 20;
// subsetHomology with at most about occurrenceBytes of occurrences held at a time: the pieces
// are the same for any bound.
std::vector<SubsetPiece> subsetHomology(const std::vector<std::string>& sequences,
                                        const std::vector<Leftover>& leftovers,
                                        const RegionAligner& aligner,
                                        std::size_t occurrenceBytes);

}  // namespace vorlyn
