#include "align/block_ends.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <tuple>

#include "align/block_rows.h"
#include "align/gapped_rows.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

// How many of the block's outermost columns are aligned again with the flanks, so that the
// flanks' first bases find their columns against the block's last ones.
constexpr std::size_t kEndAnchor = 30;
// A genome that takes in fewer of its flank bases than this is taken for one without homology
// there.
constexpr std::size_t kLeastFlank = 8;
constexpr std::size_t kMostPairedGenomes = 16;
// A genome that keeps none of this many free bases past where its homology ends marks a
// breakpoint at that column.
constexpr std::size_t kFreeAtBreakpoint = 25;
// What a pair of rows must score above chance in a flank column, in halves of the aligner's
// points, for the column to count for the flank: the aligner places unrelated flank text for the
// best score, so past a breakpoint it still beats text aligned by chance a little, and an end
// would run on for a few columns into the next block's homology. Half a point per pair keeps
// homology 78 % alike clearly above it.
constexpr long long kFlankMarginHalves = 1;

std::size_t basesIn(std::string_view row) {
  return row.size() - static_cast<std::size_t>(std::count(row.begin(), row.end(), kGap));
}

// The bases a window row keeps when cut at `cut` (after: the columns before its cut, else those
// from it).
std::size_t keptBases(std::string_view row, std::size_t cut, bool after) {
  return basesIn(after ? row.substr(0, cut) : row.substr(cut));
}

// Whether a window row cut at `cut` keeps kLeastFlank flank bases or more beside its anchored
// bases, or all of a flank shorter than that: the few bases before a breakpoint or a record's
// end.
bool keepsFlank(std::string_view row, std::size_t cut, std::size_t anchored, std::size_t flank,
                bool after) {
  if (flank == 0) return false;
  return keptBases(row, cut, after) >= anchored + std::min(kLeastFlank, flank);
}

// The column of a row's count-th base (from 1), or none.
std::size_t columnOfBase(const std::string& row, std::size_t count) {
  for (std::size_t column = 0; column < row.size(); ++column) {
    if (row[column] != kGap && --count == 0) return column;
  }
  return std::numeric_limits<std::size_t>::max();
}

// The cut of a window row that keeps all of the block's own bases and no flank base: after the
// block, the column past its last anchored base; before it, the column of its first anchored
// base (flank: the flank bases the row holds ahead of them). A row never cuts into the anchor.
std::size_t anchorCut(const std::string& row, std::size_t anchored, std::size_t flank,
                      bool after) {
  if (after) return anchored > 0 ? columnOfBase(row, anchored) + 1 : 0;
  return anchored > 0 ? columnOfBase(row, flank + 1) : row.size();
}

