// The unique-match scan: streams a query text through the suffix graph of a reference window
// and records, per window position, the ends of query matches that are unique in the window;
// the fold spreads those records and merges them into the window's accumulator.
#pragma once

#include <cstdint>
#include <span>

#include "graph/suffix_graph.h"

namespace vorlyn {

// Writes the scan array (graph.textLength() entries, all (0, 0) on entry) and the query starts
// of what it records.
void scanQuery(const SuffixGraph& graph, const SearchText& query, std::int64_t* queryPositions,
               MatchInterval* scan);
void scanQuery(const SuffixGraph&, SearchText&&, std::int64_t*, MatchInterval*) = delete;

// One query of a scan in turns, with its own arrays (as for scanQuery).
struct ScanJob {
  const SearchText* query;
  std::int64_t* queryPositions;
  MatchInterval* scan;
};

// Any number of scans of the same graph in turns, each with its own arrays; records exactly
// what one call of scanQuery per job would, in less time.
void scanQueries(const SuffixGraph& graph, std::span<const ScanJob> jobs);

// Spreads every record of the scan array to the following positions, folds the result into
// the accumulator (largest lo, smallest hi) and leaves the scan array all (0, 0).
void foldIntervals(MatchInterval* accumulator, MatchInterval* scan, std::int64_t n,
                   std::int64_t* queryPositions);

}  // namespace vorlyn
