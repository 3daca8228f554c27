#include "align/subset_blocks.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "align/block_rows.h"
#include "align/subsets.h"
#include "base/fatal.h"
#include "base/setting_names.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

// The whole block whose span holds stored position at, or Leftover::kNoBlock.
std::size_t blockAt(const std::vector<BlockSpan>& spans, std::int64_t at) {
  const auto after = std::upper_bound(spans.begin(), spans.end(), at,
                                      [](std::int64_t position, const BlockSpan& span) {
                                        return position < span.low;
                                      });
  if (after == spans.begin() || std::prev(after)->high <= at) return Leftover::kNoBlock;
  return std::prev(after)->block;
}

// The stretches of uncovered bases of every genome, cut at record boundaries and at letters
// the loader dropped, so that each lies in one block row's reach, with the whole blocks that
// border each of them.
std::vector<Leftover> leftovers(const std::vector<std::vector<SequenceRecord>>& records,
                                const std::vector<std::vector<bool>>& covered,
                                const std::vector<std::vector<BlockSpan>>& wholeSpans) {
  std::vector<Leftover> result;
  for (std::size_t g = 0; g < covered.size(); ++g) {
    const auto length = static_cast<std::int64_t>(covered[g].size());
    std::int64_t start = -1;
    for (std::int64_t at = 0; at <= length; ++at) {
      const bool free = at < length && !covered[g][static_cast<std::size_t>(at)];
      if (start >= 0 && at < length && free) {
        const std::size_t record = recordAt(records[g], at);
        if (record != recordAt(records[g], at - 1) ||
            droppedBetween(records[g][record], at - 1, at)) {
          result.push_back({g, start, at});
          start = at;
        }
        continue;
      }
      if (start >= 0 && !free) {
        result.push_back({g, start, at});
        start = -1;
      }
      if (free && start < 0) start = at;
    }
  }
  for (Leftover& leftover : result) {
    const std::vector<BlockSpan>& spans = wholeSpans[leftover.genome];
    if (leftover.start > 0) leftover.before = blockAt(spans, leftover.start - 1);
    leftover.after = blockAt(spans, leftover.end);
  }
  return result;
}

// A subset piece of every genome that continues a whole block's block in each of them,
// on the same strand and with at most kLongestJoinGap free bases between, is the same homology
// the block's clusters stopped short of (a stretch near a breakpoint without clusters): it is
// joined into the block, the columns beside the junction aligned again (junctionText).
constexpr std::int64_t kLongestJoinGap = 300;

// walks: the block's rows as walked (stored positions of each row's first and last base);
// spans: every piece's bases, of which none may lie between the block and the piece (such a
// piece is a block of its own, and its bases would be in the block too).
// Returns false, changing nothing, when the piece does not continue the block.
bool joinPiece(const std::vector<std::string>& sequences,
               const std::vector<std::vector<SequenceRecord>>& records,
               const RegionAligner& aligner, const SubsetPiece& piece, const Intervals& spans,
               AlignmentBlock& block, std::vector<RowWalk>& walks) {
  const std::size_t genomes = piece.size();
  if (!block.aligned || block.subset || block.rows.size() != genomes) return false;
  const std::size_t blockWidth = block.rows.front().text.size();
  const std::size_t pieceWidth = piece.front().text.size();
  if (blockWidth < 2 * kJoinReach || pieceWidth < 2 * kJoinReach) return false;
  // Stored positions [low, high] from the last base of the first to the first of the second.
  const auto junction = [&](std::size_t g, bool after) {
    const RowWalk& walk = walks[g];
    const SubsetRow& row = piece[g];
    if (after) {
      return walk.forward ? std::make_pair(walk.last, row.start)
                          : std::make_pair(row.end - 1, walk.last);
    }
    return walk.forward ? std::make_pair(row.end - 1, walk.first)
                        : std::make_pair(walk.first, row.start);
  };
  // Genome by genome, so that a block elsewhere is passed over at the first.
  const auto continues = [&](bool after) {
    for (std::size_t g = 0; g < genomes; ++g) {
      if (!piece[g].present || !walks[g].seen || piece[g].forward != walks[g].forward) {
        return false;
      }
      const auto [low, high] = junction(g, after);
      if (high <= low || high - low - 1 > kLongestJoinGap) return false;
      if (low + 1 < high && meets(spans[g], low + 1, high)) return false;
      for (std::int64_t at = low; at < high; ++at) {
        const std::size_t record = recordAt(records[g], at);
        if (record != recordAt(records[g], at + 1) ||
            droppedBetween(records[g][record], at, at + 1)) {
          return false;
        }
      }
    }
    return true;
  };
  const bool after = continues(true);
  if (!after && !continues(false)) return false;
  // The window may not reach into the columns the block aligns to nothing.
  const std::size_t windowFrom = after ? blockWidth - kJoinReach : 0;
  for (const auto& [from, to] : block.solitary) {
    if (from < windowFrom + kJoinReach && to > windowFrom) return false;
  }

  std::vector<std::string> texts(genomes);
  for (std::size_t g = 0; g < genomes; ++g) {
    const auto [low, high] = junction(g, after);
    const std::string_view stored(sequences[g]);
    std::string between(stored.substr(static_cast<std::size_t>(low + 1),
                                      static_cast<std::size_t>(high - low - 1)));
    if (!walks[g].forward) between = reverseComplement(between);
    texts[g] = after ? junctionText(block.rows[g].text, between, piece[g].text)
                     : junctionText(piece[g].text, between, block.rows[g].text);
  }
  const RegionRows window = aligner.align(texts);
  if (!window.fault.empty()) return false;

  std::vector<RowWalk> grown = walks;
  std::vector<BlockRow> rows;
  for (std::size_t g = 0; g < genomes; ++g) {
    // The piece's base furthest from the block becomes the row's new end.
    const SubsetRow& row = piece[g];
    (after ? grown[g].last : grown[g].first) =
        walks[g].forward == after ? row.end - 1 : row.start;
    const std::string text = after ? joinedRow(block.rows[g].text, window.rows[g], piece[g].text)
                                   : joinedRow(piece[g].text, window.rows[g], block.rows[g].text);
    rows.push_back(closeRow(grown[g], text));
    const auto bases = static_cast<std::int64_t>(withoutGaps(text).size());
    if (rows.back().end - rows.back().start != bases) return false;
  }
  if (!after) {
    const std::size_t shift = pieceWidth - kJoinReach + window.rows.front().size() - kJoinReach;
    for (auto& [from, to] : block.solitary) {
      from += shift;
      to += shift;
    }
  }
  for (std::size_t g = 0; g < genomes; ++g) block.rows[g] = std::move(rows[g]);
  walks = std::move(grown);
  return true;
}

