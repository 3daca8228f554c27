// How close the built-in aligner (doalign 3) comes to MUSCLE (doalign 2) on the regions of a
// real run: the run's settings file is read and Steps 1 to 6 run as usual; then, instead of
// Step 7, every region between consecutive members of a valid cluster is aligned by both, and
// every pair of bases from two genomes that an alignment puts into one column is compared.
// Reported: the share of MUSCLE's aligned pairs that the built-in aligner makes too, the share
// of the built-in aligner's pairs that MUSCLE makes too, and each aligner's time. MUSCLE is
// taken as "./muscle" in the working directory (link the installed one there).
//   aligner_agreement [--threads N] SETTINGS.ini
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "driver/run.h"
#include "align/cluster_alignment.h"
#include "align/region_aligner.h"

namespace {

using vorlyn::bench::secondsSince;

struct PairCounts {
  std::uint64_t reference = 0;  // pairs the reference alignment makes
  std::uint64_t other = 0;      // pairs the other alignment makes
  std::uint64_t shared = 0;     // pairs both make
};

// For every base of row a, the base of row b in its column (-1: a gap there).
std::vector<std::int64_t> partners(const std::string& a, const std::string& b) {
  std::vector<std::int64_t> result;
  std::int64_t inB = 0;
  for (std::size_t column = 0; column < a.size(); ++column) {
    const bool baseA = a[column] != '-';
    const bool baseB = column < b.size() && b[column] != '-';
    if (baseA) result.push_back(baseB ? inB : -1);
    if (baseB) ++inB;
  }
  return result;
}

void countPairs(const std::vector<std::string>& reference, const std::vector<std::string>& other,
                PairCounts& counts) {
  for (std::size_t g = 0; g < reference.size(); ++g) {
    for (std::size_t h = g + 1; h < reference.size(); ++h) {
      const auto byReference = partners(reference[g], reference[h]);
      const auto byOther = partners(other[g], other[h]);
      for (std::size_t base = 0; base < byReference.size() && base < byOther.size(); ++base) {
        counts.reference += byReference[base] >= 0;
        counts.other += byOther[base] >= 0;
        counts.shared += byReference[base] >= 0 && byReference[base] == byOther[base];
      }
    }
  }
}

// The region texts of every valid cluster, in cluster and region order.
std::vector<std::vector<std::string>> regionsOf(const vorlyn::Framework& framework) {
  std::vector<std::vector<std::string>> regions;
  for (const vorlyn::Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0) continue;
    for (std::size_t member = 0; member + 1 < cluster.members.size(); ++member) {
      std::vector<std::string> texts;
      for (std::size_t genome = 0; genome < framework.genomeCount; ++genome) {
        texts.push_back(vorlyn::regionText(framework, genome, cluster.members[member],
                                           cluster.members[member + 1],
                                           cluster.forwardIn(genome)));
      }
      regions.push_back(std::move(texts));
    }
  }
  return regions;
}

std::vector<vorlyn::RegionRows> alignAll(const vorlyn::Framework& framework, std::int32_t doalign,
                                         const std::vector<std::vector<std::string>>& regions,
                                         double& seconds) {
  const auto start = std::chrono::steady_clock::now();
  const vorlyn::RegionAligner aligner(doalign, framework.headers);
  std::vector<vorlyn::RegionRows> rows(regions.size());
  tbb::parallel_for(std::size_t{0}, regions.size(), [&](std::size_t index) {
    rows[index] = aligner.align(regions[index]);
  });
  seconds = secondsSince(start);
  return rows;
}

void compareAligners(vorlyn::Framework& framework) {
  const auto regions = regionsOf(framework);
  std::uint64_t bases = 0;
  std::uint64_t aligned = 0;  // regions an aligner is asked for: two texts, one of 2 bases
  for (const auto& texts : regions) {
    std::size_t withText = 0;
    std::size_t longest = 0;
    for (const auto& text : texts) {
      bases += text.size();
      withText += !text.empty();
      longest = std::max(longest, text.size());
    }
    aligned += withText >= 2 && longest >= 2;
  }
  double muscleSeconds = 0;
  double builtInSeconds = 0;
  const auto muscle = alignAll(framework, 2, regions, muscleSeconds);
  const auto builtIn = alignAll(framework, vorlyn::kBuiltInAligner, regions, builtInSeconds);
  PairCounts counts;
  std::size_t faults = 0;
  for (std::size_t index = 0; index < regions.size(); ++index) {
    faults += !muscle[index].fault.empty() || !builtIn[index].fault.empty();
    countPairs(muscle[index].rows, builtIn[index].rows, counts);
  }
  std::printf("\nregions: %zu (%llu aligned by an aligner), region bases: %llu, faults: %zu\n",
              regions.size(), static_cast<unsigned long long>(aligned),
              static_cast<unsigned long long>(bases), faults);
  std::printf("aligned base pairs: MUSCLE %llu, built-in %llu, both %llu\n",
              static_cast<unsigned long long>(counts.reference),
              static_cast<unsigned long long>(counts.other),
              static_cast<unsigned long long>(counts.shared));
  std::printf("share of MUSCLE's pairs the built-in aligner makes too: %.4f\n",
              counts.reference ? static_cast<double>(counts.shared) / counts.reference : 1.0);
  std::printf("share of the built-in aligner's pairs MUSCLE makes too: %.4f\n",
              counts.other ? static_cast<double>(counts.shared) / counts.other : 1.0);
  std::printf("time: MUSCLE %.2f s, built-in %.2f s (%d threads)\n", muscleSeconds,
              builtInSeconds, tbb::this_task_arena::max_concurrency());
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  std::optional<tbb::global_control> limit;
  if (argc > 3 && std::strcmp(argv[1], "--threads") == 0) {
    limit.emplace(tbb::global_control::max_allowed_parallelism, std::atoi(argv[2]));
    first = 3;
  }
  if (argc - first != 1) {
    std::fprintf(stderr, "usage: %s [--threads N] SETTINGS.ini\n", argv[0]);
    return 2;
  }
  vorlyn::StepOperations steps = vorlyn::realSteps();
  steps.writeOutput = [](vorlyn::Framework& framework, const std::string&, std::vector<float>&,
                         const std::function<void()>&) { compareAligners(framework); };
  steps.writeUnaligned = [](vorlyn::Framework&) { return 0; };
  const char* arguments[] = {argv[0], argv[first]};
  return vorlyn::runVorlyn(2, arguments, steps);
}