// Where each genome's row is cut in a window aligned at one end of a block: each genome keeps
// its row as far out as its own pairs with the others score most above chance, never cutting
// into the anchor's bases (anchored: per genome, how many of its bases in the window are the
// block's; flanks: the flank bases in the window). The cuts are made twice: the second time a
// genome's pairs count only where the other row kept its bases the first time, so that a genome
// cut short does not shorten the rest. after: the window follows the block, and a row keeps the
// columns before its cut; else it precedes the block, and a row keeps the columns from its cut.
std::vector<std::size_t> cutsOf(const std::vector<std::string>& window,
                                const std::vector<std::size_t>& anchored, const Flanks& flanks,
                                bool after) {
  const std::size_t genomes = window.size();
  const std::size_t width = window.front().size();
  std::vector<std::size_t> cuts(genomes, after ? width : 0);
  std::vector<std::size_t> firstBase(genomes);
  std::vector<std::size_t> endOfBases(genomes);
  for (std::size_t g = 0; g < genomes; ++g) std::tie(firstBase[g], endOfBases[g]) = baseSpan(window[g]);
  for (int round = 0; round < 2; ++round) {
    std::vector<std::size_t> next(genomes);
    for (std::size_t g = 0; g < genomes; ++g) {
      std::vector<long long> score(width, 0);
      for (std::size_t h = 0; h < genomes; ++h) {
        if (h == g) continue;
        const std::vector<const std::string*> pair = {&window[g], &window[h]};
        // A row counts only as far as its own bases reach: where it has ended, its gaps say
        // nothing of the others.
        const std::size_t low = after ? 0 : std::max(cuts[h], firstBase[h]);
        const std::size_t high = after ? std::min(cuts[h], endOfBases[h]) : width;
        for (std::size_t column = low; column < high; ++column) {
          if (window[g][column] == kGap && window[h][column] == kGap) continue;
          score[column] += 2 * columnAboveChance(pair, column) - kFlankMarginHalves;
        }
      }
      std::size_t cut = 0;
      long long running = 0;
      long long best = std::numeric_limits<long long>::min();
      if (after) {
        const std::size_t least = anchorCut(window[g], anchored[g], flanks[g].size(), true);
        for (std::size_t column = 0; column <= width; ++column) {
          if (column >= least && running > best) {
            best = running;
            cut = column;
          }
          if (column < width) running += score[column];
        }
      } else {
        const std::size_t most = anchorCut(window[g], anchored[g], flanks[g].size(), false);
        for (std::size_t column = width + 1; column-- > 0;) {
          if (column <= most && running > best) {
            best = running;
            cut = column;
          }
          if (column > 0) running += score[column - 1];
        }
      }
      next[g] = cut;
    }
    cuts = std::move(next);
  }
  return cuts;
}

// A window aligned at one end of a block: the flanks it was aligned with (a flank left out as
// unrelated to every other is emptied), its rows and where each row is cut (cutsOf).
struct AlignedEnd {
  Flanks used;
  std::vector<std::string> window;
  std::vector<std::size_t> cuts;
};

// Aligns each genome's anchor bases with its flank in use, the flank after them or before, and
// cuts the window's rows; false where the aligner fails, and the end stays as it is.
bool alignWindow(const RegionAligner& aligner, const std::vector<std::string>& anchors,
                 const std::vector<std::size_t>& anchored, bool after, AlignedEnd& end) {
  const std::size_t genomes = anchors.size();
  std::vector<std::string> texts(genomes);
  for (std::size_t g = 0; g < genomes; ++g) {
    texts[g] = after ? anchors[g] + end.used[g] : end.used[g] + anchors[g];
  }
  RegionRows aligned = aligner.align(texts);
  if (!aligned.fault.empty()) return false;
  end.window = std::move(aligned.rows);
  end.cuts = cutsOf(end.window, anchored, end.used, after);
  return true;
}

// Empties the flank in use of each genome whose flank agrees with no other genome's still in
// use (kLeastFlank bases or more kept beside any one of them alone); whether any was emptied.
bool dropUnrelatedFlanks(const std::vector<std::string>& window,
                         const std::vector<std::size_t>& anchored, bool after, Flanks& used) {
  const std::size_t genomes = window.size();
  bool dropped = false;
  for (std::size_t g = 0; g < genomes; ++g) {
    if (used[g].empty()) continue;
    bool related = false;
    for (std::size_t h = 0; h < genomes && !related; ++h) {
      if (h == g || used[h].empty()) continue;
      const std::vector<std::string> pair = {window[g], window[h]};
      const std::vector<std::size_t> pairAnchored = {anchored[g], anchored[h]};
      const Flanks pairFlanks = {used[g], used[h]};
      const std::size_t cut = cutsOf(pair, pairAnchored, pairFlanks, after).front();
      related = keepsFlank(window[g], cut, anchored[g], used[g].size(), after);
    }
    if (!related) {
      used[g].clear();
      dropped = true;
    }
  }
  return dropped;
}

