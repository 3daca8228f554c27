#include <utility>

#include "refine/refine.h"
#include "refine/region_queue.h"
#include "search/anchor_search.h"

namespace vorlyn {

bool queueable(const Framework& framework, const Region& region) {
  // A stretch of negative length cannot be searched, whatever q allows.
  return region.minLength > framework.q && region.minLength >= 0;
}

void RegionQueue::add(Region region) {
  const std::int64_t referenceStart = region.starts.at(0);
  const auto [first, last] = waiting.equal_range(referenceStart);
  for (auto it = first; it != last; ++it) {
    if (it->second == region) return;
  }
  waiting.emplace_hint(last, referenceStart, std::move(region));
}

Region RegionQueue::takeFirst() {
  auto node = waiting.extract(waiting.begin());
  return std::move(node.mapped());
}

namespace {

// Searches one region and queues the stretches left beside every MUM it finds.
void searchRegion(Framework& framework, const Region& region, std::vector<Mum>& results,
                  RegionQueue& queue) {
  results.clear();
  ++framework.searchedRegionCount;
  anchorSearch(framework, region, results, false);
  for (Mum& mum : results) {
    Region before = regionBeside(framework, mum.starts, mum.ends, true);
    Region after = regionBeside(framework, mum.starts, mum.ends, false);
    if (queueable(framework, before)) queue.add(std::move(before));
    if (queueable(framework, after)) queue.add(std::move(after));
    framework.mums.push_back(std::move(mum));
  }
}

}  // namespace

bool recursiveMumSearch(Framework& framework) {
  std::vector<Region> seeded = std::move(framework.regionQueue);
  framework.regionQueue.clear();
  std::vector<Mum> results;
  if (!seeded.empty()) {
    // The seeded regions are in anchor order, not yet sorted: the first one is taken as it
    // stands, and the rest join the ordered queue.
    RegionQueue queue;
    for (std::size_t i = 1; i < seeded.size(); ++i) queue.add(std::move(seeded[i]));
    searchRegion(framework, seeded.front(), results, queue);
    seeded.clear();
    seeded.shrink_to_fit();
    while (!queue.empty()) searchRegion(framework, queue.takeFirst(), results, queue);
  }
  return !framework.mums.empty();
}

}  // namespace vorlyn
