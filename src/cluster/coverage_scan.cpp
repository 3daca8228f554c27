#include "cluster/coverage_scan.h"

#include <algorithm>
#include <numeric>

namespace vorlyn {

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
