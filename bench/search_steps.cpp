// Steps 2, 3 and 4 on real genomes: the whole-genome anchor search, the recursive search
// between the anchors and the spurious-match filter, each timed on its own, with the peak
// resident memory of the process.
// Usage: search_steps DATA_DIR P [GENOME_COUNT [THREADS]]
//   DATA_DIR holds Klebs_HS11286.fa (the reference), Klebs_Kp1084.fa (taken reverse-
//   complemented), MGH78578.fa and NTUH-K2044.fa; GENOME_COUNT (2 to 4, default 4) uses the
//   first ones of that list; THREADS caps the workers (default: all cores).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <tbb/global_control.h>

#include "bench_support.h"
#include "config/ini_file.h"
#include "base/framework.h"
#include "genome/genome.h"
#include "refine/refine.h"

using vorlyn::bench::peakResidentKilobytes;
using vorlyn::bench::secondsSince;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DATA_DIR P [GENOME_COUNT]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path data = argv[1];
  const int p = std::atoi(argv[2]);
  const std::size_t genomeCount = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 4;
  const std::size_t threads =
      argc > 4 ? std::strtoul(argv[4], nullptr, 10) : std::thread::hardware_concurrency();
  const tbb::global_control workerLimit(tbb::global_control::max_allowed_parallelism,
                                        std::max<std::size_t>(1, threads));
  const char* names[] = {"Klebs_HS11286.fa", "Klebs_Kp1084.fa", "MGH78578.fa", "NTUH-K2044.fa"};

  std::vector<std::string> paths;
  for (std::size_t k = 0; k < genomeCount; ++k) paths.push_back((data / names[k]).string());
  const vorlyn::CIniFile ini = vorlyn::bench::genomeSettings(paths, {false, true});
  auto start = std::chrono::steady_clock::now();
  vorlyn::LoadedGenomes genomes = vorlyn::loadGenomes(ini, genomeCount - 1, false);
  const double loadSeconds = secondsSince(start);

  vorlyn::Framework framework;
  framework.genomeCount = genomeCount;
  framework.sequences = std::move(genomes.sequences);
  framework.coverage = vorlyn::emptyCoverage(framework.sequences);
  std::size_t totalBases = 0;
  for (const auto& sequence : framework.sequences) totalBases += sequence.size();
  framework.p = p;
  framework.factor = 3;
  framework.q = 0;
  framework.anchorExpression = "L(s)*1.5";
  framework.mumExpression = "L(s)";

  // The search's own console lines go to standard output; the figures go to standard error.
  start = std::chrono::steady_clock::now();
  vorlyn::searchAnchors(framework);
  const double step2 = secondsSince(start);
  const std::size_t queued = framework.regionQueue.size();
  start = std::chrono::steady_clock::now();
  vorlyn::recursiveMumSearch(framework);
  const double step3 = secondsSince(start);
  const std::size_t mumsBeforeFilter = framework.mums.size();
  start = std::chrono::steady_clock::now();
  vorlyn::filterSpuriousMums(framework, 20);
  const double step4 = secondsSince(start);

  const long peak = peakResidentKilobytes();
  std::fprintf(stderr,
               "genomes %zu  bases %zu  p %d  load %.2f s\n"
               "step2 %.2f s  step3 %.2f s  step4 %.3f s  steps2-4 %.2f s  (%.1f ns/base)\n"
               "anchors %lld  queued after step 2 %zu  regions searched %lld  MUMs %zu  "
               "after filter %zu (minimum anchor length %.0f)\n"
               "peak RSS %ld kB  (%.1f bytes/base)\n",
               genomeCount, totalBases, p, loadSeconds, step2, step3, step4,
               step2 + step3 + step4, (step2 + step3 + step4) * 1e9 / totalBases,
               static_cast<long long>(framework.anchorCount), queued,
               static_cast<long long>(framework.searchedRegionCount), mumsBeforeFilter,
               framework.mums.size(), framework.mumAnchorSize, peak,
               peak * 1024.0 / totalBases);
  return 0;
}
