// The maximal unique matches of a reference and its queries, found two ways: by brute force
// over all common prefixes, and through the suffix graph, the scan and the fold. Shared by the
// graph tests and the graph fuzzer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "graph/scan.h"
#include "graph/suffix_graph.h"

namespace vorlyn::testing {

struct ReferenceMum {
  std::int64_t start = 0;  // in the reference
  std::int64_t length = 0;
  std::vector<std::int64_t> queryStarts;
  auto key() const { return std::tie(start, length, queryStarts); }
  bool operator==(const ReferenceMum& other) const { return key() == other.key(); }
  bool operator<(const ReferenceMum& other) const { return key() < other.key(); }
};

inline std::ostream& operator<<(std::ostream& out, const ReferenceMum& mum) {
  out << "(ref " << mum.start << " len " << mum.length << " queries";
  for (std::int64_t start : mum.queryStarts) out << ' ' << start;
  return out << ')';
}

// Common prefix lengths of a[i..] and b[j..], row i of (b.size() + 1) entries.
struct CommonPrefixes {
  std::size_t width;
  std::vector<std::int32_t> table;
  CommonPrefixes(const std::string& a, const std::string& b)
      : width(b.size() + 1), table((a.size() + 1) * width, 0) {
    for (std::size_t i = a.size(); i-- > 0;) {
      std::int32_t* row = &table[i * width];
      const std::int32_t* below = row + width;
      for (std::size_t j = 0; j < b.size(); ++j) row[j] = a[i] == b[j] ? 1 + below[j + 1] : 0;
    }
  }
  const std::int32_t* row(std::size_t i) const { return &table[i * width]; }
};

// Every exact match that occurs exactly once in the reference and once in every query and
// cannot be extended by a base on either side in all of them.
inline std::vector<ReferenceMum> bruteForceMums(const std::string& reference,
                                                const std::vector<std::string>& queries) {
  const auto n = static_cast<std::int64_t>(reference.size());
  const CommonPrefixes self(reference, reference);
  std::vector<CommonPrefixes> across;
  for (const std::string& query : queries) across.emplace_back(reference, query);
  std::vector<ReferenceMum> mums;
  for (std::int64_t start = 0; start < n; ++start) {
    // A length is unique in the reference once it exceeds every other start's common prefix.
    std::int64_t shortestUnique = 1;
    const std::int32_t* selfRow = self.row(start);
    for (std::int64_t other = 0; other < n; ++other) {
      if (other != start)
        shortestUnique = std::max<std::int64_t>(shortestUnique, selfRow[other] + 1);
    }
    std::int64_t length = n - start;
    ReferenceMum mum{start, 0, {}};
    for (std::size_t k = 0; k < queries.size(); ++k) {
      std::int64_t best = 0, second = 0, where = -1;
      const std::int32_t* row = across[k].row(start);
      for (std::size_t at = 0; at < queries[k].size(); ++at) {
        const std::int64_t common = row[at];
        if (common > best) {
          second = best;
          best = common;
          where = static_cast<std::int64_t>(at);
        } else {
          second = std::max(second, common);
        }
      }
      shortestUnique = std::max(shortestUnique, second + 1);
      length = std::min(length, best);
      mum.queryStarts.push_back(where);
    }
    if (length < shortestUnique) continue;
    bool leftEnds = start == 0;
    for (std::size_t k = 0; k < queries.size() && !leftEnds; ++k) {
      const std::int64_t at = mum.queryStarts[k];
      leftEnds = at == 0 || queries[k][at - 1] != reference[start - 1];
    }
    if (!leftEnds) continue;
    mum.length = length;
    mums.push_back(mum);
  }
  return mums;
}

// Scans and folds every query into one accumulator and reads the MUMs off it; scanLeftClean
// turns false when a fold leaves an entry of the scan array set.
inline std::vector<ReferenceMum> scannedMums(const std::string& reference,
                                             const std::vector<std::string>& queries,
                                             bool& scanLeftClean, float factor = 3) {
  const SearchText text(reference);
  const auto n = static_cast<std::int64_t>(reference.size());
  const SuffixGraph graph = buildGraph(text, factor);
  std::vector<MatchInterval> accumulator(n, MatchInterval{0, static_cast<std::int32_t>(n)});
  std::vector<MatchInterval> scan(n);
  std::vector<std::vector<std::int64_t>> positions;
  for (const std::string& query : queries) {
    const SearchText queryText(query);
    positions.emplace_back(n, -1);
    scanQuery(graph, queryText, positions.back().data(), scan.data());
    foldIntervals(accumulator.data(), scan.data(), n, positions.back().data());
    for (const MatchInterval& entry : scan) {
      if (entry.lo != 0 || entry.hi != 0) scanLeftClean = false;
    }
  }
  std::vector<ReferenceMum> mums;
  std::int32_t previousHi = 0;
  for (std::int64_t j = 0; j < n; ++j) {
    const MatchInterval entry = accumulator[j];
    if (entry.hi > previousHi && entry.hi > entry.lo && entry.hi > j) {
      ReferenceMum mum{j, entry.hi - j, {}};
      for (const auto& queryPositions : positions) mum.queryStarts.push_back(queryPositions[j]);
      mums.push_back(mum);
    }
    previousHi = entry.hi;
  }
  return mums;
}

}  // namespace vorlyn::testing