// The window at one end of the block, aligned and cut; none where the aligner fails. The aligner
// pins both ends of the window, so an unrelated flank drags the far columns of the others about:
// a genome whose flank agrees with no other genome's is left out of a second alignment. With
// many genomes every pair is not weighed, and the first alignment stands.
std::optional<AlignedEnd> alignedEnd(const RegionAligner& aligner,
                                     const std::vector<std::string>& anchors,
                                     const std::vector<std::size_t>& anchored,
                                     const Flanks& flanks, bool after) {
  AlignedEnd end;
  end.used = flanks;
  for (int pass = 0; pass < 2; ++pass) {
    if (!alignWindow(aligner, anchors, anchored, after, end)) return std::nullopt;
    if (pass == 1 || anchors.size() > kMostPairedGenomes) break;
    if (!dropUnrelatedFlanks(end.window, anchored, after, end.used)) break;
  }
  return end;
}

// Whether the flanks go on together in more than half the genomes. Those that go on in half or
// fewer are homology of those genomes only, past the breakpoint of the others: a duplication or
// an inversion there may pair them with copies elsewhere in the others, which the subset search
// finds in the free bases, while taken in here they could pair with nothing else.
bool goesOnInMost(const AlignedEnd& end, const std::vector<std::size_t>& anchored, bool after) {
  const std::size_t genomes = end.window.size();
  std::size_t goingOn = 0;
  for (std::size_t g = 0; g < genomes; ++g) {
    if (keepsFlank(end.window[g], end.cuts[g], anchored[g], end.used[g].size(), after)) ++goingOn;
  }
  return 2 * goingOn > genomes;
}

// The column no row keeps columns past (after the block: the least cut of a genome with a
// breakpoint, or the window's width; before it: the greatest, or 0); none where the block's end
// itself is a breakpoint. A genome whose homology ends while free bases go on beside it has a
// breakpoint there: the others' text past that column is homology of fewer genomes (the copy
// that genome holds elsewhere may pair with it), and the subset search takes those bases. Only a
// genome that stops well before the others counts (kFreeAtBreakpoint bases short of the middle
// genome's take): diverged text aligns raggedly up to the window's end or to a breakpoint of
// them all, and the genome cut first there is no breakpoint of its own.
std::optional<std::size_t> breakpointLimit(const AlignedEnd& end,
                                           const std::vector<std::size_t>& anchored,
                                           const Flanks& flanks, const RecordEnds& atRecordEnd,
                                           bool after) {
  const std::size_t genomes = end.window.size();
  std::size_t limit = after ? end.window.front().size() : 0;
  std::vector<std::size_t> taken(genomes, 0);
  for (std::size_t g = 0; g < genomes; ++g) {
    const std::size_t kept = keptBases(end.window[g], end.cuts[g], after);
    taken[g] = kept > anchored[g] ? kept - anchored[g] : 0;
  }
  std::vector<std::size_t> byTaken = taken;
  std::sort(byTaken.begin(), byTaken.end());
  const std::size_t middle = byTaken[(genomes - 1) / 2];
  for (std::size_t g = 0; g < genomes; ++g) {
    // A genome whose homology runs to within kFreeAtBreakpoint bases of its record's end ends
    // the block at the column of its record's last base: its next record lies elsewhere, and
    // so does the homology the others' bases beyond hold with it.
    if (!atRecordEnd.empty() && atRecordEnd[g] &&
        flanks[g].size() < taken[g] + kFreeAtBreakpoint) {
      if (end.used[g].empty() && !flanks[g].empty()) return std::nullopt;
      const auto [first, endOfBases] = baseSpan(end.window[g]);
      const std::size_t recordLimit = after ? endOfBases : (first < endOfBases ? first : 0);
      limit = after ? std::min(limit, recordLimit) : std::max(limit, recordLimit);
      continue;
    }
    if (flanks[g].size() < taken[g] + kFreeAtBreakpoint) continue;
    if (taken[g] + kFreeAtBreakpoint > middle) continue;
    // A flank left out of the alignment as unrelated leaves the genome's anchored bases to lie
    // anywhere in the window: its breakpoint is the block's end itself.
    if (end.used[g].empty()) return std::nullopt;
    limit = after ? std::min(limit, end.cuts[g]) : std::max(limit, end.cuts[g]);
  }
  return limit;
}

