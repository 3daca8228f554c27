// Step 2 (anchors, from the whole-genome search or from an anchor file), Step 3 (the recursive
// search of the regions between matches) and Step 4 (the spurious-match filter).
// Reads: sequences, coverage masks, q, p, factor, the expressions.
// Writes: anchors, mums, clusters (one per anchor), anchorCount, regionQueue, coverage masks,
// filteredMumCount.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/framework.h"
#include "base/records.h"
#include "search/anchor_search.h"

namespace vorlyn {

bool searchAnchors(Framework& framework);
// Step 2 from the candidates of each window as `source` gives them (searched here, or read from
// the files of the jobs that searched them).
bool anchorsFromWindows(Framework& framework, const WindowSource& source);
bool loadAnchorFile(Framework& framework, const std::string& path);
bool recursiveMumSearch(Framework& framework);

// Step 3 with the seeded regions (the region queue Step 2 leaves) searched elsewhere: the
// candidates of every seeded region, in queue order; the regions found on the way are searched
// here. Empty: every region is searched here.
using SeededCandidates = std::vector<std::shared_ptr<const RegionCandidates>>;
bool recursiveMumSearch(Framework& framework, const SeededCandidates& seededCandidates);
// A job's share of the seeded regions (their indices in the queue), and their candidates.
std::vector<std::size_t> seededShare(std::size_t regionCount, std::size_t part,
                                     std::size_t parts);
std::vector<RegionCandidates> findSeededCandidates(const Framework& framework,
                                                   const std::vector<std::size_t>& share);

// The region before (before = true) or after a match given by its per-genome starts and ends.
Region regionBeside(const Framework& framework, const std::vector<std::int64_t>& starts,
                    const std::vector<std::int64_t>& ends, bool before);

void filterSpuriousMums(Framework& framework, std::int32_t randomMumLength);

}  // namespace vorlyn
