// Step 6: the inter-cluster regions, stored as region entries in front of the clusters.
#include <algorithm>

#include "cluster/cluster.h"
#include "cluster/coverage_scan.h"

namespace vorlyn {
namespace {

// A region entry is kept only when it spans at least this many positions in every genome.
constexpr std::int64_t kMinimumRegionWidth = 5;

}  // namespace

void buildInterClusterRegions(Framework& framework) {
  auto& clusters = framework.clusters;
  std::stable_sort(clusters.begin(), clusters.end());
  if (clusters.size() < 2) return;
  const std::size_t genomeCount = framework.genomeCount;

  // Pairs of neighbours that are apart in every genome; each yields a region candidate.
  std::vector<std::size_t> pairs;
  for (std::size_t k = 0; k + 1 < clusters.size(); ++k) {
    bool apart = true;
    for (std::size_t g = 0; g < genomeCount && apart; ++g) {
      apart = clusters[k + 1].starts.at(g) - clusters[k].ends.at(g) >= 1;
    }
    if (apart) pairs.push_back(k);
  }

  // The region starts at A's exclusive end and runs up to the position before the next covered
  // one, whichever MUM covers it; the genome end bounds it (mask byte len is the sentinel).
  std::vector<std::int64_t> regionEnds(pairs.size() * genomeCount);
  std::vector<std::int64_t> queries(pairs.size());
  for (std::size_t g = 0; g < genomeCount; ++g) {
    for (std::size_t j = 0; j < pairs.size(); ++j) queries[j] = clusters[pairs[j]].ends.at(g) + 1;
    const auto covered = firstCoveredFrom(framework.coverage.at(g), queries);
    const std::int64_t length = framework.genomeLength(g);
    for (std::size_t j = 0; j < pairs.size(); ++j) {
      regionEnds[j * genomeCount + g] = std::min(covered[j], length) - 1;
    }
  }

  std::vector<Cluster> entries;
  for (std::size_t j = 0; j < pairs.size(); ++j) {
    const Cluster& before = clusters[pairs[j]];
    std::vector<std::int64_t> starts(genomeCount);
    std::vector<std::int64_t> ends(genomeCount);
    bool wide = true;
    for (std::size_t g = 0; g < genomeCount; ++g) {
      starts[g] = before.ends.at(g);
      ends[g] = regionEnds[j * genomeCount + g];
      wide = wide && ends[g] + 1 - starts[g] >= kMinimumRegionWidth;
    }
    if (!wide) continue;
    // Two one-position MUMs at the region's first and last position: the entry's ends are
    // then one past the region, as for any cluster.
    const Mum first(std::move(starts), 1);
    const Mum last(std::move(ends), 1);
    Cluster entry(first, 0);
    entry.addMum(last);
    entries.push_back(std::move(entry));
  }
  clusters.insert(clusters.begin(), std::make_move_iterator(entries.begin()),
                  std::make_move_iterator(entries.end()));
}

}  // namespace vorlyn
