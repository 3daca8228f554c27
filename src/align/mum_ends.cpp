#include "align/mum_ends.h"

#include <tbb/parallel_for.h>

#include <algorithm>

namespace vorlyn {
namespace {

// A window takes this many bases of the MUM (at most half of it, so that the windows of its two
// ends never meet inside it) and reaches at least as far beyond its end.
constexpr std::size_t kMumEdge = 10;
// Windows that find no column without gaps within this many columns of the MUM end are left
// alone: an indel that long is no chance match's doing.
constexpr std::size_t kLongestReach = 80;
// Columns between two trusted MUMs that are aligned again as one window at most (a wider
// stretch is split at its longest short MUM): the built-in aligner's work grows with the square
// of a window's width. Windows of 1000 columns took a fifth less time on the bench's most
// divergent sets and lost 0.02 points of sensitivity there.
constexpr std::size_t kLongestUnpinned = 3000;
// A short MUM whose neighbours on either side, this many columns each, hold no gap and pair
// every two rows above chance stands where its homology put it, not where a chance match
// pinned it: it stays pinned, and its stretch is aligned again as the windows between such
// MUMs.
constexpr std::size_t kSteadyFlank = 5;

struct Window {
  std::size_t first = 0;  // columns [first, last) of the block
  std::size_t last = 0;
};

bool gapless(const std::vector<std::string>& rows, std::size_t column) {
  return std::none_of(rows.begin(), rows.end(),
                      [&](const std::string& row) { return row[column] == kGap; });
}

bool fixedColumn(const BlockColumns& block, std::size_t column) {
  return block.unaligned[column] || block.solitary[column];
}

bool gapIn(const std::vector<std::string>& rows, std::size_t from, std::size_t to) {
  for (std::size_t column = from; column < to; ++column) {
    if (!gapless(rows, column)) return true;
  }
  return false;
}

// The window after a MUM that ends at column end, or none (first == last). limit: the first
// column it may not take (the next MUM's own edge).
Window windowAfter(const BlockColumns& block, std::size_t mumFirst, std::size_t end,
                   std::size_t limit) {
  const std::size_t edge = std::min(kMumEdge, (end - mumFirst) / 2);
  if (edge == 0 || end >= limit) return {};
  for (std::size_t column = end; column < limit && column <= end + kLongestReach; ++column) {
    if (fixedColumn(block, column)) return {};
    if (column >= end + kMumEdge && gapless(block.rows, column)) {
      if (!gapIn(block.rows, end, column)) return {};
      return {end - edge, column};
    }
  }
  // The limit is a MUM column, without gaps too.
  if (limit < block.unaligned.size() && limit <= end + kLongestReach && gapIn(block.rows, end, limit)) {
    return {end - edge, limit};
  }
  return {};
}

// The window before a MUM that starts at column start and ends at mumEnd, or none. floor: the
// first column it may take.
Window windowBefore(const BlockColumns& block, std::size_t start, std::size_t mumEnd,
                    std::size_t floor) {
  const std::size_t edge = std::min(kMumEdge, (mumEnd - start) / 2);
  if (edge == 0 || start <= floor) return {};
  for (std::size_t column = start; column-- > floor && column + kLongestReach >= start;) {
    if (fixedColumn(block, column)) return {};
    if (column + kMumEdge < start && gapless(block.rows, column)) {
      if (!gapIn(block.rows, column + 1, start)) return {};
      return {column + 1, start + edge};
    }
  }
  return {};
}


// One pair of rows over columns [from, to): a pair of bases at the aligner's weight (N matches
// nothing) less `chance`; a run of gaps in one row the aligner's opening weight, and `extend`
// for each further column of it; two gaps nothing.
long long pairScore(const std::string& one, const std::string& other, std::size_t from,
                    std::size_t to, long long extend, long long chance) {
  long long score = 0;
  int openGap = -1;  // which of the two rows has the gap run the pair is in; -1: none
  for (std::size_t column = from; column < to; ++column) {
    const bool oneGap = one[column] == kGap;
    const bool otherGap = other[column] == kGap;
    if (oneGap && otherGap) continue;
    if (oneGap || otherGap) {
      const int gapRow = oneGap ? 0 : 1;
      score += gapRow == openGap ? extend : kGapOpenScore;
      openGap = gapRow;
      continue;
    }
    openGap = -1;
    score += (one[column] == other[column] && one[column] != 'N' ? kMatchScore : kMismatchScore) -
             chance;
  }
  return score;
}

// Whether the kSteadyFlank columns before first and after end hold no gap and pair every two
// rows above chance (see kSteadyFlank); both stretches lie inside the rows.
bool steadyMum(const std::vector<std::string>& rows, std::size_t first, std::size_t end) {
  if (gapIn(rows, first - kSteadyFlank, first) || gapIn(rows, end, end + kSteadyFlank)) {
    return false;
  }
  for (std::size_t a = 0; a < rows.size(); ++a) {
    for (std::size_t b = a + 1; b < rows.size(); ++b) {
      const std::vector<const std::string*> pair = {&rows[a], &rows[b]};
      long long score = 0;
      for (std::size_t k = 0; k < kSteadyFlank; ++k) {
        score += columnAboveChance(pair, first - kSteadyFlank + k) + columnAboveChance(pair, end + k);
      }
      if (score <= 0) return false;
    }
  }
  return true;
}

// Each window's columns aligned again by the built-in aligner, unpinned, or nothing where the
// new columns score no better than the old. Each window fills its own slot, so the rows are the
// same for any thread count.
std::vector<std::vector<std::string>> alignWindows(const RegionAligner& aligner,
                                                   const BlockColumns& block,
                                                   const std::vector<Window>& windows) {
  std::vector<std::vector<std::string>> replaced(windows.size());
  tbb::parallel_for(std::size_t{0}, windows.size(), [&](std::size_t job) {
    const Window& window = windows[job];
    std::vector<std::string> old;
    std::vector<std::string> texts;
    for (const std::string& row : block.rows) {
      old.push_back(row.substr(window.first, window.last - window.first));
      texts.emplace_back();
      for (char column : old.back()) {
        if (column != kGap) texts.back() += column;
      }
    }
    RegionRows again = aligner.align(texts);
    if (again.fault.empty() && sumOfPairsScore(again.rows) > sumOfPairsScore(old)) {
      replaced[job] = std::move(again.rows);
    }
  });
  return replaced;
}

// Puts the windows' new columns (windows left to right, apart) in place of their old ones; a
// window without new columns stays as it was. Whether any window changed.
bool spliceWindows(BlockColumns& block, const std::vector<Window>& windows,
                   const std::vector<std::vector<std::string>>& replaced) {
  BlockColumns result;
  result.rows.assign(block.rows.size(), {});
  std::size_t from = 0;
  const auto copyUpTo = [&](std::size_t to) {
    for (std::size_t g = 0; g < block.rows.size(); ++g) result.rows[g].append(block.rows[g], from, to - from);
    for (std::size_t column = from; column < to; ++column) {
      result.unaligned.push_back(block.unaligned[column]);
      result.solitary.push_back(block.solitary[column]);
    }
    from = to;
  };
  bool changed = false;
  for (std::size_t job = 0; job < windows.size(); ++job) {
    if (replaced[job].empty()) continue;
    changed = true;
    copyUpTo(windows[job].first);
    for (std::size_t g = 0; g < block.rows.size(); ++g) result.rows[g] += replaced[job][g];
    result.unaligned.resize(result.rows.front().size(), false);
    result.solitary.resize(result.rows.front().size(), false);
    from = windows[job].last;
  }
  if (!changed) return false;
  copyUpTo(block.unaligned.size());
  block = std::move(result);
  return true;
}

}  // namespace

long long sumOfPairsScore(const std::vector<std::string>& rows) {
  long long score = 0;
  const std::size_t width = rows.empty() ? 0 : rows.front().size();
  for (std::size_t one = 0; one < rows.size(); ++one) {
    for (std::size_t other = one + 1; other < rows.size(); ++other) {
      score += pairScore(rows[one], rows[other], 0, width, kGapExtendScore, 0);
    }
  }
  return score;
}

long long columnAboveChance(const std::vector<const std::string*>& rows, std::size_t column) {
  long long score = 0;
  for (std::size_t a = 0; a < rows.size(); ++a) {
    for (std::size_t b = a + 1; b < rows.size(); ++b) {
      const char one = (*rows[a])[column];
      const char other = (*rows[b])[column];
      if (one == kGap && other == kGap) continue;
      score -= kChancePairScore;
      if (one == kGap || other == kGap) {
        score += kGapExtendScore;
      } else {
        score += one == other ? kMatchScore : kMismatchScore;
      }
    }
  }
  return score;
}

void unpinShortMums(const RegionAligner& aligner,
                    std::vector<std::pair<std::size_t, std::size_t>>& mums, BlockColumns& block) {
  if (block.rows.empty() || mums.empty()) return;
  const std::size_t width = block.unaligned.size();
  // The stretches between consecutive trusted MUMs (or a block edge and the trusted MUM
  // nearest it) that hold short ones, left to right; a stretch too wide for one window is split
  // at its longest short MUM, which stays pinned.
  std::vector<Window> windows;
  std::vector<std::pair<std::size_t, std::size_t>> shortMums;  // [first, end) in mums, per window
  const auto length = [&](std::size_t k) { return mums[k].second - mums[k].first; };
  const auto addWindows = [&](const auto& self, std::size_t from, std::size_t to,
                              std::size_t first, std::size_t end) -> void {
    if (first >= end || from >= to) return;
    if (to - from > kLongestUnpinned) {
      std::size_t longest = first;
      for (std::size_t k = first + 1; k < end; ++k) {
        if (length(k) > length(longest)) longest = k;
      }
      self(self, from, mums[longest].first, first, longest);
      self(self, mums[longest].second, to, longest + 1, end);
      return;
    }
    for (std::size_t column = from; column < to; ++column) {
      if (fixedColumn(block, column)) return;
    }
    // Without a gap in a window, its short MUMs pin nothing out of line.
    const auto addWindow = [&](std::size_t start, std::size_t stop, std::size_t mumsFrom,
                               std::size_t mumsTo) {
      if (start >= stop || !gapIn(block.rows, start, stop)) return;
      windows.push_back({start, stop});
      shortMums.emplace_back(mumsFrom, mumsTo);
    };
    std::size_t start = from;
    std::size_t mumsFrom = first;
    for (std::size_t k = first; k < end; ++k) {
      const auto [mumFirst, mumEnd] = mums[k];
      if (mumFirst < start + kSteadyFlank || mumEnd + kSteadyFlank > to ||
          !steadyMum(block.rows, mumFirst, mumEnd)) {
        continue;
      }
      addWindow(start, mumFirst, mumsFrom, k);
      start = mumEnd;
      mumsFrom = k + 1;
    }
    addWindow(start, to, mumsFrom, end);
  };
  std::size_t from = 0;   // the first column after the last trusted MUM
  std::size_t since = 0;  // the first MUM after the last trusted one
  for (std::size_t k = 0; k <= mums.size(); ++k) {
    const bool blockEnd = k == mums.size();
    if (!blockEnd && length(k) < kTrustedMum) continue;
    addWindows(addWindows, from, blockEnd ? width : mums[k].first, since, k);
    if (!blockEnd) {
      from = mums[k].second;
      since = k + 1;
    }
  }
  const std::vector<std::vector<std::string>> replaced = alignWindows(aligner, block, windows);

  // The MUMs of a window aligned again no longer stand in columns of their own; the others
  // move with the columns before them.
  std::vector<std::pair<std::size_t, std::size_t>> kept;
  std::ptrdiff_t shift = 0;
  std::size_t window = 0;
  for (std::size_t k = 0; k < mums.size(); ++k) {
    while (window < windows.size() && shortMums[window].second <= k) {
      if (!replaced[window].empty()) {
        shift += static_cast<std::ptrdiff_t>(replaced[window].front().size()) -
                 static_cast<std::ptrdiff_t>(windows[window].last - windows[window].first);
      }
      ++window;
    }
    if (window < windows.size() && shortMums[window].first <= k && !replaced[window].empty()) {
      continue;
    }
    kept.emplace_back(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mums[k].first) + shift),
                      static_cast<std::size_t>(static_cast<std::ptrdiff_t>(mums[k].second) + shift));
  }
  if (spliceWindows(block, windows, replaced)) mums = std::move(kept);
}

