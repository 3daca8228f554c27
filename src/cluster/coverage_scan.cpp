#include "cluster/coverage_scan.h"

#include <algorithm>
#include <numeric>

#include "driver/fatal.h"

namespace vorlyn {

void countCoverage(Framework& framework, const Mum& mum, int delta) {
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    auto& mask = framework.coverage.at(g);
    const std::int64_t start = mum.starts.at(g);
    const std::int64_t end = mum.ends.at(g);
    if (start >= end) continue;
    if (start < 0 || end > static_cast<std::int64_t>(mask.size())) {
      failInternal("MUM " + std::to_string(mum.id) + " lies outside genome " +
                   std::to_string(g + 1));
    }
    for (auto x = static_cast<std::size_t>(start); x < static_cast<std::size_t>(end); ++x) {
      std::uint8_t& count = mask[x];
      if (delta > 0 && count < 255) ++count;
      if (delta < 0 && count > 0) --count;
    }
  }
}

std::vector<std::int64_t> firstCoveredFrom(const std::vector<std::uint8_t>& mask,
                                           const std::vector<std::int64_t>& queries) {
  const auto size = static_cast<std::int64_t>(mask.size());
  std::vector<std::size_t> order(queries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return queries[a] < queries[b]; });

  // The cursor only moves forward: once it rests on a covered byte found for an earlier query,
  // that byte is also the answer for every later query up to it.
  std::vector<std::int64_t> answers(queries.size(), size);
  std::int64_t cursor = 0;
  for (const std::size_t index : order) {
    const std::int64_t from = std::max<std::int64_t>(queries[index], 0);
    if (from >= size) break;
    cursor = std::max(cursor, from);
    while (cursor < size && mask[static_cast<std::size_t>(cursor)] == 0) ++cursor;
    answers[index] = cursor;
  }
  return answers;
}

}  // namespace vorlyn
