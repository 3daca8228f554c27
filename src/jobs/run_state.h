// What the jobs of a split run hand on besides scans: candidates of windows and regions, and
// the run state after Step 2 and after Step 3 (the matches, clusters, region queue, coverage
// masks, counts and the next ids), as bodies of work files.
#pragma once

#include <string>
#include <vector>

#include "base/byte_codec.h"
#include "base/framework.h"
#include "search/anchor_search.h"

namespace vorlyn {

void writeCandidates(ByteWriter& out, const RegionCandidates& candidates);
// MalformedBytes for bytes that are not candidates of genomeCount genomes.
RegionCandidates readCandidates(ByteReader& in, std::size_t genomeCount);

// The state Steps 2 and 3 leave in the Framework; `found` is whether the run found matches.
std::string runStateBody(const Framework& framework, bool found);
// Puts a state into a Framework made from the same genomes and settings; returns `found`.
// MalformedBytes for bytes that are not such a state.
bool applyRunState(Framework& framework, const std::string& body);

}  // namespace vorlyn
