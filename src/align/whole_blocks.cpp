#include "align/whole_blocks.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "align/block_ends.h"
#include "align/mum_ends.h"
#include "align/placed_clusters.h"
#include "align/stretches.h"
#include "base/console.h"
#include "base/member_strands.h"

namespace vorlyn {
namespace {

// Every aligned cluster but the short ones that spells its stretch of every genome, placed, in
// reference order (by the reference start of each cluster's stretch); unplaced counts the others.
std::vector<PlacedCluster> placedInReferenceOrder(const Framework& framework,
                                                  std::size_t& unplaced) {
  std::vector<const AlignedCluster*> order;
  for (const AlignedCluster& aligned : framework.alignedClusters) {
    if (!shortCluster(framework, framework.clusters.at(aligned.cluster))) order.push_back(&aligned);
  }
  const auto referenceLow = [&](const AlignedCluster* aligned) {
    return clusterSpan(framework.clusters.at(aligned->cluster), 0).start;
  };
  std::stable_sort(order.begin(), order.end(), [&](const auto* left, const auto* right) {
    return referenceLow(left) < referenceLow(right);
  });
  std::vector<PlacedCluster> placed;
  for (const AlignedCluster* aligned : order) {
    std::optional<PlacedCluster> one = placeCluster(framework, *aligned);
    if (one) {
      placed.push_back(std::move(*one));
    } else {
      ++unplaced;
    }
  }
  return placed;
}

// Which neighbours in reference order join into one whole block, and the aligned stretch between
// them (stretches[k]: between placed k and k + 1).
struct Joins {
  std::vector<StretchRows> stretches;
  std::vector<bool> joined;
};

Joins alignStretchesBetween(const Framework& framework, const RegionAligner& aligner,
                            const std::vector<PlacedCluster>& placed) {
  const std::size_t genomes = framework.genomeCount;
  Joins joins{std::vector<StretchRows>(placed.size()), std::vector<bool>(placed.size(), false)};
  if (placed.size() < 2) return joins;
  const Ranks rank = ranksOf(placed, genomes);
  std::vector<std::size_t> pairs;
  for (std::size_t k = 0; k + 1 < placed.size(); ++k) {
    if (followsInEveryGenome(placed, k, rank)) pairs.push_back(k);
  }
  // Each stretch writes only its own slot, so the blocks are the same for any thread count.
  ProgressCount shown("Exports: stretches between clusters aligned", pairs.size());
  tbb::parallel_for(std::size_t{0}, pairs.size(), [&](std::size_t job) {
    const std::size_t k = pairs[job];
    std::vector<std::string> texts(genomes);
    for (std::size_t g = 0; g < genomes; ++g) {
      texts[g] = stretchText(framework, g, placed[k], placed[k + 1]);
    }
    joins.stretches[k] = alignStretch(aligner, texts);
    shown.count();
  });
  for (std::size_t k : pairs) joins.joined[k] = joins.stretches[k].usable;
  return joins;
}

// The stored interval [low, high) in genome g of the whole block of placed clusters first to
// last: its clusters and the stretches between them.
std::pair<std::int64_t, std::int64_t> spanOf(const std::vector<PlacedCluster>& placed,
                                             std::size_t first, std::size_t last, std::size_t g) {
  std::int64_t low = placed[first].spans[g].start;
  std::int64_t high = low + placed[first].spans[g].length;
  for (std::size_t k = first + 1; k <= last; ++k) {
    low = std::min(low, placed[k].spans[g].start);
    high = std::max(high, placed[k].spans[g].start + placed[k].spans[g].length);
  }
  return {low, high};
}

// The placed cluster after the last of the whole block that starts at first.
std::size_t blockEnd(const Joins& joins, std::size_t first) {
  std::size_t last = first;
  while (joins.joined[last]) ++last;
  return last + 1;
}

// Per genome, the bases some whole block holds: a block's end reaches into the free bases beside
// it, never into another block.
std::vector<std::vector<bool>> takenBases(const Framework& framework,
                                          const std::vector<PlacedCluster>& placed,
                                          const Joins& joins) {
  std::vector<std::vector<bool>> taken;
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    taken.emplace_back(static_cast<std::size_t>(framework.genomeLength(g)), false);
  }
  for (std::size_t first = 0; first < placed.size();) {
    const std::size_t end = blockEnd(joins, first);
    for (std::size_t g = 0; g < framework.genomeCount; ++g) {
      const auto [low, high] = spanOf(placed, first, end - 1, g);
      std::fill(taken[g].begin() + low, taken[g].begin() + high, true);
    }
    first = end;
  }
  return taken;
}

// The rows of the whole block of placed clusters first to last, the clusters' rows and the
// stretches between them one after the other, with the columns left unaligned or aligned to
// nothing marked; mums gets the columns of the clusters' MUMs, in order.
BlockColumns joinedColumns(const std::vector<PlacedCluster>& placed, const Joins& joins,
                           std::size_t first, std::size_t last,
                           std::vector<std::pair<std::size_t, std::size_t>>& mums) {
  BlockColumns columns;
  std::vector<std::string>& rows = columns.rows;
  std::vector<bool>& unalignedColumn = columns.unaligned;
  std::vector<bool>& solitaryColumn = columns.solitary;
  const std::size_t genomes = placed[first].rows.size();
  rows.resize(genomes);
  for (std::size_t k = first; k <= last; ++k) {
    const PlacedCluster& cluster = placed[k];
    const std::size_t offset = rows.front().size();
    const std::size_t width = cluster.rows.front().size();
    for (const auto& [from, to] : cluster.mums) mums.emplace_back(offset + from, offset + to);
    for (std::size_t g = 0; g < genomes; ++g) rows[g] += cluster.rows[g];
    unalignedColumn.resize(offset + width, false);
    solitaryColumn.resize(offset + width, false);
    for (const auto& [from, to] : cluster.aligned->unaligned) {
      for (std::size_t column = from; column < to && column < width; ++column) {
        unalignedColumn[offset + (cluster.turn ? width - 1 - column : column)] = true;
      }
    }
    if (k == last) break;
    const StretchRows& stretch = joins.stretches[k];
    const std::size_t stretchWidth = stretch.rows.front().size();
    for (std::size_t g = 0; g < genomes; ++g) rows[g] += stretch.rows[g];
    unalignedColumn.resize(rows.front().size(), false);
    solitaryColumn.resize(offset + width + stretch.alignedWidth, false);
    solitaryColumn.resize(offset + width + stretchWidth, true);
  }
  return columns;
}

// The whole block's columns made better where MUMs pinned them by chance, then its ends carried
// into the free bases beside them (those no whole block takes).
void alignBlockEdges(const Framework& framework,
                     const std::vector<std::vector<SequenceRecord>>& records,
                     const RegionAligner& aligner, const std::vector<PlacedCluster>& placed,
                     const std::vector<std::vector<bool>>& taken, std::size_t last,
                     std::vector<std::pair<std::size_t, std::size_t>>& mums, WholeBlock& block) {
  const std::size_t genomes = framework.genomeCount;
  const std::size_t first = block.first;
  unpinShortMums(aligner, mums, block.columns);
  realignMumEnds(aligner, mums, block.columns);
  separateEdgeTails(mums, block.columns);
  // An indel between two MUMs stands where the first MUM's maximal match left it, at the
  // far end of the letters it could slide along; the aligner's own regions are centred.
  std::vector<bool> fixed(block.columns.unaligned.size());
  for (std::size_t column = 0; column < fixed.size(); ++column) {
    fixed[column] = block.columns.unaligned[column] || block.columns.solitary[column];
  }
  centreIndels(block.columns.rows, fixed);
  block.before.resize(genomes);
  block.after.resize(genomes);
  Flanks before(genomes);
  Flanks after(genomes);
  RecordEnds beforeEnds(genomes, false);
  RecordEnds afterEnds(genomes, false);
  for (std::size_t g = 0; g < genomes; ++g) {
    const auto [low, high] = spanOf(placed, first, last, g);
    const bool forward = placed[first].forward[g];
    const std::string& sequence = framework.sequences[g];
    block.after[g] = forward ? flankOf(sequence, records[g], taken[g], high, 1, false)
                             : flankOf(sequence, records[g], taken[g], low - 1, -1, true);
    block.before[g] = forward ? flankOf(sequence, records[g], taken[g], low - 1, -1, false)
                              : flankOf(sequence, records[g], taken[g], high, 1, true);
    after[g] = std::move(block.after[g].bases);
    before[g] = std::move(block.before[g].bases);
    afterEnds[g] = block.after[g].recordEnd;
    beforeEnds[g] = block.before[g].recordEnd;
  }
  block.grown = extendBlockEnds(aligner, before, after, block.columns, beforeEnds, afterEnds);
}

// The runs of columns [from, to) marked solitary, as ranges from column from.
std::vector<std::pair<std::size_t, std::size_t>> solitaryRanges(const std::vector<bool>& solitary,
                                                                std::size_t from, std::size_t to) {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (std::size_t column = from; column < to; ++column) {
    if (!solitary[column]) continue;
    const std::size_t at = column - from;
    if (!ranges.empty() && ranges.back().second == at) {
      ++ranges.back().second;
    } else {
      ranges.emplace_back(at, at + 1);
    }
  }
  return ranges;
}

// Cuts a whole block's columns into blocks at every column where a genome's next base lies in
// another record or after letters the loader dropped, and around the regions the aligner left
// unaligned, which form blocks of their own that no export takes for aligned columns. The
// whole block's rows then leave it: every genome's text is held once at a time.
void cutWholeBlock(const std::vector<PlacedCluster>& placed,
                   const std::vector<std::vector<SequenceRecord>>& records, std::size_t index,
                   bool markCovered, WholeBlock& one, WholeBlocks& result) {
  const std::size_t genomes = records.size();
  const std::size_t first = one.first;
  const std::vector<std::string>& rows = one.columns.rows;
  const std::vector<bool>& unalignedColumn = one.columns.unaligned;
  const std::vector<std::size_t>& grownBefore = one.grown.before;
  std::vector<RowWalk> walks(genomes);
  std::vector<std::int64_t> starts(genomes);  // each walk's first stored position
  for (std::size_t g = 0; g < genomes; ++g) {
    const Stretch& span = placed[first].spans[g];
    walks[g].records = &records[g];
    walks[g].forward = placed[first].forward[g];
    // The bases the block's start took in before the first cluster's.
    const auto grown = static_cast<std::int64_t>(grownBefore.empty() ? 0 : grownBefore[g]);
    walks[g].next = walks[g].forward ? span.start - grown : span.start + span.length - 1 + grown;
    starts[g] = walks[g].next;
  }
  std::size_t blockStart = 0;
  const auto closeBlock = [&](std::size_t blockEnd) {
    if (blockEnd == blockStart) return;
    AlignmentBlock block;
    block.cluster = placed[first].aligned->cluster;
    block.aligned = !unalignedColumn[blockStart];
    result.walks.push_back(walks);
    for (std::size_t g = 0; g < genomes; ++g) {
      block.rows.push_back(closeRow(walks[g], rows[g].substr(blockStart, blockEnd - blockStart)));
      walks[g].seen = false;
    }
    block.solitary = solitaryRanges(one.columns.solitary, blockStart, blockEnd);
    result.blocks.push_back(std::move(block));
    blockStart = blockEnd;
  };
  const std::size_t width = rows.front().size();
  for (std::size_t column = 0; column < width; ++column) {
    if (column > 0 && unalignedColumn[column] != unalignedColumn[column - 1]) closeBlock(column);
    for (std::size_t g = 0; g < genomes; ++g) {
      if (rows[g][column] == kGap) continue;
      RowWalk& walk = walks[g];
      const std::size_t record = recordAt(records[g], walk.next);
      if (walk.seen &&
          (record != walk.record || droppedBetween(records[g][record], walk.last, walk.next))) {
        closeBlock(column);
      }
    }
    for (std::size_t g = 0; g < genomes; ++g) {
      if (rows[g][column] == kGap) continue;
      RowWalk& walk = walks[g];
      if (!walk.seen) {
        walk.seen = true;
        walk.record = recordAt(records[g], walk.next);
        walk.first = walk.next;
      }
      if (markCovered) result.covered[g][static_cast<std::size_t>(walk.next)] = true;
      walk.last = walk.next;
      walk.next += walk.forward ? 1 : -1;
    }
  }
  closeBlock(width);
  // The walk went from its start to where it stands now.
  for (std::size_t g = 0; g < genomes; ++g) {
    const std::int64_t from = starts[g];
    const std::int64_t to = walks[g].next;
    if (from == to) continue;
    result.spans[g].push_back(walks[g].forward ? BlockSpan{from, to, index}
                                               : BlockSpan{to + 1, from + 1, index});
  }
  one.columns = BlockColumns{};
}

}  // namespace

