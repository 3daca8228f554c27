// Step 5: MUMs grouped into clusters of collinear neighbours, short clusters dropped.
#include <algorithm>
#include <unordered_map>

#include <tbb/parallel_for.h>

#include "cluster/cluster.h"
#include "cluster/coverage_scan.h"
#include "refine/match_file.h"
#include "base/member_strands.h"
#include "base/strand.h"

namespace vorlyn {
namespace {

// Per MUM i > 0 of the sorted list: true when, in every genome, no position strictly between
// MUM i - 1 and MUM i (on either side) is covered. The position just past the earlier MUM's
// end is not part of the gap. The masks do not change during a pass, so every gap of every
// genome is answered by one sweep of that genome's mask. The MUMs are walked for a few genomes
// at a time: each MUM keeps its starts and ends in lists of its own, and a walk per genome
// would fetch every MUM's lists once per genome from memory.
std::vector<bool> freeGaps(const Framework& framework) {
  const auto& mums = framework.mums;
  std::vector<bool> free(mums.size(), true);
  if (mums.size() < 2) return free;
  constexpr std::size_t kGenomesAtOnce = 8;
  // The groups of genomes are independent: each marks, on a worker of its own, the MUMs whose
  // gap one of its genomes covers, and the marks are joined afterwards.
  const std::size_t groups = (framework.genomeCount + kGenomesAtOnce - 1) / kGenomesAtOnce;
  std::vector<std::vector<char>> closed(groups);
  tbb::parallel_for(std::size_t{0}, groups, [&](std::size_t group) {
    const std::size_t first = group * kGenomesAtOnce;
    const std::size_t count = std::min<std::size_t>(kGenomesAtOnce, framework.genomeCount - first);
    std::vector<std::vector<std::int64_t>> queries(count);
    std::vector<std::vector<std::int64_t>> covered(count);
    for (std::size_t b = 0; b < count; ++b) queries[b].reserve(2 * (mums.size() - 1));
    for (std::size_t i = 1; i < mums.size(); ++i) {
      const Mum& last = mums[i - 1];
      const Mum& candidate = mums[i];
      for (std::size_t b = 0; b < count; ++b) {
        queries[b].push_back(last.ends.at(first + b) + 1);
        queries[b].push_back(candidate.ends.at(first + b) + 1);
      }
    }
    for (std::size_t b = 0; b < count; ++b) {
      covered[b] = firstCoveredFrom(framework.coverage.at(first + b), queries[b]);
    }
    std::vector<char>& marks = closed[group];
    marks.assign(mums.size(), 0);
    for (std::size_t i = 1; i < mums.size(); ++i) {
      const Mum& last = mums[i - 1];
      const Mum& candidate = mums[i];
      for (std::size_t b = 0; b < count; ++b) {
        const bool gapAfterLast = covered[b][2 * (i - 1)] < candidate.starts.at(first + b);
        const bool gapAfterCandidate = covered[b][2 * (i - 1) + 1] < last.starts.at(first + b);
        if (gapAfterLast || gapAfterCandidate) marks[i] = 1;
      }
    }
  });
  for (const std::vector<char>& marks : closed) {
    for (std::size_t i = 1; i < mums.size(); ++i) {
      if (marks[i] != 0) free[i] = false;
    }
  }
  return free;
}

// Strand and distance rules of joining: the candidate follows the cluster's last MUM on the
// same strand as the cluster's first and last MUMs, at most d away.
bool collinear(const Framework& framework, const Mum& first, const Mum& last,
               const Mum& candidate) {
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    const std::int32_t strand = candidate.strands.at(g);
    if (strand != last.strands.at(g) || strand != first.strands.at(g)) return false;
    const std::int64_t gap = stretchBetween(last, candidate, g, strand != 0).length;
    if (strand != 0) {
      if (gap < 0 || gap > framework.d) return false;
    } else {
      // On the reverse strand the candidate may overlap the last MUM.
      if (candidate.starts.at(g) >= last.ends.at(g)) return false;
      if (gap > framework.d) return false;
    }
  }
  return true;
}

}  // namespace

void clusterMums(Framework& framework) {
  framework.clusters.clear();
  std::stable_sort(framework.mums.begin(), framework.mums.end());
  const auto& mums = framework.mums;
  if (mums.empty()) return;

  const std::vector<bool> free = freeGaps(framework);
  Cluster current(mums.front(), 1);
  for (std::size_t i = 1; i < mums.size(); ++i) {
    // The cluster's last MUM is always the MUM just before i in the sorted list.
    if (free[i] && collinear(framework, current.members.front(), mums[i - 1], mums[i])) {
      current.addMum(mums[i]);
    } else {
      framework.clusters.push_back(std::move(current));
      current = Cluster(mums[i], 1);
    }
  }
  framework.clusters.push_back(std::move(current));
}

void dropShortClusters(Framework& framework) {
  auto& clusters = framework.clusters;
  std::stable_sort(clusters.begin(), clusters.end());
  if (clusters.size() < 2) return;

  // The last cluster in reference order is never dropped. The MUMs of a dropped cluster leave
  // the MUM list by id, the first occurrence for each member, so ids are counted here and
  // erased in one sweep of the list.
  std::unordered_map<std::int64_t, std::size_t> erasures;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    Cluster& cluster = clusters[i];
    if (i + 1 == clusters.size() || cluster.totalLength > framework.c) {
      if (kept != i) clusters[kept] = std::move(cluster);
      ++kept;
      continue;
    }
    ++framework.filteredClusterCount;
    for (const Mum& member : cluster.members) {
      ++framework.filteredMumCount;
      countCoverage(framework, member, -1);
      ++erasures[member.id];
    }
  }
  clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(kept), clusters.end());
  if (erasures.empty()) return;

  auto& mums = framework.mums;
  std::size_t remaining = 0;
  for (std::size_t i = 0; i < mums.size(); ++i) {
    const auto found = erasures.find(mums[i].id);
    if (found != erasures.end() && found->second > 0) {
      --found->second;
      continue;
    }
    if (remaining != i) mums[remaining] = std::move(mums[i]);
    ++remaining;
  }
  mums.erase(mums.begin() + static_cast<std::ptrdiff_t>(remaining), mums.end());
}

void loadMumFile(Framework& framework, const std::string& path) {
  std::vector<Mum> read = readMatchFile(path, framework.sequences);
  framework.anchors.reserve(framework.anchors.size() + read.size());
  framework.mums.reserve(framework.mums.size() + read.size());
  for (Mum& mum : read) {
    countCoverage(framework, mum, +1);
    framework.anchors.push_back(mum);
    framework.mums.push_back(std::move(mum));
  }
  framework.anchorCount = static_cast<std::int64_t>(read.size());
  clusterMums(framework);
}

}  // namespace vorlyn
