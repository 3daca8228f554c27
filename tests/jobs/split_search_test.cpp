// The search cut into jobs against the search in one process: windows scanned in batches of
// genomes, encoded, folded by a merge; the state after Step 2 handed on as bytes; the seeded
// regions of Step 3 searched in parts; on many random sets, batch sizes and part counts. Every
// match, the coverage, the counts and the ids must be the same.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include <tbb/global_control.h>

#include "base/byte_codec.h"
#include "jobs/run_state.h"
#include "refine/refine.h"
#include "search/anchor_search.h"
#include "support/same_mums.h"
#include "support/search_fixture.h"

namespace vorlyn {
namespace {

using testing::makeFramework;
using testing::expectSameMums;
using testing::SearchSettings;

struct Outcome {
  std::vector<Mum> mums;
  std::vector<Mum> anchors;
  std::vector<std::vector<std::uint8_t>> coverage;
  std::int64_t searchedRegions = 0;
  std::int64_t nextMumId = 0;
  bool found = false;
};

Outcome outcomeOf(const Framework& framework, bool found) {
  Outcome outcome{framework.mums, framework.anchors, {}, framework.searchedRegionCount,
                  Mum::nextId, found};
  for (const CoverageMask& mask : framework.coverage) {
    outcome.coverage.push_back(mask.counts());
  }
  return outcome;
}

Outcome searchHere(const std::vector<std::string>& genomes, const SearchSettings& settings) {
  Mum::nextId = 1;
  Framework framework = makeFramework(genomes, settings);
  ::testing::internal::CaptureStdout();
  searchAnchors(framework);
  const bool found = recursiveMumSearch(framework);
  ::testing::internal::GetCapturedStdout();
  return outcomeOf(framework, found);
}

// Each piece in a Framework of its own, as a job in a process of its own would have it; only
// bytes pass from one to the next.
Outcome searchInJobs(const std::vector<std::string>& genomes, const SearchSettings& settings,
                     std::size_t batchSize, std::size_t parts) {
  Mum::nextId = 1;
  const Framework planned = makeFramework(genomes, settings);
  const std::size_t windows = initialWindowCount(planned);
  std::vector<std::string> windowBytes;
  for (std::size_t w = 0; w < windows; ++w) {
    WindowMerge merge(planned, wholeGenomes(planned), w);
    for (std::size_t first = 1; first < planned.genomeCount; first += batchSize) {
      // A scan job holds the reference and its own genomes only.
      const std::size_t end = std::min<std::size_t>(planned.genomeCount, first + batchSize);
      std::vector<std::string> held(genomes.size());
      held[0] = genomes[0];
      for (std::size_t k = first; k < end; ++k) held[k] = genomes[k];
      const Framework scanner = makeFramework(held, settings);
      merge.fold(scanWindowGenomes(scanner, wholeGenomes(planned), w, first, end));
    }
    ByteWriter out;
    writeCandidates(out, merge.candidates());
    windowBytes.push_back(out.bytes());
  }

  Framework anchoring = makeFramework(genomes, settings);
  ::testing::internal::CaptureStdout();
  const bool anchored = anchorsFromWindows(
      anchoring, [&](std::size_t w, RegionCandidates& candidates, std::time_t&) {
        ByteReader in(windowBytes.at(w));
        candidates = readCandidates(in, anchoring.genomeCount);
      });
  ::testing::internal::GetCapturedStdout();
  const std::string anchoredState = runStateBody(anchoring, anchored);

  Mum::nextId = 999;  // a job process starts with ids of its own; the state sets them back
  SeededCandidates seeded;
  for (std::size_t part = 0; part < parts; ++part) {
    Framework searcher = makeFramework(genomes, settings);
    applyRunState(searcher, anchoredState);
    const auto share = seededShare(searcher.regionQueue.size(), part, parts);
    const auto found = findSeededCandidates(searcher, share);
    seeded.resize(searcher.regionQueue.size());
    for (std::size_t i = 0; i < share.size(); ++i) {
      ByteWriter out;
      writeCandidates(out, found[i]);
      ByteReader in(out.bytes());
      seeded[share[i]] = std::make_shared<const RegionCandidates>(
          readCandidates(in, searcher.genomeCount));
    }
  }

  Framework accepting = makeFramework(genomes, settings);
  bool found = applyRunState(accepting, anchoredState);
  ::testing::internal::CaptureStdout();
  found = recursiveMumSearch(accepting, seeded);
  ::testing::internal::GetCapturedStdout();
  const std::string searchedState = runStateBody(accepting, found);

  Framework finishing = makeFramework(genomes, settings);
  found = applyRunState(finishing, searchedState);
  return outcomeOf(finishing, found);
}

TEST(SplitSearch, JobsFindWhatOneProcessFindsForAnyBatchSizeAndPartCount) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::size_t count = 2 + random() % 7;
    const std::size_t length = 1500 + random() % 5000;
    // One window, several, and a short last one widened backwards.
    const std::int32_t p = std::array<std::int32_t, 3>{100000, 900, 1460}[seed % 3];
    const SearchSettings settings{.p = p, .factor = 3, .q = 5, .anchors = "20",
                                  .mums = seed % 2 == 0 ? "L(s)" : "10"};
    const auto genomes = testing::randomGenomeSet(seed, count, length);
    const Outcome expected = searchHere(genomes, settings);
    const std::size_t batchSize = 1 + random() % count;
    const std::size_t parts = 1 + random() % 5;
    SCOPED_TRACE("batch size " + std::to_string(batchSize) + ", parts " + std::to_string(parts));
    const unsigned threads = 1 + seed % 2;
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    const Outcome split = searchInJobs(genomes, settings, batchSize, parts);
    EXPECT_EQ(split.found, expected.found);
    expectSameMums(split.anchors, expected.anchors, true);
    expectSameMums(split.mums, expected.mums, true);
    EXPECT_EQ(split.coverage, expected.coverage);
    EXPECT_EQ(split.searchedRegions, expected.searchedRegions);
    EXPECT_EQ(split.nextMumId, expected.nextMumId);
  }
}

}  // namespace
}  // namespace vorlyn
