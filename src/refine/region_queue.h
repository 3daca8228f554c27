// The work list of the recursive search: regions still to be searched, ordered by their start
// in the reference. Shared by Step 2 (which seeds it) and Step 3 (which empties it).
#pragma once

#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <vector>

#include <tbb/task_group.h>

#include "base/framework.h"
#include "search/anchor_search.h"
#include "base/records.h"

namespace vorlyn {

// Appends the regions before and after every anchor cluster to the Framework's region queue,
// skipping a region equal to its neighbour and any not longer than q in some genome.
void seedRegionQueue(Framework& framework);

// Whether a region goes on the queue: longer than q in every genome (and never negative).
bool queueable(const Framework& framework, const Region& region);

// Regions kept in reference-start order; regions with equal starts keep the order in which
// they arrived, and a region equal to one already waiting is not added again. Each step is
// logarithmic in the queue size, so the queue is never re-sorted as a whole.
// A waiting region may carry the candidates of its search, found ahead of its turn.
class RegionQueue {
 public:
  // The search of a waiting region, running or done on a worker.
  struct Search {
    tbb::task_group group;
    std::shared_ptr<const RegionCandidates> candidates;
    std::exception_ptr failure;  // what the search threw, if anything
  };
  struct Waiting {
    Region region;
    std::shared_ptr<const RegionCandidates> candidates;  // found elsewhere, or null
    std::shared_ptr<Search> search;                      // started ahead of its turn, or null
  };

  bool empty() const { return waiting.empty(); }
  std::size_t size() const { return waiting.size(); }
  // A region may come with its candidates, found elsewhere ahead of its turn.
  void add(Region region, std::shared_ptr<const RegionCandidates> candidates = nullptr);
  Waiting takeFirst();
  // Of the first `count` waiting regions in queue order, those without candidates and without
  // a search started.
  std::vector<Waiting*> unstarted(std::size_t count);

 private:
  std::multimap<std::int64_t, Waiting> waiting;  // keyed by the start in genome 0
};

}  // namespace vorlyn
