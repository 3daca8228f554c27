// The run summary at the end of the log file. The stream's settings carry over from line to
// line and set the columns: fixed-point with one decimal for the whole summary, right-aligned
// widths in the genome blocks, left-aligned from the settings lines on.
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <ostream>

#include "output/output.h"

namespace vorlyn {
namespace {

// A value left-aligned in a field of 2 (a one-character value is followed by a space).
template <typename Value>
void writeNarrow(std::ostream& log, const char* label, const Value& value) {
  // A width holds for the next insertion only, so it is set again before the value. It is a
  // minimum: 7 becomes "7 ", while 123 is written whole. The padding falls on the right only
  // because the caller has put std::left on the stream first.
  log << std::setw(2) << label << std::setw(2) << value << '\n';
}

// The label uses up the width, so the value stands at its natural length with the unit directly
// behind it.
template <typename Value>
void writePlain(std::ostream& log, const char* label, const Value& value, const char* unit) {
  log << std::setw(2) << label << value << unit << '\n';
}

}  // namespace

// Expects clusters, MUM counts and step times to be final. Each call adds one more entry to both
// coverage lists, and the stream keeps the fixed, one-decimal, left-aligned format afterwards.
void writeRunStatistics(std::ostream& log, Framework& framework,
                        std::vector<float>& coverageHistory) {
  const std::uint64_t genomeCount = framework.genomeCount;
  log << std::fixed << std::setprecision(1);

  // No alignment is set here, so the right-aligned columns rely on the stream still having its
  // default: 3 is preceded by nine spaces.
  log << "Number of sequences analyzed:" << std::setw(10) << genomeCount << "\n\n";
  for (std::uint64_t g = 0; g < genomeCount; ++g) {
    log << "Sequence " << g + 1 << " : " << framework.paths.at(g) << '\n';
    log << framework.headers.at(g) << '\n';
    log << "Length:" << std::setw(10) << static_cast<std::uint64_t>(framework.genomeLength(g))
        << " bps\n";
    log << " GC:" << std::setw(10) << framework.gcPercentages.at(g) << "%\n";
    log << " AT:" << std::setw(10) << framework.atPercentages.at(g) << "%\n\n";
  }
  for (const std::string& line : framework.leftOutGenomes) log << line << '\n';
  if (!framework.leftOutGenomes.empty()) log << '\n';

  log << std::left;
  writeNarrow(log, "d value:   ", framework.d);
  writeNarrow(log, "q value:   ", framework.q);
  log << '\n';

  const auto mumCount = static_cast<std::uint64_t>(framework.mums.size());
  const auto anchorsFound = static_cast<std::uint64_t>(framework.anchorCount);
  // Kept and filtered MUMs together, anchors included, so the anchors can be taken off below.
  const std::uint64_t allFound = mumCount + static_cast<std::uint64_t>(framework.filteredMumCount);
  writePlain(log, "Mum anchor size:   ", framework.mumAnchorSize, "");
  writeNarrow(log, "Number of MUM anchors found:   ", framework.anchorCount);
  // The counts are unsigned, so a difference below zero would wrap to a huge number. With 50 kept,
  // 10 filtered and 45 anchors the line shows 15; with 70 anchors it shows 0.
  if (allFound < anchorsFound) {
    writeNarrow(log, "Number of MUMs found:   ", std::int32_t{0});
  } else {
    writeNarrow(log, "Number of MUMs found:   ", allFound - anchorsFound);
  }
  writeNarrow(log, "Total MUMs found((Anchors+MUMs)-filtered):   ", mumCount);
  log << '\n';
  writeNarrow(log, "Random MUM length:   ", framework.randomMumLength);
  writeNarrow(log, "Minimum Cluster length:   ", framework.c);
  writeNarrow(log, "Number of MUMs filtered:   ", framework.filteredMumCount);
  writeNarrow(log, "Number of Clusters filtered:   ", framework.filteredClusterCount);
  log << '\n';

  // Region entries (valid 0) neither count as clusters nor add coverage.
  std::uint64_t clustersCreated = 0;
  std::vector<std::uint64_t> covered(genomeCount, 0);
  for (const Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0) continue;
    ++clustersCreated;
    for (std::uint64_t g = 0; g < genomeCount; ++g) {
      // The absolute value keeps the cast to unsigned valid whichever end is larger: 100 to 350
      // and 350 to 100 both add 250. A cluster with fewer entries than there are genomes makes
      // at() throw.
      covered[g] += static_cast<std::uint64_t>(std::abs(cluster.ends.at(g) - cluster.starts.at(g)));
    }
  }
  std::uint64_t coveredTotal = 0;
  std::uint64_t lengthTotal = 0;
  for (std::uint64_t g = 0; g < genomeCount; ++g) {
    coveredTotal += covered[g];
    lengthTotal += static_cast<std::uint64_t>(framework.genomeLength(g));
  }