// Moves each row's cut back to the limit where it reaches past it, but never into the anchor's
// bases.
void holdCutsTo(std::size_t limit, const std::vector<std::size_t>& anchored, bool after,
                AlignedEnd& end) {
  for (std::size_t g = 0; g < end.window.size(); ++g) {
    const std::size_t bound = anchorCut(end.window[g], anchored[g], end.used[g].size(), after);
    end.cuts[g] = after ? std::max(bound, std::min(end.cuts[g], limit))
                        : std::min(bound, std::max(end.cuts[g], limit));
  }
}

// The window's rows as cut: the columns a row does not keep made gaps, and the columns no row
// keeps a base in dropped.
std::vector<std::string> keptWindow(const AlignedEnd& end, bool after) {
  const std::size_t genomes = end.window.size();
  const std::size_t windowWidth = end.window.front().size();
  std::vector<std::string> kept = end.window;
  for (std::size_t g = 0; g < genomes; ++g) {
    const std::size_t low = after ? end.cuts[g] : 0;
    const std::size_t high = after ? windowWidth : end.cuts[g];
    for (std::size_t column = low; column < high; ++column) kept[g][column] = kGap;
  }
  std::vector<std::string> part(genomes);
  for (std::size_t column = 0; column < windowWidth; ++column) {
    bool any = false;
    for (std::size_t g = 0; g < genomes && !any; ++g) any = kept[g][column] != kGap;
    if (!any) continue;
    for (std::size_t g = 0; g < genomes; ++g) part[g] += kept[g][column];
  }
  return part;
}

// The block with the kept part of the window in place of its anchor columns (from: the first
// of them; anchor: how many); the part's columns are neither unaligned nor solitary.
BlockColumns withKeptWindow(const BlockColumns& block, const std::vector<std::string>& part,
                            std::size_t from, std::size_t anchor, bool after) {
  BlockColumns result;
  const std::size_t keptWidth = part.front().size();
  for (std::size_t g = 0; g < part.size(); ++g) {
    result.rows.push_back(after ? block.rows[g].substr(0, from) + part[g]
                                : part[g] + block.rows[g].substr(anchor));
  }
  if (after) {
    const auto head = static_cast<std::ptrdiff_t>(from);
    result.unaligned.assign(block.unaligned.begin(), block.unaligned.begin() + head);
    result.solitary.assign(block.solitary.begin(), block.solitary.begin() + head);
    result.unaligned.resize(from + keptWidth, false);
    result.solitary.resize(from + keptWidth, false);
  } else {
    const auto replaced = static_cast<std::ptrdiff_t>(anchor);
    result.unaligned.assign(keptWidth, false);
    result.solitary.assign(keptWidth, false);
    result.unaligned.insert(result.unaligned.end(), block.unaligned.begin() + replaced,
                            block.unaligned.end());
    result.solitary.insert(result.solitary.end(), block.solitary.begin() + replaced,
                           block.solitary.end());
  }
  return result;
}

// Extends one end of the block; the counts of bases each genome's row grew by. The block's
// outermost kEndAnchor columns are aligned again with the flanks, the window's rows cut where
// their homology ends, and the part kept takes the anchor columns' place.
std::vector<std::size_t> extendEnd(const RegionAligner& aligner, const Flanks& flanks,
                                   const RecordEnds& atRecordEnd, bool after,
                                   BlockColumns& block) {
  const std::size_t genomes = block.rows.size();
  std::vector<std::size_t> grown(genomes, 0);
  const std::size_t width = block.unaligned.size();
  const std::size_t anchor = std::min(kEndAnchor, width);
  if (anchor == 0 || std::all_of(flanks.begin(), flanks.end(),
                                 [](const std::string& flank) { return flank.empty(); })) {
    return grown;
  }
  const std::size_t from = after ? width - anchor : 0;
  for (std::size_t column = from; column < from + anchor; ++column) {
    if (block.unaligned[column] || block.solitary[column]) return grown;
  }
  std::vector<std::string> anchors(genomes);
  std::vector<std::size_t> anchored(genomes);
  for (std::size_t g = 0; g < genomes; ++g) {
    anchors[g] = withoutGaps(std::string_view(block.rows[g]).substr(from, anchor));
    anchored[g] = anchors[g].size();
  }
  std::optional<AlignedEnd> end = alignedEnd(aligner, anchors, anchored, flanks, after);
  if (!end || !goesOnInMost(*end, anchored, after)) return grown;
  const std::optional<std::size_t> limit =
      breakpointLimit(*end, anchored, flanks, atRecordEnd, after);
  if (!limit) return grown;
  holdCutsTo(*limit, anchored, after, *end);
  const std::vector<std::string> part = keptWindow(*end, after);
  for (std::size_t g = 0; g < genomes; ++g) grown[g] = basesIn(part[g]) - anchored[g];
  block = withKeptWindow(block, part, from, anchor, after);
  return grown;
}

