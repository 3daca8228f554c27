/*
 * Builds the starting state of the recursive search from a set of anchors, which come either from
 * searched windows or from a match file. Both paths end in recordAnchors, which adds the anchors
 * to the framework's lists and then queues the regions beside each cluster. Those regions are
 * bounded by the coverage masks, so the anchors' coverage must be counted before they are
 * recorded. The result is false when no anchor was found.
 */
#include <algorithm>
#include <cstddef>
#include <iterator>

#include "refine/match_file.h"
#include "refine/refine.h"
#include "refine/region_queue.h"
#include "search/anchor_search.h"

namespace vorlyn {
namespace {

// The anchors become the MUM list's first entries and one single-member cluster each; the
// regions before and after them seed the recursive search.
bool recordAnchors(Framework& framework, std::vector<Mum> anchors) {
  framework.mums.insert(framework.mums.end(), anchors.begin(), anchors.end());
  framework.clusters.reserve(framework.clusters.size() + anchors.size());
  for (const Mum& anchor : anchors) framework.clusters.emplace_back(anchor, 1);
  framework.anchorCount = static_cast<std::int64_t>(anchors.size());
  // Moved from last, since the MUM list and the clusters above copy from the same anchors.
  framework.anchors.insert(framework.anchors.end(), std::make_move_iterator(anchors.begin()),
                           std::make_move_iterator(anchors.end()));
  seedRegionQueue(framework);
  return framework.anchorCount != 0;
}

}  // namespace

// Bounds are inclusive and set per genome. With a start of 100 and the nearest covered position
// before it at 39, the region before is 40 to 99.
Region regionBeside(const Framework& framework, const std::vector<std::int64_t>& starts,
                    const std::vector<std::int64_t>& ends, bool before) {
  const std::size_t genomeCount = framework.genomeCount;
  std::vector<std::int64_t> regionStarts(genomeCount);
  std::vector<std::int64_t> regionEnds(genomeCount);
  for (std::size_t g = 0; g < genomeCount; ++g) {
    const auto& mask = framework.coverage.at(g);
    if (before) {
      const std::int64_t start = starts.at(g);
      const std::int64_t x = mask.lastCoveredBefore(start);
      // Position 0 never opens a region: a scan that runs off the genome start stops at 1.
      regionStarts[g] = x >= 0 ? x + 1 : 1;
      regionEnds[g] = start - 1;
    } else {
      const std::int64_t end = ends.at(g);
      const std::int64_t genomeLength = framework.genomeLength(g);
      regionStarts[g] = end + 1;
      // The region runs up to the next covered position, the genome end at the latest.
      regionEnds[g] =
          end + 1 < genomeLength ? std::min(mask.firstCoveredFrom(end + 1), genomeLength) - 1 : end;
    }
  }
  return Region(std::move(regionStarts), std::move(regionEnds));
}

void seedRegionQueue(Framework& framework) {
  Region after;
  bool first = true;
  for (const Cluster& cluster : framework.clusters) {
    Region before = regionBeside(framework, cluster.starts, cluster.ends, true);
    // The gap between neighbouring clusters turns up twice, as the region after the left one and
    // before the right one; it is queued once.
    if (queueable(framework, before) && (first || !(before == after))) {
      framework.regionQueue.push_back(before);
    }
    after = regionBeside(framework, cluster.starts, cluster.ends, false);
    if (queueable(framework, after) && !(after == before)) framework.regionQueue.push_back(after);
    first = false;
  }
}

bool searchAnchors(Framework& framework) {
  return anchorsFromWindows(framework, searchedWindows(framework, wholeGenomes(framework)));
}

bool anchorsFromWindows(Framework& framework, const WindowSource& source) {
  std::vector<Mum> anchors;
  acceptWindows(framework, wholeGenomes(framework), source, anchors);
  return recordAnchors(framework, std::move(anchors));
}

bool loadAnchorFile(Framework& framework, const std::string& path) {
  std::vector<Mum> anchors = readMatchFile(path, framework.sequences);
  // Reading the file leaves the masks untouched, so coverage is counted here.
  for (const Mum& anchor : anchors) countCoverage(framework, anchor, 1);
  return recordAnchors(framework, std::move(anchors));
}

}  // namespace vorlyn