std::vector<std::size_t> relatedGroups(const std::vector<std::string>& rows, std::size_t from,
                                       std::size_t to) {
  const std::size_t count = rows.size();
  std::vector<std::size_t> group(count);
  for (std::size_t g = 0; g < count; ++g) group[g] = g;
  const auto root = [&](std::size_t g) {
    while (group[g] != g) g = group[g];
    return g;
  };
  std::vector<bool> holds(count, false);
  for (std::size_t g = 0; g < count; ++g) {
    for (std::size_t column = from; column < to && !holds[g]; ++column) holds[g] = rows[g][column] != kGap;
  }
  for (std::size_t g = 0; g < count; ++g) {
    for (std::size_t h = g + 1; h < count; ++h) {
      if (!holds[g] || !holds[h]) continue;
      // An indel is one event whatever its length: weighed column by column, the long indels
      // of diverged homology cut apart rows that the bases around them pair (the bench's
      // rearranged sets 2.5 % diverged lost up to 0.005 points of sensitivity so).
      if (pairScore(rows[g], rows[h], from, to, 0, kChancePairScore) <= 0) continue;
      // The lower root stays, so that a group is numbered by its lowest row.
      const std::size_t one = root(g);
      const std::size_t other = root(h);
      group[std::max(one, other)] = std::min(one, other);
    }
  }
  for (std::size_t g = 0; g < count; ++g) group[g] = holds[g] ? root(g) : count;
  return group;
}