// Carries one end on a step of kFlankStep bases at a time. The next step is taken only while
// every genome's homology ran to within twice kEndAnchor bases of its step's end (the next step
// is anchored on the last kEndAnchor columns; the aligner pins the flanks' ends together, and
// diverged text is aligned poorly for a few dozen columns before them): a step taken while some
// genome had stopped would carry the block on in the others alone, into homology that a
// neighbouring block may hold in every genome.
std::vector<std::size_t> extendEndInSteps(const RegionAligner& aligner, const Flanks& flanks,
                                          const RecordEnds& recordEnds, bool after,
                                          BlockColumns& block) {
  const std::size_t genomes = block.rows.size();
  std::vector<std::size_t> total(genomes, 0);
  for (bool everyGenomeGoesOn = true; everyGenomeGoesOn;) {
    Flanks step(genomes);
    // Whose step reaches the end of its record.
    RecordEnds stepEnds(recordEnds.empty() ? 0 : genomes, false);
    for (std::size_t g = 0; g < genomes; ++g) {
      const std::size_t left = std::min(flanks[g].size(), kMostFlank) - total[g];
      const std::size_t take = std::min(kFlankStep, left);
      // A flank before the block holds its nearest base last.
      step[g] = after ? flanks[g].substr(total[g], take)
                      : flanks[g].substr(flanks[g].size() - total[g] - take, take);
      if (!stepEnds.empty()) stepEnds[g] = recordEnds[g] && total[g] + take == flanks[g].size();
    }
    const std::vector<std::size_t> grown = extendEnd(aligner, step, stepEnds, after, block);
    for (std::size_t g = 0; g < genomes; ++g) {
      total[g] += grown[g];
      everyGenomeGoesOn = everyGenomeGoesOn && step[g].size() == kFlankStep &&
                          grown[g] + 2 * kEndAnchor >= kFlankStep &&
                          total[g] < std::min(flanks[g].size(), kMostFlank);
    }
  }
  return total;
}

}  // namespace

// Takes the outermost `count` bases of genome g's row out of the block at one end (after: the
// end after the last column) and drops the columns no row holds a base in any more; only the
// outer columns walked over can have lost their last base.
void shortenEnd(BlockColumns& columns, std::size_t g, std::size_t count, bool after) {
  std::string& row = columns.rows[g];
  const std::size_t width = row.size();
  std::size_t walked = 0;
  for (; walked < width && count > 0; ++walked) {
    char& column = row[after ? width - 1 - walked : walked];
    if (column == kGap) continue;
    column = kGap;
    --count;
  }
  const std::size_t from = after ? width - walked : 0;
  const std::size_t to = after ? width : walked;
  std::vector<bool> keep(to - from, false);
  for (const std::string& other : columns.rows) {
    for (std::size_t column = from; column < to; ++column) {
      if (other[column] != kGap) keep[column - from] = true;
    }
  }
  const auto squeeze = [&](auto& line) {
    std::size_t next = from;
    for (std::size_t column = from; column < to; ++column) {
      if (keep[column - from]) line[next++] = line[column];
    }
    line.erase(line.begin() + static_cast<std::ptrdiff_t>(next),
               line.begin() + static_cast<std::ptrdiff_t>(to));
  };
  for (std::string& line : columns.rows) squeeze(line);
  squeeze(columns.unaligned);
  squeeze(columns.solitary);
}