  writeNarrow(log, "Number of clusters created:   ", clustersCreated);
  // Tests the whole list, region entries included: an empty list gets this line after the 0, a
  // list of region entries alone shows just the 0.
  if (framework.clusters.empty()) writePlain(log, "Number of clusters created:   ", "NONE", "");
  // With no cluster the averages have nothing to average over and show 0.
  const std::uint64_t mumsPerCluster = clustersCreated == 0 ? 0 : mumCount / clustersCreated;
  // Averages over every cluster in every genome, rounding down: 2 clusters in 3 genomes covering
  // 6100 in total give 1016. Testing the product also guards against a genome count of zero.
  const std::uint64_t clusterLength =
      clustersCreated * genomeCount == 0 ? 0 : coveredTotal / (clustersCreated * genomeCount);
  writeNarrow(log, "Average number of MUMs per cluster:   ", mumsPerCluster);
  writePlain(log, "Average cluster length:   ", clusterLength, " bps");
  for (std::uint64_t g = 0; g < genomeCount; ++g) {
    const float fraction = static_cast<float>(covered[g]) /
                           static_cast<float>(static_cast<std::uint64_t>(framework.genomeLength(g)));
    log << std::setw(2) << "Cluster coverage in sequence " << g + 1 << ":   "
        << static_cast<double>(fraction) * 100.0 << "%\n";
  }
  // Weighted by genome length, not a mean of the percentages above: 900 of 1000 and 100 of 3000
  // give 25.0%, not 46.7%.
  const float totalFraction = static_cast<float>(coveredTotal) / static_cast<float>(lengthTotal);
  writePlain(log, "Total coverage among all sequences:   ",
             static_cast<double>(totalFraction) * 100.0, "%");
  log << '\n';

  const StepTimes& times = framework.stepTimes;
  writePlain(log, " MUM anchor search elapsed time:   ", times.anchorSearch, "s ");
  writePlain(log, " MUM coarsening elapsed time:   ", times.recursiveSearch, "s ");
  if (framework.filteringEnabled) {
    writePlain(log, " MUM filtering elapsed time:   ", times.filtering, "s ");
  }
  writePlain(log, " MUM clustering elapsed time:   ", times.clustering, "s ");
  writePlain(log, " Inter-clustering elapsed time:   ", times.interClusterRegions, "s ");
  // The sum of the five step times, with filtering added even when its line is left out.
  const float totalTime = times.anchorSearch + times.recursiveSearch + times.filtering +
                          times.clustering + times.interClusterRegions;
  writePlain(log, " Total running time:   ", totalTime, "s ");

  // Stored as an unrounded percentage, so 0.25 becomes 25.
  const float coveragePercent = totalFraction * 100.0f;
  framework.coveragePercentages.push_back(coveragePercent);
  coverageHistory.push_back(coveragePercent);
}

}  // namespace vorlyn