WholeBlocks wholeBlocks(const Framework& framework,
                        const std::vector<std::vector<SequenceRecord>>& records,
                        const RegionAligner& aligner, bool markCovered) {
  const std::size_t genomes = framework.genomeCount;
  WholeBlocks result;
  std::vector<PlacedCluster> placed = placedInReferenceOrder(framework, result.unplaced);
  result.overlapping = dropOverlapping(framework, placed);
  const bool wholeBlocks = framework.doalign == kBuiltInAligner;
  if (wholeBlocks) dropMisplacedCopies(framework, aligner, placed);
  const Joins joins = wholeBlocks ? alignStretchesBetween(framework, aligner, placed)
                                  : Joins{std::vector<StretchRows>(placed.size()),
                                          std::vector<bool>(placed.size(), false)};
  // Per genome, the bases some block holds, whether its columns align them or not (a whole
  // block's text aligned to nothing and a region left unaligned are written in blocks too); the
  // subset search takes the others, so that no base is in two blocks.
  if (markCovered) {
    for (std::size_t g = 0; g < genomes; ++g) {
      result.covered.emplace_back(static_cast<std::size_t>(framework.genomeLength(g)), false);
    }
  }
  const std::vector<std::vector<bool>> taken =
      wholeBlocks ? takenBases(framework, placed, joins) : std::vector<std::vector<bool>>{};

  std::vector<WholeBlock> whole;
  ProgressCount wholeShown("Exports: clusters in whole blocks", placed.size());
  for (std::size_t first = 0; first < placed.size();) {
    const std::size_t end = blockEnd(joins, first);
    WholeBlock& block = whole.emplace_back();
    block.first = first;
    std::vector<std::pair<std::size_t, std::size_t>> mums;
    block.columns = joinedColumns(placed, joins, first, end - 1, mums);
    if (wholeBlocks) alignBlockEdges(framework, records, aligner, placed, taken, end - 1, mums, block);
    wholeShown.count(end - first);
    first = end;
  }
  if (wholeBlocks) splitSharedRuns(whole, genomes);

  result.spans.resize(genomes);
  for (std::size_t index = 0; index < whole.size(); ++index) {
    cutWholeBlock(placed, records, index, markCovered, whole[index], result);
  }
  return result;
}

}  // namespace vorlyn
