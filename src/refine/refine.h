// Step 2 (anchors, from the whole-genome search or from an anchor file), Step 3 (the recursive
// search of the regions between matches) and Step 4 (the spurious-match filter).
// Reads: sequences, coverage masks, q, p, factor, the expressions.
// Writes: anchors, mums, clusters (one per anchor), anchorCount, regionQueue, coverage masks,
// filteredMumCount.
#pragma once

#include <string>
#include <vector>

#include "base/framework.h"
#include "base/records.h"

namespace vorlyn {

bool searchAnchors(Framework& framework);
bool loadAnchorFile(Framework& framework, const std::string& path);
bool recursiveMumSearch(Framework& framework);

// The region before (before = true) or after a match given by its per-genome starts and ends.
Region regionBeside(const Framework& framework, const std::vector<std::int64_t>& starts,
                    const std::vector<std::int64_t>& ends, bool before);

void filterSpuriousMums(Framework& framework, std::int32_t randomMumLength);

}  // namespace vorlyn
