/*
 * Screens the loaded genomes by their estimated distance to the reference and puts the result into
 * words for warnings and the log. One pass marks the genomes beyond the limit; an INI run then
 * only warns, while a collection run removes them from the loaded genomes and rebuilds its INI and
 * settings from those kept. Index 0 is the reference throughout, and the genomes, the INI's
 * entries and the distances must stay in the same order.
 */
#include "driver/distant_genomes.h"

#include <algorithm>
#include <cstdio>

#include "base/console.h"
#include "base/fatal.h"
#include "driver/collection.h"
#include "driver/settings.h"
#include "genome/sketch.h"

namespace vorlyn {
namespace {

// A share as a percentage with one decimal: 0.047 gives "4.7 %". Rounding can make a distance just
// over the limit read the same as the limit.
std::string percent(double share) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %%", share * 100.0);
  return text;
}

// An index past the end is passed over, so a per-genome list shorter than the others is left as it
// is.
template <typename Item>
void eraseAt(std::vector<Item>& items, std::size_t index) {
  if (index < items.size()) items.erase(items.begin() + static_cast<long>(index));
}

// The collection's genomes as its INI names them, the reference first.
std::vector<CollectionGenome> genomesOf(const CIniFile& ini, std::size_t queryCount) {
  std::vector<CollectionGenome> genomes = {
      {ini.StringValue("Reference", "file", ""), ini.IntValue("Reference", "reverse", 0) != 0}};
  // The [Query] entries count from 1, so entry k lands at index k, behind the reference.
  for (std::size_t k = 1; k <= queryCount; ++k) {
    const std::string number = std::to_string(k);
    genomes.push_back({ini.StringValue("Query", "file" + number, ""),
                       ini.IntValue("Query", "reverse" + number, 0) != 0});
  }
  return genomes;
}

}  // namespace

std::string distanceText(double distance) {
  // Tested first, as the cases below would otherwise take such a distance and print a percentage
  // for it.
  if (distance >= kUnrelatedDistance) return "shares no sampled k-mer with the reference";
  if (distance > kSketchFarDistance) {
    return "differs from the reference in more than " + percent(kSketchFarDistance) +
           " of its bases";
  }
  return "differs from the reference in about " + percent(distance) + " of its bases";
}

std::string leftOutReason(const LeftOutGenome& genome, double maxDistance) {
  return distanceText(genome.distance) + " (estimated from shared k-mers), above --max-distance " +
         percent(maxDistance);
}

std::string leftOutLine(const LeftOutGenome& genome, double maxDistance) {
  return "Left out: " + genome.path + " " + leftOutReason(genome, maxDistance);
}

std::vector<LeftOutGenome> screenDistantGenomes(RunSettings& run, LoadedGenomes& genomes) {
  std::vector<double> distances = distancesToReference(genomes.sequences);
  // A genome of a few thousand bases holds too few k-mers to tell its distance: it is kept.
  std::vector<double> estimated = distances;
  if (!estimated.empty()) estimated[0] = kNotEstimated;
  for (std::size_t g = 1; g < distances.size(); ++g) {
    if (std::min(genomes.sequences[0].size(), genomes.sequences[g].size()) < kLeastScreenedBases) {
      // 0 lets the genome pass the limit, while the recorded estimate says that none was made.
      distances[g] = 0;
      estimated[g] = kNotEstimated;
    }
  }
  const double limit = run.collection ? run.maxDistance : kSpeciesDistance;
  std::vector<LeftOutGenome> far;
  for (std::size_t g = 1; g < distances.size(); ++g) {
    if (distances[g] > limit) {
      // The path and facts are copied now, because the erasing below drops the genome's records.
      far.push_back({genomes.paths.at(g), distances[g],
                     genomeFacts(genomes.paths.at(g), genomes.records.at(g))});
    }
  }
  run.distances.clear();
  for (std::size_t g = 0; g < distances.size(); ++g) {
    // With distances 0, 0.01, 0.09, 0.02 and limit 0.05, a collection run records three entries,
    // for genomes 0, 1 and 3; an INI run records all four.
    if (g == 0 || !run.collection || distances[g] <= limit) run.distances.push_back(estimated[g]);
  }
  if (!run.collection) {
    for (std::size_t g = 1; g < distances.size(); ++g) {
      if (distances[g] <= limit) continue;
      printWarning("WARNING: genome " + genomes.paths.at(g) + " (file" + std::to_string(g) +
                   " in section [Query]) " + distanceText(distances[g]) +
                   " (estimated from shared k-mers), more than a species apart (about " +
                   percent(kSpeciesDistance) + "); it is compared as the INI file says, and the "
                   "core alignment holds only what every genome shares");
    }
    return {};
  }
  if (far.empty()) return far;

  for (const LeftOutGenome& genome : far) {
    printWarning("WARNING: genome " + genome.path + " is left out: it " +
                 distanceText(genome.distance) + " (estimated from shared k-mers), above "
                 "--max-distance " + percent(limit) + "; --max-distance 1 keeps every genome");
  }
  // The 1 counts the reference: of four genomes with three far, 3 + 1 >= 4 ends the run.
  if (far.size() + 1 >= distances.size()) {
    fail("", "ERROR: every genome is farther from the reference " + genomes.paths.at(0) +
                 " than --max-distance " + percent(limit) + ": nothing is left to compare it "
                 "with; choose a reference of their species, or give --max-distance 1");
  }
  // The genomes kept, in their order, and the settings of those alone.
  std::vector<CollectionGenome> kept;
  // Read before run.ini is replaced below, while its numbering still matches the distances.
  const std::vector<CollectionGenome> named = genomesOf(run.ini, run.settings.queryCount);
  // Runs from the last genome down to 1, so an erasure never shifts an index still to be visited,
  // and the reference stays.
  for (std::size_t g = distances.size(); g-- > 1;) {
    if (distances[g] <= limit) continue;
    eraseAt(genomes.sequences, g);
    eraseAt(genomes.paths, g);
    eraseAt(genomes.headers, g);
    eraseAt(genomes.gcPercentages, g);
    eraseAt(genomes.atPercentages, g);
    eraseAt(genomes.records, g);
  }
  for (std::size_t g = 0; g < named.size(); ++g) {
    if (g == 0 || distances.at(g) <= limit) kept.push_back(named[g]);
  }
  // The rebuilt INI comes from the command line and the kept genomes alone, so the window already
  // set in the old one is carried over by hand.
  const std::string window = run.ini.StringValue("ClusterParams", "p", "");
  run.ini = collectionSettings(run.commandLine, kept);
  run.ini.SetEntry("ClusterParams", "p", window);
  // Read again so that the query count and the other settings agree with the shortened INI.
  run.settings = readSettings(run.ini);
  return far;
}

}  // namespace vorlyn
