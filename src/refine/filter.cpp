#include <algorithm>
#include <cstdlib>

#include "refine/refine.h"
#include "search/anchor_search.h"

namespace vorlyn {
namespace {

// The largest distance a short MUM may keep from either neighbour, in every genome.
constexpr std::int64_t kLargestGap = 5000;

// Whether left and right follow each other within the allowed distance in every genome with
// nothing covered strictly between them (the first position after left is not tested).
bool consistentNeighbours(const Framework& framework, const Mum& left, const Mum& right) {
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    const std::int64_t leftEnd = left.ends.at(g);
    const std::int64_t rightStart = right.starts.at(g);
    const std::int64_t distance = std::llabs(rightStart) - std::llabs(leftEnd);
    if (distance < 0 || distance > kLargestGap) return false;
    if (!framework.coverage.at(g).freeStretch(leftEnd + 1, rightStart)) return false;
  }
  return true;
}

}  // namespace

void filterSpuriousMums(Framework& framework, std::int32_t randomMumLength) {
  auto& mums = framework.mums;
  std::stable_sort(mums.begin(), mums.end());
  if (mums.size() < 2) return;

  // One pass that compacts the kept MUMs to the front: positions [0, kept) hold the kept
  // ones, [examined, size) those not yet looked at, so "prev" is mums[kept - 1] and the MUM
  // that would move into a removed one's place is mums[examined + 1].
  const std::size_t last = mums.size() - 1;
  std::size_t kept = 0;
  for (std::size_t examined = 0; examined < last; ++examined) {
    const Mum& current = mums[examined];
    const bool keep =
        current.length > randomMumLength ||
        (consistentNeighbours(framework, current, mums[examined + 1]) &&
         (kept == 0 || consistentNeighbours(framework, mums[kept - 1], current)));
    if (keep) {
      if (kept != examined) mums[kept] = std::move(mums[examined]);
      ++kept;
    } else {
      ++framework.filteredMumCount;
      countCoverage(framework, current, -1);
    }
  }
  if (kept != last) mums[kept] = std::move(mums[last]);
  mums.erase(mums.begin() + static_cast<std::ptrdiff_t>(kept + 1), mums.end());
}

}  // namespace vorlyn