// An block of the genomes a subset piece holds; the others are absent, all gaps.
AlignmentBlock subsetBlock(const std::vector<std::vector<SequenceRecord>>& records,
                        const SubsetPiece& piece, std::size_t noCluster) {
  AlignmentBlock block;
  block.cluster = noCluster;
  block.subset = true;
  std::size_t width = 0;
  for (const SubsetRow& row : piece) width = row.present ? row.text.size() : width;
  for (std::size_t g = 0; g < piece.size(); ++g) {
    const SubsetRow& row = piece[g];
    if (!row.present) {
      block.rows.push_back(closeRow(RowWalk{}, std::string(width, kGap)));
      continue;
    }
    RowWalk walk;
    walk.records = &records[g];
    walk.forward = row.forward;
    walk.seen = true;
    walk.record = recordAt(records[g], row.start);
    walk.first = row.start;
    walk.last = row.end - 1;
    block.rows.push_back(closeRow(walk, row.text));
  }
  return block;
}

// Whether every present row of a piece lies in a leftover that a whole block borders. The
// leftovers of each genome come in stored order, one after the other.
bool besideWholeBlocks(const std::vector<Leftover>& leftovers, const SubsetPiece& piece) {
  for (std::size_t g = 0; g < piece.size(); ++g) {
    const SubsetRow& row = piece[g];
    if (!row.present) continue;
    const auto holder = std::find_if(leftovers.begin(), leftovers.end(), [&](const Leftover& one) {
      return one.genome == g && one.start <= row.start && row.end <= one.end;
    });
    if (holder == leftovers.end() ||
        (holder->before == Leftover::kNoBlock && holder->after == Leftover::kNoBlock)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void addSubsetBlocks(const Framework& framework,
                     const std::vector<std::vector<SequenceRecord>>& records,
                     const RegionAligner& aligner, WholeBlocks& wholes) {
  const std::size_t genomes = framework.genomeCount;
  std::vector<AlignmentBlock>& blocks = wholes.blocks;
  for (std::vector<BlockSpan>& spans : wholes.spans) {
    std::sort(spans.begin(), spans.end(), [](const BlockSpan& left, const BlockSpan& right) {
      return left.low < right.low;
    });
  }
  const std::size_t wholeCount = blocks.size();
  // Memory that runs out here is the subset search's, which the user can turn off.
  const RunStage before = currentStage();
  enterStage({"searching the blocks of some genomes among the bases left outside whole blocks",
              settingsNamedByOption()
                  ? "turn that search off with --no-subsets, or compare fewer or shorter genomes"
                  : "turn that search off with subsets=0 in section [Export] (an INI that "
                    "--write-ini writes), or compare fewer or shorter genomes"});
  const std::vector<Leftover> free = leftovers(records, wholes.covered, wholes.spans);
  const std::vector<SubsetPiece> pieces = subsetHomology(framework.sequences, free, aligner);
  enterStage(before);
  const Intervals spans = pieceIntervals(pieces, genomes);
  for (const SubsetPiece& piece : pieces) {
    const bool everyGenome = holdsEveryGenome(piece);
    bool joinedIn = false;
    for (std::size_t index = 0; everyGenome && index < wholeCount && !joinedIn; ++index) {
      joinedIn = joinPiece(framework.sequences, records, aligner, piece, spans, blocks[index],
                           wholes.walks[index]);
    }
    if (joinedIn) continue;
    blocks.push_back(subsetBlock(records, piece, framework.clusters.size()));
    blocks.back().besideWholeBlocks = besideWholeBlocks(free, piece);
  }
}

}  // namespace vorlyn
