// The candidates of a region against the plain computation they replace: every genome's scans
// folded into full forward and reverse accumulators, the better orientation kept per position
// with full query-start and strand arrays per genome. And the whole search, Steps 2 and 3, with
// one, two and four workers.
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <sstream>
#include <tbb/global_control.h>

#include "genome/genome.h"
#include "graph/scan.h"
#include "graph/suffix_graph.h"
#include "refine/refine.h"
#include "search/anchor_search.h"
#include "search/expression.h"
#include "support/same_mums.h"
#include "support/search_fixture.h"

namespace vorlyn {
namespace {

using testing::makeFramework;
using testing::expectSameMums;
using testing::SearchSettings;

// The plain computation, window by window, with arrays of full window length.
RegionCandidates plainCandidates(const Framework& framework, const Region& region) {
  RegionCandidates candidates;
  const std::size_t n = framework.genomeCount;
  candidates.genomeCount = n;
  const std::int32_t minimum =
      minimumLength(framework.mumExpression, "mums", static_cast<float>(region.minLength));
  const std::int64_t referenceLength = region.lengths.at(0);
  // A reference shorter than p is searched in a single window of its own length.
  std::int64_t window = std::min<std::int64_t>(framework.p, referenceLength);
  std::int64_t offset = 0;
  while (offset < referenceLength) {
    if (offset + window > referenceLength) {
      window = referenceLength - offset;
      // With p = 100 and 120 bases, the second window would be [100, 120); it becomes [50, 120).
      // Moving back by 50 relies on p being at least 50, or the offset could turn negative.
      if (window <= 49) {
        window += 50;
        offset -= 50;
      }
    }
    const std::int64_t windowStart = region.starts.at(0) + offset;
    const SearchText text(framework.sequences[0].substr(windowStart, window));
    SuffixGraph graph = buildGraph(text, framework.factor);
    const auto w = static_cast<std::size_t>(window);
    std::vector<MatchInterval> forward(w, MatchInterval{0, static_cast<std::int32_t>(w)});
    // Two accumulators run side by side over the genomes, one per orientation, both starting from
    // the whole window.
    std::vector<MatchInterval> reverse = forward;
    std::vector<std::vector<std::int64_t>> positions(n, std::vector<std::int64_t>(w));
    std::vector<std::vector<std::uint8_t>> strands(n, std::vector<std::uint8_t>(w, 1));
    // Genome 0 is the reference whose window the graph holds, so the queries begin at 1.
    for (std::size_t k = 1; k < n; ++k) {
      const std::string stretch = framework.sequences[k].substr(region.starts[k], region.lengths[k]);
      const SearchText forwardText(stretch);
      const SearchText reverseText(reverseComplement(stretch));
      std::vector<MatchInterval> forwardScan(w), reverseScan(w);
      std::vector<std::int64_t> reversePositions(w, 0);
      scanQuery(graph, forwardText, positions[k].data(), forwardScan.data());
      scanQuery(graph, reverseText, reversePositions.data(), reverseScan.data());
      foldIntervals(forward.data(), forwardScan.data(), window, positions[k].data());
      foldIntervals(reverse.data(), reverseScan.data(), window, reversePositions.data());
      for (std::size_t l = 0; l < w; ++l) {
        // The comparison is strict, so a tie goes to the reverse complement. The winner is copied
        // into both accumulators, and the next genome starts from the same interval whichever way
        // it is read.
        if (forward[l].hi > reverse[l].hi) {
          reverse[l] = forward[l];
        } else {
          forward[l] = reverse[l];
          positions[k][l] = reversePositions[l];
          // Strands start out as 1, so only a reverse win has to be recorded.
          strands[k][l] = 0;
        }
      }
    }
    // Starts afresh in each window, because hi counts from the window's start.
    std::int32_t previousHi = 0;
    for (std::size_t j = 0; j < w; ++j) {
      const MatchInterval interval = forward[j];
      const std::int64_t length = std::int64_t{interval.hi} - static_cast<std::int64_t>(j);
      // A match ending where the previous position's match ended is only its tail: with hi = 30 at
      // j = 10 the length is 20, and hi = 30 again at j = 11 adds nothing. An empty interval or
      // one below the minimum is passed over as well.
      if (interval.hi > previousHi && interval.hi > interval.lo && length >= minimum) {
        // Positions are stored counting from 1. Each candidate adds n positions and n strands but
        // a single length, so genome k of candidate c stands at index c * n + k.
        candidates.positions.push_back(windowStart + static_cast<std::int64_t>(j) + 1);
        candidates.strands.push_back(1);
        for (std::size_t k = 1; k < n; ++k) {
          candidates.positions.push_back(region.starts[k] + positions[k][j] + 1);
          candidates.strands.push_back(strands[k][j]);
        }
        candidates.lengths.push_back(length);
      }
      // Updated at every position, whether or not it gave a candidate; otherwise the tail of a
      // rejected match could be judged as a new one.
      previousHi = interval.hi;
    }
    releaseGraph(graph);
    // After widening, offset and window add up to the reference length (50 + 70 = 120), so the
    // loop ends here.
    offset += window;
  }
  return candidates;
}

Region randomRegion(std::mt19937& random, const Framework& framework) {
  std::vector<std::int64_t> starts, ends;
  for (const std::string& genome : framework.sequences) {
    const auto length = static_cast<std::int64_t>(genome.size());
    // The start lies in the first third and the stretch is under two thirds long, so the end stays
    // inside the genome: for 600 bases at most 199 + 300 + 99 = 598. Genomes need at least 6
    // bases, or the second modulus would be zero.
    const std::int64_t start = static_cast<std::int64_t>(random() % (length / 3));
    starts.push_back(start);
    ends.push_back(start + length / 2 + static_cast<std::int64_t>(random() % (length / 6)));
  }
  return Region(starts, ends);
}

TEST(RegionCandidates, EqualThePlainComputationOnRandomSetsAndRegions) {
  for (std::uint32_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::size_t count = 2 + random() % 7;
    const std::size_t length = 400 + random() % 3000;
    // Windows of every kind: one, several, and a short last one widened backwards.
    const std::int32_t p = std::array<std::int32_t, 4>{100000, 700, 333, 120}[seed % 4];
    // p goes by the seed modulo 4 and this by the seed modulo 3, so twelve seeds in a row meet
    // every pairing, and sixty meet each five times.
    const std::string mums = std::array<const char*, 3>{"12", "20", "8"}[seed % 3];
    const Framework framework = makeFramework(
        testing::randomGenomeSet(seed, count, length),
        SearchSettings{.p = p, .factor = 3, .q = 0, .anchors = "20", .mums = mums});
    // Even seeds search the whole genomes, odd seeds a stretch inside each one, where the region's
    // starts enter the positions.
    const Region region = seed % 2 == 0 ? Region(std::vector<std::int64_t>(count, 0), [&] {
      std::vector<std::int64_t> ends;
      for (const auto& genome : framework.sequences) ends.push_back(genome.size());
      return ends;
    }())
                                        : randomRegion(random, framework);
    const RegionCandidates expected = plainCandidates(framework, region);
    for (unsigned threads : {1u, 2u, 4u}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      // The limit holds as long as this object lives, here one pass of the loop.
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      const RegionCandidates found = findRegionCandidates(framework, region);
      // Whole vectors are compared, so the order of the candidates must not depend on how the work
      // was divided.
      EXPECT_EQ(found.lengths, expected.lengths);
      EXPECT_EQ(found.positions, expected.positions);
      EXPECT_EQ(found.strands, expected.strands);
    }
  }
}

// The search of Steps 2 and 3 with a number of workers; everything it leaves behind.
struct SearchOutcome {
  // Copies, since the framework they come from ends with searchWithThreads.
  std::vector<Mum> mums;
  std::vector<Mum> anchors;
  std::vector<std::vector<std::uint8_t>> coverage;
  std::int64_t searchedRegions = 0;
  std::string console;
};

SearchOutcome searchWithThreads(const std::vector<std::string>& genomes,
                                const SearchSettings& settings, unsigned threads) {
  // Must stand before the searches and live until the end of the function, so that both steps run
  // under the same limit.
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
  Framework framework = makeFramework(genomes, settings);
  ::testing::internal::CaptureStdout();
  searchAnchors(framework);
  recursiveMumSearch(framework);
  SearchOutcome outcome;
  // Elapsed seconds are the only console text that may differ from run to run.
  std::istringstream lines(::testing::internal::GetCapturedStdout());
  for (std::string line; std::getline(lines, line);) {
    // Drops whole lines holding a time; the remaining console text must agree exactly between
    // runs.
    if (line.find("elapsed time") == std::string::npos) outcome.console += line + "\n";
  }
  outcome.mums = framework.mums;
  outcome.anchors = framework.anchors;
  for (const CoverageMask& mask : framework.coverage) {
    // Masks are turned into plain counts, so outcomes can be compared with == and a difference can
    // be printed.
    outcome.coverage.push_back(mask.counts());
  }
  outcome.searchedRegions = framework.searchedRegionCount;
  return outcome;
}

TEST(SearchThreads, StepsTwoAndThreeFindTheSameMumsInTheSameOrderForAnyWorkerCount) {
  for (std::uint32_t seed = 1; seed <= 25; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::size_t count = 2 + random() % 6;
    const std::size_t length = 1500 + random() % 5000;
    // Even seeds use a p far above the requested genome length and odd seeds one below it. With
    // "L(s)" the minimum follows the region, such as 10 for 1024 bases, and so changes as the
    // recursion reaches smaller regions.
    const SearchSettings settings{.p = seed % 2 == 0 ? 100000 : 900, .factor = 3, .q = 5,
                                  .anchors = "20", .mums = seed % 3 == 0 ? "L(s)" : "10"};
    const auto genomes = testing::randomGenomeSet(seed, count, length);
    // The run with one worker is the yardstick for the others.
    const SearchOutcome one = searchWithThreads(genomes, settings, 1);
    // Two empty results would agree trivially, so a seed without anchors must fail here.
    ASSERT_FALSE(one.anchors.empty());
    for (unsigned threads : {2u, 4u}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      const SearchOutcome other = searchWithThreads(genomes, settings, threads);
      expectSameMums(other.anchors, one.anchors);
      expectSameMums(other.mums, one.mums);
      EXPECT_EQ(other.coverage, one.coverage);
      // Equal MUMs could still come from different paths through the queue; the number of searched
      // regions would show that.
      EXPECT_EQ(other.searchedRegions, one.searchedRegions);
      EXPECT_EQ(other.console, one.console);
    }
  }
}

}  // namespace
}  // namespace vorlyn