Extension extendBlockEnds(const RegionAligner& aligner, const Flanks& before, const Flanks& after,
                          BlockColumns& block, const RecordEnds& beforeEnds,
                          const RecordEnds& afterEnds) {
  Extension extension;
  if (block.rows.empty()) return extension;
  extension.after = extendEndInSteps(aligner, after, afterEnds, true, block);
  extension.before = extendEndInSteps(aligner, before, beforeEnds, false, block);
  return extension;
}

namespace {

// How many genomes an end of a whole block went on in (took in some of its flank).
std::size_t goingOnAt(const WholeBlock& block, bool after) {
  const std::vector<std::size_t>& grown = after ? block.grown.after : block.grown.before;
  return static_cast<std::size_t>(
      std::count_if(grown.begin(), grown.end(), [](std::size_t bases) { return bases > 0; }));
}

// Each base a block's end took in of genome g, nearest the block first, scored over the pairs
// it makes in its column with the bases of other rows (up to kMostScoredRows of them): a match
// above what chance brings, a mismatch below.
constexpr std::size_t kMostScoredRows = 16;
std::vector<long long> grownBaseScores(const BlockColumns& columns, std::size_t g,
                                       std::size_t grown, bool after) {
  const std::string& row = columns.rows[g];
  std::vector<std::size_t> at;  // the columns of the grown bases, outermost first
  for (std::size_t walked = 0; walked < row.size() && at.size() < grown; ++walked) {
    const std::size_t column = after ? row.size() - 1 - walked : walked;
    if (row[column] != kGap) at.push_back(column);
  }
  std::reverse(at.begin(), at.end());
  std::vector<long long> scores;
  for (const std::size_t column : at) {
    long long score = 0;
    std::size_t scored = 0;
    for (std::size_t h = 0; h < columns.rows.size() && scored < kMostScoredRows; ++h) {
      if (h == g || columns.rows[h][column] == kGap) continue;
      ++scored;
      score += columnAboveChance({&row, &columns.rows[h]}, column);
    }
    scores.push_back(score);
  }
  return scores;
}

}  // namespace

Flank flankOf(const std::string& sequence, const std::vector<SequenceRecord>& records,
              const std::vector<bool>& taken, std::int64_t from, int step, bool complement) {
  Flank flank;
  flank.from = from;
  flank.step = step;
  const auto length = static_cast<std::int64_t>(sequence.size());
  if (from < 0 || from >= length) {
    flank.recordEnd = true;  // the genome's own end
    return flank;
  }
  if (taken[static_cast<std::size_t>(from)]) return flank;
  const std::int64_t edge = from - step;  // the block's own base beside the flank
  if (edge < 0 || edge >= length) return flank;
  const std::size_t record = recordAt(records, edge);
  std::int64_t run = 0;
  const auto reach = static_cast<std::int64_t>(2 * kMostFlank);
  bool recordEnds = false;
  for (std::int64_t at = from; run < reach; at += step) {
    if (at < 0 || at >= length || recordAt(records, at) != record ||
        droppedBetween(records[record], at - step, at)) {
      recordEnds = true;
      break;
    }
    if (taken[static_cast<std::size_t>(at)]) {
      flank.blockBeyond = true;
      break;
    }
    ++run;
  }
  flank.run = run;
  flank.recordEnd = recordEnds && run <= static_cast<std::int64_t>(kMostFlank);
  const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(kMostFlank), run);
  if (count <= 0) return flank;
  const std::int64_t low = step > 0 ? from : from - count + 1;
  std::string bases = sequence.substr(static_cast<std::size_t>(low), static_cast<std::size_t>(count));
  // A row on the reverse strand reads the stored text backward, complemented; either way the
  // stored stretch in the row's order is the stretch itself or its reverse complement.
  flank.bases = complement ? reverseComplement(bases) : bases;
  return flank;
}

