#include "base/coverage.h"

#include <algorithm>
#include <numeric>

namespace vorlyn {

CoverageMask::CoverageMask(std::size_t genomeLength) : counts_(genomeLength + 1, 0) {
  counts_.back() = 1;
}

void CoverageMask::count(std::int64_t start, std::int64_t end) {
  for (auto x = static_cast<std::size_t>(start); x < static_cast<std::size_t>(end); ++x) {
    if (counts_[x] < 255) ++counts_[x];
  }
}

void CoverageMask::uncount(std::int64_t start, std::int64_t end) {
  for (auto x = static_cast<std::size_t>(start); x < static_cast<std::size_t>(end); ++x) {
    if (counts_[x] > 0) --counts_[x];
  }
}

std::int64_t CoverageMask::firstCoveredFrom(std::int64_t from) const {
  const auto size = static_cast<std::int64_t>(counts_.size());
  std::int64_t x = from;
  while (x < size && at(x) == 0) ++x;
  return std::min(x, size);
}

std::vector<std::int64_t> CoverageMask::firstCoveredFrom(
    const std::vector<std::int64_t>& from) const {
  const auto size = static_cast<std::int64_t>(counts_.size());
  // The queries in order, each beside its index: sorting the pairs reads them in place, where
  // sorting the indices alone would fetch a query from afar at every comparison. Queries that
  // come in order already (the ends of MUMs sorted along this genome) are not sorted at all.
  std::vector<std::pair<std::int64_t, std::size_t>> order(from.size());
  for (std::size_t k = 0; k < from.size(); ++k) order[k] = {from[k], k};
  if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());

  // The cursor only moves forward: once it rests on a covered byte found for an earlier query,
  // that byte is also the answer for every later query up to it.
  std::vector<std::int64_t> answers(from.size(), size);
  std::int64_t cursor = 0;
  for (const auto& [query, index] : order) {
    const std::int64_t start = std::max<std::int64_t>(query, 0);
    if (start >= size) break;
    cursor = std::max(cursor, start);
    while (cursor < size && counts_[static_cast<std::size_t>(cursor)] == 0) ++cursor;
    answers[index] = cursor;
  }
  return answers;
}

std::int64_t CoverageMask::lastCoveredBefore(std::int64_t before) const {
  std::int64_t x = before - 1;
  while (x >= 0 && at(x) == 0) --x;
  return x;
}

bool CoverageMask::freeStretch(std::int64_t from, std::int64_t to) const {
  for (std::int64_t x = from; x < to; ++x) {
    if (at(x) != 0) return false;
  }
  return true;
}

bool CoverageMask::takeFreeStretch(std::size_t& cursor, std::size_t& first, std::size_t& last) {
  while (cursor < counts_.size() && counts_[cursor] != 0) counts_[cursor++] = 1;
  if (cursor == counts_.size()) return false;
  first = cursor;
  while (cursor < counts_.size() && counts_[cursor] == 0) counts_[cursor++] = 1;
  last = cursor - 1;
  return true;
}

}  // namespace vorlyn