std::vector<std::string> groupRows(const std::vector<std::string>& rows,
                                   const std::vector<std::size_t>& group, std::size_t root,
                                   std::size_t from, std::size_t to) {
  std::vector<std::string> own(rows.size());
  for (std::size_t column = from; column < to; ++column) {
    bool any = false;
    for (std::size_t g = 0; g < rows.size() && !any; ++g) {
      any = group[g] == root && rows[g][column] != kGap;
    }
    if (!any) continue;
    for (std::size_t g = 0; g < rows.size(); ++g) own[g] += group[g] == root ? rows[g][column] : kGap;
  }
  return own;
}

void separateEdgeTails(const std::vector<std::pair<std::size_t, std::size_t>>& mums,
                       BlockColumns& block) {
  const std::size_t genomes = block.rows.size();
  if (genomes < 3 || mums.empty()) return;
  const std::size_t width = block.unaligned.size();
  const auto trusted = [&](std::size_t k) { return mums[k].second - mums[k].first >= kTrustedMum; };
  std::size_t firstTrusted = mums.size();
  std::size_t lastTrusted = mums.size();
  for (std::size_t k = 0; k < mums.size(); ++k) {
    if (!trusted(k)) continue;
    if (firstTrusted == mums.size()) firstTrusted = k;
    lastTrusted = k;
  }
  if (firstTrusted == mums.size()) return;
  const auto separate = [&](std::size_t from, std::size_t to) -> std::vector<std::string> {
    if (to < from + kLeastTail) return {};
    for (std::size_t column = from; column < to; ++column) {
      if (fixedColumn(block, column)) return {};
    }
    const std::vector<std::size_t> group = relatedGroups(block.rows, from, to);
    std::vector<std::size_t> roots;
    for (std::size_t g = 0; g < genomes; ++g) {
      if (group[g] == g) roots.push_back(g);
    }
    if (roots.size() < 2) return {};
    std::vector<std::string> split(genomes);
    for (std::size_t r : roots) {
      const std::vector<std::string> own = groupRows(block.rows, group, r, from, to);
      for (std::size_t g = 0; g < genomes; ++g) split[g] += own[g];
    }
    return split;
  };
  const auto put = [&](std::size_t from, std::size_t to, const std::vector<std::string>& split) {
    if (split.empty()) return;
    for (std::size_t g = 0; g < genomes; ++g) block.rows[g].replace(from, to - from, split[g]);
    const std::size_t wide = split.front().size();
    const auto at = static_cast<std::ptrdiff_t>(from);
    block.unaligned.erase(block.unaligned.begin() + at, block.unaligned.begin() + static_cast<std::ptrdiff_t>(to));
    block.unaligned.insert(block.unaligned.begin() + at, wide, false);
    block.solitary.erase(block.solitary.begin() + at, block.solitary.begin() + static_cast<std::ptrdiff_t>(to));
    block.solitary.insert(block.solitary.begin() + at, wide, true);
  };
  // The end after the last trusted MUM first, so that the columns before stay where they are.
  put(mums[lastTrusted].second, width, separate(mums[lastTrusted].second, width));
  put(0, mums[firstTrusted].first, separate(0, mums[firstTrusted].first));
}

void realignMumEnds(const RegionAligner& aligner,
                    const std::vector<std::pair<std::size_t, std::size_t>>& mums,
                    BlockColumns& block) {
  if (block.rows.empty() || mums.empty()) return;
  // The windows, left to right, none sharing a column with the one before.
  std::vector<Window> windows;
  std::size_t untaken = 0;  // first column no window has taken
  for (std::size_t k = 0; k < mums.size(); ++k) {
    const auto [first, end] = mums[k];
    const Window before = windowBefore(block, first, end, untaken);
    if (before.first < before.last) {
      windows.push_back(before);
      untaken = before.last;
    }
    const std::size_t next = k + 1 < mums.size() ? mums[k + 1].first : block.unaligned.size();
    const Window after = windowAfter(block, std::max(first, untaken), end, next);
    if (after.first < after.last && after.first >= untaken) {
      windows.push_back(after);
      untaken = after.last;
    }
  }
  spliceWindows(block, windows, alignWindows(aligner, block, windows));
}

}  // namespace vorlyn