void splitSharedRuns(std::vector<WholeBlock>& whole, std::size_t genomes) {
  struct Claim {
    std::size_t block;
    bool after;         // the block's end after its last column
    std::int64_t runLow;
    std::int64_t runHigh;
    bool fromLow;       // the claim grows up from runLow, else down from runHigh
    std::size_t support;  // genomes its end went on in, before any end was shortened
  };
  std::vector<std::array<std::size_t, 2>> support(whole.size());
  for (std::size_t b = 0; b < whole.size(); ++b) {
    if (whole[b].grown.after.empty()) continue;
    support[b] = {goingOnAt(whole[b], false), goingOnAt(whole[b], true)};
  }
  for (std::size_t g = 0; g < genomes; ++g) {
    std::vector<Claim> claims;
    for (std::size_t b = 0; b < whole.size(); ++b) {
      if (whole[b].grown.after.empty()) continue;
      for (const bool after : {false, true}) {
        const Flank& flank = after ? whole[b].after[g] : whole[b].before[g];
        const std::size_t grown = after ? whole[b].grown.after[g] : whole[b].grown.before[g];
        if (!flank.blockBeyond || grown == 0) continue;
        const bool up = flank.step > 0;
        claims.push_back({b, after, up ? flank.from : flank.from - flank.run + 1,
                          up ? flank.from + flank.run : flank.from + 1, up,
                          support[b][after ? 1 : 0]});
      }
    }
    std::stable_sort(claims.begin(), claims.end(), [](const Claim& left, const Claim& right) {
      return std::tie(left.runLow, left.fromLow) < std::tie(right.runLow, right.fromLow);
    });
    for (std::size_t k = 0; k + 1 < claims.size(); ++k) {
      const Claim& down = claims[k];
      const Claim& up = claims[k + 1];
      if (down.runLow != up.runLow || down.fromLow || !up.fromLow) continue;
      std::size_t& downGrown = down.after ? whole[down.block].grown.after[g]
                                          : whole[down.block].grown.before[g];
      std::size_t& upGrown =
          up.after ? whole[up.block].grown.after[g] : whole[up.block].grown.before[g];
      const std::int64_t upEnd = up.runLow + static_cast<std::int64_t>(upGrown);
      const std::int64_t downStart = down.runHigh - static_cast<std::int64_t>(downGrown);
      if (upEnd <= downStart) continue;
      std::int64_t middle = up.support > down.support ? upEnd : downStart;
      if (up.support == down.support) {
        const std::vector<long long> upScores =
            grownBaseScores(whole[up.block].columns, g, upGrown, up.after);
        const std::vector<long long> downScores =
            grownBaseScores(whole[down.block].columns, g, downGrown, down.after);
        // The cut at downStart gives the whole overlap to the block that grew down into it.
        long long total = 0;
        for (std::int64_t at = downStart; at < upEnd; ++at) {
          total += downScores[static_cast<std::size_t>(down.runHigh - 1 - at)];
        }
        const std::int64_t centre = (upEnd + downStart) / 2;
        long long best = total;
        middle = downStart;
        for (std::int64_t cut = downStart + 1; cut <= upEnd; ++cut) {
          total += upScores[static_cast<std::size_t>(cut - 1 - up.runLow)] -
                   downScores[static_cast<std::size_t>(down.runHigh - cut)];
          if (total > best || (total == best && std::abs(cut - centre) < std::abs(middle - centre))) {
            best = total;
            middle = cut;
          }
        }
      }
      const auto upKeeps = static_cast<std::size_t>(middle - up.runLow);
      const auto downKeeps = static_cast<std::size_t>(down.runHigh - middle);
      shortenEnd(whole[up.block].columns, g, upGrown - upKeeps, up.after);
      shortenEnd(whole[down.block].columns, g, downGrown - downKeeps, down.after);
      upGrown = upKeeps;
      downGrown = downKeeps;
    }
  }
}

}  // namespace vorlyn
