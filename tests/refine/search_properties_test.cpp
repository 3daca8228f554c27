/*
 * Runs the anchor search and the recursive MUM search on reproducible random genome sets and
 * checks properties the results must have, instead of fixed values. searchedFramework builds a
 * Framework and takes it through searchAnchors and, on request, recursiveMumSearch; without the
 * second step the regions found stay queued, so a test can continue from that state in its own
 * way. The results are held against independent recomputations: MUM texts, coverage, a plainly
 * sorted queue, and an anchor file written out and loaded again. The last two tests cover input
 * without anchors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/fatal.h"
#include "refine/refine.h"
#include "search/anchor_search.h"
#include "support/temp_dir.h"
#include "support/search_fixture.h"

namespace vorlyn {
namespace {

using testing::makeFramework;
using testing::SearchSettings;

// Numeric twins of the anchors and mums expressions in propertySettings; changing one side alone
// makes the length check in expectSoundMums wrong.
constexpr std::int64_t kMinimumAnchor = 20;
constexpr std::int64_t kMinimumMum = 12;

SearchSettings propertySettings() {
  return SearchSettings{.p = 1500, .factor = 3, .q = 10, .anchors = "20", .mums = "12"};
}

Framework searchedFramework(std::uint32_t seed, std::size_t genomeCount, std::size_t length,
                            bool recursive) {
  Framework framework =
      makeFramework(testing::randomGenomeSet(seed, genomeCount, length), propertySettings());
  ::testing::internal::CaptureStdout();
  searchAnchors(framework);
  ::testing::internal::GetCapturedStdout();
  // recursiveMumSearch works off the queue that searchAnchors filled, so this order is fixed.
  // Skipping it hands the caller a framework with that queue still loaded.
  if (recursive) recursiveMumSearch(framework);
  return framework;
}

// How far the MUM's text can be extended at both ends while it stays the same text in every
// genome: the untrimmed match it was cut from lies inside this stretch.
std::int64_t extendedLength(const Framework& framework, const Mum& mum) {
  const auto baseAt = [&](std::size_t g, std::int64_t offset) -> int {
    // offset counts along the reference's orientation from the MUM's first base
    const std::string& genome = framework.sequences.at(g);
    // On the reverse strand the text runs from the last base down: with starts 20 and ends 30,
    // offset 0 is position 29 and offset 10 is position 19, just outside the MUM.
    const std::int64_t position =
        mum.strands.at(g) != 0 ? mum.starts.at(g) + offset : mum.ends.at(g) - 1 - offset;
    if (position < 0 || position >= static_cast<std::int64_t>(genome.size())) return -1;
    const char base = genome[position];
    return mum.strands.at(g) != 0 ? base : testing::complementOf(base);
  };
  const auto agrees = [&](std::int64_t offset) {
    const int reference = baseAt(0, offset);
    // Leaving the reference ends the stretch. Without this test, genomes that all run off their
    // ends together would agree on -1 and the loops below would not stop.
    if (reference < 0) return false;
    for (std::size_t g = 1; g < framework.genomeCount; ++g) {
      if (baseAt(g, offset) != reference) return false;
    }
    return true;
  };
  std::int64_t left = 0, right = 0;
  while (agrees(-1 - left)) ++left;
  while (agrees(mum.length + right)) ++right;
  return left + mum.length + right;
}

void expectSoundMums(const Framework& framework) {
  for (const Mum& mum : framework.mums) {
    SCOPED_TRACE("MUM at reference " + std::to_string(mum.starts.at(0)));
    EXPECT_GT(mum.length, 1);
    const std::string reference = testing::mumText(framework, mum, 0);
    for (std::size_t g = 1; g < framework.genomeCount; ++g) {
      EXPECT_EQ(testing::mumText(framework, mum, g), reference) << "genome " << g;
    }
    // A MUM whose id occurs among the anchors had to meet the larger minimum.
    const bool anchor = std::any_of(framework.anchors.begin(), framework.anchors.end(),
                                    [&](const Mum& a) { return a.id == mum.id; });
    // The bound applies to the extended stretch, not to mum.length: trimming can leave a MUM below
    // its minimum, as when a 20-base anchor loses 3 bases and keeps 17.
    EXPECT_GE(extendedLength(framework, mum), anchor ? kMinimumAnchor : kMinimumMum);
  }
  EXPECT_EQ(framework.coverage, testing::coverageOf(framework, framework.mums));
}

struct GenomeSet {
  std::uint32_t seed;
  std::size_t genomeCount;
  std::size_t length;
};

// Seeds must stay distinct, because they form the test names and GoogleTest rejects duplicates.
const GenomeSet kGenomeSets[] = {{1, 2, 3000}, {2, 3, 2500}, {3, 4, 2000},
                                 {4, 5, 1500}, {5, 2, 4000}, {6, 3, 3000}};

class SearchProperties : public ::testing::TestWithParam<GenomeSet> {};

TEST_P(SearchProperties, EveryMumIsTheSameTextEverywhereAndCounted) {
  const GenomeSet& set = GetParam();
  Framework framework = searchedFramework(set.seed, set.genomeCount, set.length, true);
  EXPECT_GE(framework.anchors.size(), 1u);
  EXPECT_TRUE(framework.regionQueue.empty());
  expectSoundMums(framework);

  // Filtering must leave the coverage equal to what the remaining MUMs cover, so the whole
  // soundness check runs a second time.
  filterSpuriousMums(framework, 30);
  expectSoundMums(framework);
  EXPECT_TRUE(std::is_sorted(framework.mums.begin(), framework.mums.end()));
}

// The queue in its plainest form: sort the whole list stably after every search and drop
// adjacent duplicates.
bool plainRecursiveSearch(Framework& framework) {
  std::vector<Region>& queue = framework.regionQueue;
  std::vector<Mum> results;
  // Strictly greater: with q = 10 a region of minLength 10 is dropped and one of 11 is queued.
  const auto queueable = [&](const Region& r) { return r.minLength > framework.q; };
  while (!queue.empty()) {
    // Taken as a copy, because the erase below moves the remaining entries forward.
    const Region region = queue.front();
    queue.erase(queue.begin());
    results.clear();
    anchorSearch(framework, region, results, false);
    for (const Mum& mum : results) {
      Region before = regionBeside(framework, mum.starts, mum.ends, true);
      Region after = regionBeside(framework, mum.starts, mum.ends, false);
      if (queueable(before)) queue.push_back(before);
      if (queueable(after)) queue.push_back(after);
      framework.mums.push_back(mum);
    }
    std::stable_sort(queue.begin(), queue.end());
    // j moves on only past a pair that differs, so three equal regions in a row shrink to one.
    // Comparing j + 1 with the size also holds for an empty queue, where size() - 1 would wrap
    // around.
    for (std::size_t j = 0; j + 1 < queue.size();) {
      if (queue[j] == queue[j + 1]) {
        queue.erase(queue.begin() + j + 1);
      } else {
        ++j;
      }
    }
  }
  return !framework.mums.empty();
}

TEST_P(SearchProperties, OrderedQueueSearchesLikeTheSortedList) {
  const GenomeSet& set = GetParam();
  Framework ordered = searchedFramework(set.seed, set.genomeCount, set.length, false);
  // Copied before either search runs, so both start from the same anchors, coverage and queue.
  Framework plain = ordered;
  recursiveMumSearch(ordered);
  plainRecursiveSearch(plain);
  // The loop below compares by index, so the order of discovery has to agree as well as the set of
  // MUMs. The size check comes first to keep the indexing in range.
  ASSERT_EQ(ordered.mums.size(), plain.mums.size());
  for (std::size_t i = 0; i < ordered.mums.size(); ++i) {
    EXPECT_EQ(ordered.mums[i].starts, plain.mums[i].starts) << i;
    EXPECT_EQ(ordered.mums[i].length, plain.mums[i].length) << i;
    EXPECT_EQ(ordered.mums[i].strands, plain.mums[i].strands) << i;
  }
}

// The anchor file layout of the output step: two header lines, then per anchor the starts and
// the length separated by two spaces, and one sequence line per genome.
void writeAnchorFile(const Framework& framework, const std::string& path) {
  std::ofstream out(path);
  std::size_t longest = 0;
  for (const auto& sequence : framework.sequences) longest = std::max(longest, sequence.size());
  out << longest << "\n";
  for (const auto& sequence : framework.sequences) out << sequence.size() << ",";
  out << "\n";
  for (const Mum& anchor : framework.anchors) {
    // Each start is followed by two spaces, so starts 20 and 40 with length 25 give "20  40  25".
    for (std::size_t g = 0; g < framework.genomeCount; ++g) out << anchor.starts[g] << "  ";
    out << anchor.length << "\n";
    for (std::size_t g = 0; g < framework.genomeCount; ++g) {
      out << framework.sequences[g].substr(anchor.starts[g], anchor.length) << "\n";
    }
  }
}

TEST_P(SearchProperties, AnchorFileReadsBackAsTheSearchedAnchors) {
  const GenomeSet& set = GetParam();
  const Framework searched = searchedFramework(set.seed, set.genomeCount, set.length, false);
  testing::TempDir scratch;
  const std::string path = (scratch.path() / "test.anchors").string();
  writeAnchorFile(searched, path);

  Framework loaded = makeFramework(searched.sequences, propertySettings());
  EXPECT_EQ(loadAnchorFile(loaded, path), !searched.anchors.empty());
  EXPECT_EQ(loaded.anchorCount, searched.anchorCount);
  ASSERT_EQ(loaded.anchors.size(), searched.anchors.size());
  for (std::size_t i = 0; i < loaded.anchors.size(); ++i) {
    // The file has no strand column, so the comparison is limited to positions.
    EXPECT_EQ(loaded.anchors[i].starts, searched.anchors[i].starts);
    EXPECT_EQ(loaded.anchors[i].ends, searched.anchors[i].ends);
    // The file does not record the searched region's length either; loaded anchors carry this
    // fixed value.
    EXPECT_EQ(loaded.anchors[i].regionLength, 10000);
  }
  EXPECT_EQ(loaded.mums.size(), loaded.anchors.size());
  EXPECT_EQ(loaded.clusters.size(), loaded.anchors.size());
  EXPECT_EQ(loaded.coverage, searched.coverage);
  // Loading must rebuild the queue that the search left, in the same order, so that a recursive
  // search can follow it.
  ASSERT_EQ(loaded.regionQueue.size(), searched.regionQueue.size());
  for (std::size_t i = 0; i < loaded.regionQueue.size(); ++i) {
    EXPECT_TRUE(loaded.regionQueue[i] == searched.regionQueue[i]) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(RandomGenomes, SearchProperties, ::testing::ValuesIn(kGenomeSets),
                         [](const auto& info) { return "Seed" + std::to_string(info.param.seed); });

TEST(SearchAnchors, NoAnchorsLeaveTheQueueEmpty) {
  std::mt19937 random(17);
  // Two unrelated 500-base sequences practically never share 40 bases, and the fixed seed keeps
  // the outcome repeatable.
  Framework framework = makeFramework(
      {testing::randomBases(random, 500), testing::randomBases(random, 500)},
      SearchSettings{.anchors = "40"});
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(searchAnchors(framework));
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(framework.anchorCount, 0);
  EXPECT_TRUE(framework.regionQueue.empty());
  EXPECT_FALSE(recursiveMumSearch(framework));
}

// A run writes an anchor file only when it found anchors; one without any is refused.
TEST(LoadAnchorFile, FileWithoutAnchorLinesIsRefused) {
  testing::TempDir scratch;
  const std::string path = scratch.write("empty.anchors", "10\n10,10,\n");
  Framework framework = makeFramework({std::string(10, 'A'), std::string(10, 'C')});
  EXPECT_THROW(loadAnchorFile(framework, path), FatalError);
  // The refusal must leave no half-loaded state behind in the framework.
  EXPECT_TRUE(framework.anchors.empty());
  EXPECT_TRUE(framework.regionQueue.empty());
}

}  // namespace
}  // namespace vorlyn
