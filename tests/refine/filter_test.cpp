/*
 * Checks filterSpuriousMums, which drops short MUMs that do not sit well between their neighbours.
 * A table of small cases fixes each limit by hand, and plainFilter, a slow and direct form of the
 * same rules, serves as the model on random lists. Both ways compare the kept MUMs, the number
 * removed and the coverage masks, since a removal has to update all three together.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>

#include "refine/refine.h"
#include "search/anchor_search.h"
#include "support/search_fixture.h"

namespace vorlyn {
namespace {

using testing::makeFramework;

// A MUM must be longer than this to stay without a look at its neighbours; one of exactly 10 can
// still go.
constexpr std::int32_t kRandomLength = 10;

// Two genomes of 20000 bases; the MUMs are given as (start in genome 0, start in genome 1,
// length) and counted into the coverage masks.
Framework frameworkWith(const std::vector<std::array<std::int64_t, 3>>& matches) {
  // The letters are only filler, as the rules in plainFilter look at positions, lengths and
  // coverage. Random starts stay below 15000 and lengths reach 20, so every match fits.
  Framework framework = makeFramework({std::string(20000, 'A'), std::string(20000, 'A')});
  for (const auto& [start0, start1, length] : matches) {
    framework.mums.emplace_back(std::vector<std::int64_t>{start0, start1}, length);
    // Counts add up where matches overlap, so taking one away leaves the others covered.
    countCoverage(framework, framework.mums.back(), 1);
  }
  return framework;
}

std::vector<std::int64_t> referenceStarts(const Framework& framework) {
  std::vector<std::int64_t> starts;
  for (const Mum& mum : framework.mums) starts.push_back(mum.starts.at(0));
  return starts;
}

// The kept starts are those in genome 0, in sorted order rather than in the order of the matches.
struct FilterCase {
  const char* name;
  std::vector<std::array<std::int64_t, 3>> matches;
  std::vector<std::int64_t> keptStarts;
};

class SpuriousFilter : public ::testing::TestWithParam<FilterCase> {};

TEST_P(SpuriousFilter, KeepsOnlyLongOrWellPlacedMums) {
  const FilterCase& c = GetParam();
  Framework framework = frameworkWith(c.matches);
  filterSpuriousMums(framework, kRandomLength);
  EXPECT_EQ(referenceStarts(framework), c.keptStarts);
  EXPECT_EQ(framework.filteredMumCount,
            static_cast<std::int64_t>(c.matches.size() - c.keptStarts.size()));
  // The masks are counted afresh from the MUMs that are left, so a removed MUM that is still
  // counted, or one taken off twice, fails here.
  EXPECT_EQ(framework.coverage, testing::coverageOf(framework, framework.mums));
}

// Ends lie one past the match. A first MUM at 0 of length 5 ends at 5, so a successor at 5005 is
// 5000 away and fits, while 5006 is 5001 away and does not. In the overlap case 104 - 105 = -1
// fails as well.
INSTANTIATE_TEST_SUITE_P(
    Cases, SpuriousFilter,
    ::testing::Values(
        FilterCase{"SingleMumIsLeftAlone", {{100, 100, 5}}, {100}},
        FilterCase{"LengthEqualToLimitCanGo", {{100, 100, 10}, {9000, 9000, 50}}, {9000}},
        FilterCase{"LongerThanLimitStays", {{100, 100, 11}, {9000, 9000, 50}}, {100, 9000}},
        FilterCase{"LastMumStaysWhateverItsLength", {{100, 100, 50}, {9000, 9000, 2}}, {100, 9000}},
        FilterCase{"SortedFirst", {{9000, 9000, 2}, {100, 100, 50}}, {100, 9000}},
        FilterCase{"FirstMumTestedOnlyAgainstSuccessor", {{0, 0, 5}, {5005, 5005, 50}}, {0, 5005}},
        FilterCase{"GapOf5001InOneGenomeRemoves", {{0, 0, 5}, {5005, 5006, 50}}, {5005}},
        FilterCase{"OverlapWithSuccessorRemoves", {{100, 100, 5}, {104, 200, 50}}, {104}},
        FilterCase{"CoveredBetweenRemoves",
                   {{100, 100, 5}, {300, 300, 50}, {400, 200, 50}}, {300, 400}},
        FilterCase{"PredecessorTooFarRemoves",
                   {{100, 100, 50}, {6000, 6000, 5}, {6100, 6100, 50}}, {100, 6100}},
        FilterCase{"NextIsComparedWithTheMumBeforeTheRemovedOne",
                   {{100, 100, 50}, {200, 5000, 5}, {300, 300, 5}, {400, 400, 50}},
                   {100, 300, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

// The filter exactly as described, one erase at a time.
void plainFilter(Framework& framework, std::int32_t randomLength) {
  auto& mums = framework.mums;
  std::stable_sort(mums.begin(), mums.end());
  // Two neighbours fit when, in every genome, the gap is 0 to 5000 and nothing between them is
  // covered. In "CoveredBetweenRemoves" the third MUM covers genome 1 from 200, between the first
  // two, so the first one goes.
  const auto fits = [&](const Mum& left, const Mum& right) {
    for (std::size_t g = 0; g < framework.genomeCount; ++g) {
      const std::int64_t distance = std::llabs(right.starts[g]) - std::llabs(left.ends[g]);
      if (distance < 0 || distance > 5000) return false;
      for (std::int64_t x = left.ends[g] + 1; x < right.starts[g]; ++x) {
        if (framework.coverage[g][x] != 0) return false;
      }
    }
    return true;
  };
  std::size_t i = 0;
  // The last MUM is never judged, as it has no successor, and a lone MUM stays. The size test
  // comes first because size() - 1 would wrap around on an empty list.
  while (mums.size() > 1 && i < mums.size() - 1) {
    const Mum& current = mums[i];
    if (current.length > randomLength ||
        (fits(current, mums[i + 1]) && (i == 0 || fits(mums[i - 1], current)))) {
      ++i;
    } else {
      ++framework.filteredMumCount;
      // Must come before the erase, because current refers into the vector. Taking the counts off
      // also matters for later MUMs: once the one at 200 is gone, those at 100 and 300 have a free
      // gap between them.
      countCoverage(framework, current, -1);
      // The index stays, so the next MUM moves into this place and is compared with the one before
      // the removed MUM.
      mums.erase(mums.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

TEST(SpuriousFilter, AgreesWithOneEraseAtATimeOnRandomLists) {
  for (std::uint32_t seed = 1; seed <= 300; ++seed) {
    std::mt19937 random(seed);
    std::vector<std::array<std::int64_t, 3>> matches;
    const std::size_t count = 1 + random() % 12;
    for (std::size_t m = 0; m < count; ++m) {
      const std::int64_t start0 = random() % 15000, start1 = random() % 15000;
      // Lengths run from 1 to 20, on both sides of the limit of 10.
      matches.push_back({start0, start1, 1 + static_cast<std::int64_t>(random() % 20)});
    }
    Framework fast = frameworkWith(matches);
    // Copied before either filter runs, so both start from the same list and masks.
    Framework plain = fast;
    filterSpuriousMums(fast, kRandomLength);
    plainFilter(plain, kRandomLength);
    ASSERT_EQ(referenceStarts(fast), referenceStarts(plain)) << "seed " << seed;
    ASSERT_EQ(fast.filteredMumCount, plain.filteredMumCount) << "seed " << seed;
    ASSERT_EQ(fast.coverage, plain.coverage) << "seed " << seed;
  }
}

}  // namespace
}  // namespace vorlyn
