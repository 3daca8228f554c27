// The work list of the recursive search: regions still to be searched, ordered by their start
// in the reference. Shared by Step 2 (which seeds it) and Step 3 (which empties it).
#pragma once

#include <cstdint>
#include <map>

#include "base/framework.h"
#include "search/records.h"

namespace vorlyn {

// Appends the regions before and after every anchor cluster to the Framework's region queue,
// skipping a region equal to its neighbour and any not longer than q in some genome.
void seedRegionQueue(Framework& framework);

// Whether a region goes on the queue: longer than q in every genome (and never negative).
bool queueable(const Framework& framework, const Region& region);

// Regions kept in reference-start order; regions with equal starts keep the order in which
// they arrived, and a region equal to one already waiting is not added again. Each step is
// logarithmic in the queue size, so the queue is never re-sorted as a whole.
class RegionQueue {
 public:
  bool empty() const { return waiting.empty(); }
  std::size_t size() const { return waiting.size(); }
  void add(Region region);
  Region takeFirst();

 private:
  std::multimap<std::int64_t, Region> waiting;  // keyed by the start in genome 0
};

}  // namespace vorlyn
