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

// One query of a scan of several, with its own arrays (as for scanQuery). The query starts may be
// kept as 32-bit numbers when the query is shorter than 2^31 bases, halving their array.
template <class Position>
struct BasicScanJob {
  const SearchText* query;
  Position* queryPositions;
  MatchInterval* scan;
};
using ScanJob = BasicScanJob<std::int64_t>;
using CompactScanJob = BasicScanJob<std::int32_t>;

// How the scans step. bySize picks by the window's length: on a graph within the processor's
// own caches the scans run one after the other; beyond them they run in turns, staged. staged:
// in turns, a node just reached getting a turn of its own that only starts loading what its
// step reads next. plain: in turns, unstaged. Every way they record the same.
enum class ScanSteps { bySize, staged, plain };

// Any number of scans of the same graph, each with its own arrays, stepped as `steps` says;
// records exactly what one call of scanQuery per job would, in less time.
void scanQueries(const SuffixGraph& graph, std::span<const ScanJob> jobs,
                 ScanSteps steps = ScanSteps::bySize);
void scanQueries(const SuffixGraph& graph, std::span<const CompactScanJob> jobs,
                 ScanSteps steps = ScanSteps::bySize);

// The fold at one position: the match recorded at the position before stands for a match here
// with the same end and a query start one greater; here keeps the largest end as hi and the next
// largest end (or the uniqueness bound) as lo, and the query start of its hi.
inline void spreadInterval(const MatchInterval& before, std::int64_t beforeQuery,
                           MatchInterval& here, std::int64_t& hereQuery) {
  std::int32_t bound = here.lo;
  if (before.lo > bound) {
    here.lo = before.lo;
    bound = before.lo;
    if (bound > here.hi) {
      here.hi = bound;
      hereQuery = beforeQuery + 1;
    }
  }
  if (before.hi > bound) {
    if (before.hi < here.hi) {
      here.lo = before.hi;
    } else {
      here.lo = here.hi;
      here.hi = before.hi;
      hereQuery = beforeQuery + 1;
    }
  }
}

// Spreads every record of the scan array to the following positions, folds the result into
// the accumulator (largest lo, smallest hi) and leaves the scan array all (0, 0).
void foldIntervals(MatchInterval* accumulator, MatchInterval* scan, std::int64_t n,
                   std::int64_t* queryPositions);

}  // namespace vorlyn
