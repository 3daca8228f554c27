#include <gtest/gtest.h>

#include "refine/refine.h"
#include "refine/region_queue.h"
#include "support/search_fixture.h"

namespace vorlyn {
namespace {

using testing::makeFramework;
using testing::SearchSettings;

void cover(Framework& framework, std::size_t genome, std::int64_t from, std::int64_t to) {
  for (std::int64_t i = from; i < to; ++i) ++framework.coverage.at(genome).at(i);
}

struct BesideCase {
  const char* name;
  std::int64_t start, end;  // the match in a genome of length 100
  std::vector<std::pair<std::int64_t, std::int64_t>> covered;
  bool before;
  std::int64_t expectedStart, expectedEnd;
};

class RegionBeside : public ::testing::TestWithParam<BesideCase> {};

TEST_P(RegionBeside, RunsToTheNearestCoveredPosition) {
  const BesideCase& c = GetParam();
  Framework framework = makeFramework({std::string(100, 'A')});
  for (const auto& [from, to] : c.covered) cover(framework, 0, from, to);
  const Region region = regionBeside(framework, {c.start}, {c.end}, c.before);
  EXPECT_EQ(region.starts, std::vector<std::int64_t>{c.expectedStart});
  EXPECT_EQ(region.ends, std::vector<std::int64_t>{c.expectedEnd});
  EXPECT_EQ(region.minLength, c.expectedEnd - c.expectedStart);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegionBeside,
    ::testing::Values(
        BesideCase{"BeforeLoneMatch", 40, 60, {{40, 60}}, true, 1, 39},
        BesideCase{"AfterLoneMatch", 40, 60, {{40, 60}}, false, 61, 99},
        BesideCase{"BeforeStopsAtCovered", 40, 60, {{10, 20}, {40, 60}}, true, 20, 39},
        BesideCase{"AfterStopsAtCovered", 40, 60, {{40, 60}, {70, 80}}, false, 61, 69},
        BesideCase{"MatchAtGenomeStart", 0, 10, {{0, 10}}, true, 1, -1},
        BesideCase{"MatchAtGenomeEnd", 90, 100, {{90, 100}}, false, 101, 100},
        BesideCase{"TouchingMatches", 40, 60, {{30, 40}, {40, 60}}, true, 40, 39}),
    [](const auto& info) { return std::string(info.param.name); });

// Two genomes of 200 bases, one anchor cluster: the regions beside it are queued only when
// longer than q in both genomes.
TEST(SeedRegionQueue, QueuesOnlyRegionsLongerThanQ) {
  for (const auto& [q, expectedRegions] : {std::pair{38, 1u}, std::pair{37, 2u}}) {
    Framework framework = makeFramework({std::string(200, 'A'), std::string(200, 'A')},
                                        SearchSettings{.q = q});
    // Before: [1, 39) in genome 0, [1, 50) in genome 1: minimum 38. After: 61..199 and 71..199.
    const Mum anchor({40, 50}, 20);
    cover(framework, 0, 40, 60);
    cover(framework, 1, 50, 70);
    framework.clusters.emplace_back(anchor, 1);
    seedRegionQueue(framework);
    EXPECT_EQ(framework.regionQueue.size(), expectedRegions) << "q = " << q;
  }
}

// A negative q would let stretches of negative length through; they are never queued.
TEST(SeedRegionQueue, NeverQueuesNegativeLengthsWhateverQ) {
  Framework framework = makeFramework({std::string(100, 'A')}, SearchSettings{.q = -5});
  cover(framework, 0, 0, 20);
  framework.clusters.emplace_back(Mum({0}, 20), 1);
  seedRegionQueue(framework);
  ASSERT_EQ(framework.regionQueue.size(), 1u);  // only the region after, 21..99
  EXPECT_EQ(framework.regionQueue[0].starts.at(0), 21);
}

// The region after an anchor starts one past its end, the region before the next anchor right
// at that end, so a gap between two anchors is queued in both forms.
TEST(SeedRegionQueue, GapBetweenAnchorsIsQueuedFromBothSides) {
  Framework framework = makeFramework({std::string(200, 'A')});
  for (const auto& [from, to] : {std::pair{40, 60}, std::pair{100, 120}}) {
    cover(framework, 0, from, to);
    framework.clusters.emplace_back(Mum({from}, to - from), 1);
  }
  seedRegionQueue(framework);
  std::vector<std::pair<std::int64_t, std::int64_t>> queued;
  for (const Region& region : framework.regionQueue) {
    queued.emplace_back(region.starts.at(0), region.ends.at(0));
  }
  EXPECT_EQ(queued, (std::vector<std::pair<std::int64_t, std::int64_t>>{
                        {1, 39}, {61, 99}, {60, 99}, {121, 199}}));
}

TEST(RegionQueue, OrdersByReferenceStartAndKeepsArrivalOrderOfTies) {
  RegionQueue queue;
  queue.add(Region({30, 5}, {40, 9}));
  queue.add(Region({10, 7}, {20, 9}));
  queue.add(Region({30, 1}, {40, 9}));
  queue.add(Region({30, 5}, {40, 9}));  // equal to the first: dropped
  queue.add(Region({10, 7}, {20, 9}));  // equal to the second: dropped
  ASSERT_EQ(queue.size(), 3u);
  std::vector<std::vector<std::int64_t>> order;
  while (!queue.empty()) order.push_back(queue.takeFirst().region.starts);
  EXPECT_EQ(order, (std::vector<std::vector<std::int64_t>>{{10, 7}, {30, 5}, {30, 1}}));
}

}  // namespace
}  // namespace vorlyn
