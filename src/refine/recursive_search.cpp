#include <algorithm>
#include <memory>
#include <utility>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_group.h>

#include "refine/refine.h"
#include "refine/region_queue.h"
#include "base/console.h"
#include "base/fatal.h"
#include "search/anchor_search.h"

namespace vorlyn {

bool queueable(const Framework& framework, const Region& region) {
  // A stretch of negative length cannot be searched, whatever q allows.
  return region.minLength > framework.q && region.minLength >= 0;
}

void RegionQueue::add(Region region, std::shared_ptr<const RegionCandidates> candidates) {
  const std::int64_t referenceStart = region.starts.at(0);
  const auto [first, last] = waiting.equal_range(referenceStart);
  for (auto it = first; it != last; ++it) {
    if (it->second.region == region) return;
  }
  waiting.emplace_hint(last, referenceStart,
                       Waiting{std::move(region), std::move(candidates), nullptr});
}

RegionQueue::Waiting RegionQueue::takeFirst() {
  auto node = waiting.extract(waiting.begin());
  return std::move(node.mapped());
}

std::vector<RegionQueue::Waiting*> RegionQueue::unstarted(std::size_t count) {
  std::vector<Waiting*> found;
  std::size_t seen = 0;
  for (auto it = waiting.begin(); it != waiting.end() && seen < count; ++it, ++seen) {
    if (it->second.candidates == nullptr && it->second.search == nullptr) {
      found.push_back(&it->second);
    }
  }
  return found;
}

namespace {

// The workers the run allows (--threads).
std::size_t workerCount() {
  return std::max<std::size_t>(
      1, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

// Starts the searches of the first waiting regions on the workers. Which MUMs a region yields
// depends on the coverage left by the regions before it, but its candidates do not: they rest
// on the sequences alone (which the acceptance never changes). So the workers search ahead of
// the queue while the regions are still taken, checked and counted in one by one in queue
// order: the same MUMs, the same queue. Every region is searched exactly once, so searching
// ahead wastes no work, and no worker waits for the others between regions.
void startAhead(const Framework& framework, RegionQueue& queue, std::size_t ahead) {
  for (RegionQueue::Waiting* entry : queue.unstarted(ahead)) {
    entry->search = std::make_shared<RegionQueue::Search>();
    RegionQueue::Search& search = *entry->search;
    search.group.run([&framework, &search, region = entry->region] {
      try {
        search.candidates =
            std::make_shared<const RegionCandidates>(findRegionCandidates(framework, region));
      } catch (...) {
        // Raised when the region's turn comes, so that a failure ends the run at the same place.
        search.failure = std::current_exception();
      }
    });
  }
}

// The candidates of a region taken from the queue: given, found ahead (waited for), or found
// now.
std::shared_ptr<const RegionCandidates> candidatesOf(const Framework& framework,
                                                     RegionQueue::Waiting& entry) {
  if (entry.candidates != nullptr) return entry.candidates;
  if (entry.search == nullptr) {
    return std::make_shared<const RegionCandidates>(findRegionCandidates(framework, entry.region));
  }
  entry.search->group.wait();
  if (entry.search->failure != nullptr) std::rethrow_exception(entry.search->failure);
  return entry.search->candidates;
}

// Searches one region and queues the stretches left beside every MUM it finds.
void searchRegion(Framework& framework, const Region& region, const RegionCandidates& candidates,
                  std::vector<Mum>& results, RegionQueue& queue) {
  results.clear();
  ++framework.searchedRegionCount;
  acceptRegionCandidates(framework, region, candidates, results);
  for (Mum& mum : results) {
    Region before = regionBeside(framework, mum.starts, mum.ends, true);
    Region after = regionBeside(framework, mum.starts, mum.ends, false);
    if (queueable(framework, before)) queue.add(std::move(before));
    if (queueable(framework, after)) queue.add(std::move(after));
    framework.mums.push_back(std::move(mum));
  }
}

}  // namespace

bool recursiveMumSearch(Framework& framework) { return recursiveMumSearch(framework, {}); }

std::vector<std::size_t> seededShare(std::size_t regionCount, std::size_t part,
                                     std::size_t parts) {
  // Every parts-th region: the seeded regions run along the reference, so neighbours, which
  // tend to be alike in length, go to different jobs.
  std::vector<std::size_t> share;
  for (std::size_t i = part; i < regionCount; i += parts) share.push_back(i);
  return share;
}

std::vector<RegionCandidates> findSeededCandidates(const Framework& framework,
                                                   const std::vector<std::size_t>& share) {
  std::vector<RegionCandidates> found(share.size());
  tbb::parallel_for(std::size_t{0}, share.size(), [&](std::size_t i) {
    found[i] = findRegionCandidates(framework, framework.regionQueue.at(share[i]));
  });
  return found;
}

bool recursiveMumSearch(Framework& framework, const SeededCandidates& seededCandidates) {
  std::vector<Region> seeded = std::move(framework.regionQueue);
  framework.regionQueue.clear();
  if (!seededCandidates.empty() && seededCandidates.size() != seeded.size()) {
    failInternal("candidates for " + std::to_string(seededCandidates.size()) + " of " +
                 std::to_string(seeded.size()) + " seeded regions");
  }
  const auto known = [&seededCandidates](std::size_t i) {
    return seededCandidates.empty() ? nullptr : seededCandidates[i];
  };
  std::vector<Mum> results;
  if (!seeded.empty()) {
    // The seeded regions are in anchor order, not yet sorted: the first one is taken as it
    // stands, and the rest join the ordered queue.
    RegionQueue queue;
    for (std::size_t i = 1; i < seeded.size(); ++i) queue.add(std::move(seeded[i]), known(i));
    const auto first = known(0) != nullptr
                           ? known(0)
                           : std::make_shared<const RegionCandidates>(
                                 findRegionCandidates(framework, seeded.front()));
    searchRegion(framework, seeded.front(), *first, results, queue);
    seeded.clear();
    seeded.shrink_to_fit();
    // One worker searches each region at its turn and keeps nothing in store.
    const std::size_t workers = workerCount();
    const std::size_t ahead = workers == 1 ? 0 : 8 * workers;
    std::size_t searched = 1;
    while (!queue.empty()) {
      showProgress("Step 3: regions searched", searched, searched + queue.size());
      if (ahead > 0) startAhead(framework, queue, ahead);
      RegionQueue::Waiting next = queue.takeFirst();
      const std::shared_ptr<const RegionCandidates> candidates = candidatesOf(framework, next);
      searchRegion(framework, next.region, *candidates, results, queue);
      ++searched;
    }
    showProgress("Step 3: regions searched", searched, searched);
  }
  return !framework.mums.empty();
}

}  // namespace vorlyn
