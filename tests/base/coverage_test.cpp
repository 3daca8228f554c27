/*
 * Checks a mask that holds one count from 0 to 255 for each position, followed by a sentinel
 * position that starts at 1 and stops the scans. The first tests compare single operations with
 * values worked out by hand. The two random tests compare scans and changes with plain loops and a
 * byte vector, using fixed seeds so that a failing round repeats. The last test bounds the memory
 * a mask takes. Stretches are half-open throughout, except for the first and last positions of
 * takeFreeStretch, which are both inclusive.
 */
#include "base/coverage.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>

namespace vorlyn {
namespace {

// A mask from a picture: '#' covered once, '.' not; the sentinel follows.
CoverageMask maskOf(const std::string& picture) {
  CoverageMask mask(picture.size());
  for (std::size_t x = 0; x < picture.size(); ++x) {
    // Each '#' is counted as the one-position stretch from x to x + 1, so neighbouring marks all
    // end at 1 and never reach 2.
    if (picture[x] == '#') mask.count(static_cast<std::int64_t>(x), static_cast<std::int64_t>(x) + 1);
  }
  return mask;
}

TEST(CoverageMask, StartsEmptyWithTheSentinel) {
  const CoverageMask mask(5);
  ASSERT_EQ(mask.size(), 6u);
  for (std::int64_t x = 0; x < 5; ++x) EXPECT_FALSE(mask.covered(x)) << x;
  EXPECT_TRUE(mask.covered(5));
  // Five positions and the sentinel make the indices 0 to 5 readable; reading either side of them
  // throws.
  EXPECT_THROW(mask.covered(6), std::out_of_range);
  EXPECT_THROW(mask.covered(-1), std::out_of_range);
}

TEST(CoverageMask, CountsSaturateAtBothEnds) {
  CoverageMask mask(3);
  // 300 counts pass the limit of a byte: the value must stop at 255, where a plain byte would wrap
  // to 44. The surplus is forgotten, so a single uncount below already gives 254.
  for (int i = 0; i < 300; ++i) mask.count(0, 2);
  EXPECT_EQ(mask[0], 255);
  EXPECT_EQ(mask[1], 255);
  EXPECT_EQ(mask[2], 0);
  mask.uncount(1, 3);
  EXPECT_EQ(mask[1], 254);
  EXPECT_EQ(mask[2], 0);  // an uncovered position stays uncovered
  EXPECT_EQ(mask.back(), 1);
  mask.count(2, 2);  // an empty stretch changes nothing
  EXPECT_EQ(mask[2], 0);
}

TEST(CoverageMask, ScansTable) {
  struct Case {
    const char* picture;
    std::int64_t from;
    std::int64_t firstCovered;  // at or after from; the sentinel is at the picture's length
    std::int64_t lastBefore;    // before from; -1 for none
  };
  // The forward scan includes from and the backward one excludes it: "..##.." from 3 gives 3 and
  // 2. With six positions and from 7, past the sentinel at 6, the forward scan finds nothing and
  // gives the mask's size, 7, while the backward scan finds the sentinel itself.
  const std::vector<Case> cases = {
      {"......", 0, 6, -1},  {"......", 6, 6, -1},   {"......", 7, 7, 6},
      {"#.....", 0, 0, -1},  {"#.....", 1, 6, 0},    {"..##..", 1, 2, -1},
      {"..##..", 3, 3, 2},   {"..##..", 4, 6, 3},    {".....#", 5, 5, -1},
      {"#....#", 3, 5, 0},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(std::string(entry.picture) + " from " + std::to_string(entry.from));
    const CoverageMask mask = maskOf(entry.picture);
    EXPECT_EQ(mask.firstCoveredFrom(entry.from), entry.firstCovered);
    EXPECT_EQ(mask.lastCoveredBefore(entry.from), entry.lastBefore);
  }
}

TEST(CoverageMask, FreeStretchTable) {
  // Covered are 2, 3, 7 and the sentinel at 8. The end is exclusive, so 4 to 7 is free, while 4 to
  // 8 takes in position 7.
  const CoverageMask mask = maskOf("..##...#");
  EXPECT_TRUE(mask.freeStretch(0, 2));
  EXPECT_FALSE(mask.freeStretch(0, 3));
  EXPECT_TRUE(mask.freeStretch(4, 7));
  EXPECT_FALSE(mask.freeStretch(4, 8));
  EXPECT_TRUE(mask.freeStretch(5, 5));  // empty
  EXPECT_TRUE(mask.freeStretch(6, 2));  // reversed: empty
  EXPECT_FALSE(mask.freeStretch(8, 9));  // the sentinel is covered
}

TEST(CoverageMask, TakeFreeStretchConsumesTheMask) {
  // The free stretches are 0..1, 4..6 and 8..8, the last one ended by the sentinel at 9. The
  // cursor carries the walk from call to call and must start at 0.
  CoverageMask mask = maskOf("..##...#.");
  std::size_t cursor = 0, first = 0, last = 0;
  ASSERT_TRUE(mask.takeFreeStretch(cursor, first, last));
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(last, 1u);
  ASSERT_TRUE(mask.takeFreeStretch(cursor, first, last));
  EXPECT_EQ(first, 4u);
  EXPECT_EQ(last, 6u);
  ASSERT_TRUE(mask.takeFreeStretch(cursor, first, last));
  EXPECT_EQ(first, 8u);
  EXPECT_EQ(last, 8u);
  EXPECT_FALSE(mask.takeFreeStretch(cursor, first, last));
  EXPECT_EQ(cursor, mask.size());
  // Every free position was set to 1 as it was taken and the '#' positions were 1 already, so no 0
  // is left.
  for (const std::uint8_t count : mask.counts()) EXPECT_EQ(count, 1);
}

// Every scan against its plain definition, on many random masks and every start.
TEST(CoverageMask, ScansAgreeWithBruteForce) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const std::size_t length = 1 + random() % 30;
    CoverageMask mask(length);
    for (int stroke = 0; stroke < 4; ++stroke) {
      const std::int64_t start = random() % length;
      // The end lies between start and length, so a stroke may be empty and never reaches the
      // sentinel.
      const std::int64_t end = start + random() % (length - start + 1);
      if (random() % 4 == 0) mask.uncount(start, end); else mask.count(start, end);
    }
    const auto size = static_cast<std::int64_t>(mask.size());
    std::vector<std::int64_t> queries;
    // The starts go up in order and pass both ends of the mask. Only the list form is asked about
    // negative starts; the guards below keep the single scans to the starts from 0, and the
    // backward scan to those up to size.
    for (std::int64_t from = -2; from <= size + 1; ++from) queries.push_back(from);
    const std::vector<std::int64_t> swept = mask.firstCoveredFrom(queries);
    for (std::size_t q = 0; q < queries.size(); ++q) {
      const std::int64_t from = queries[q];
      std::int64_t first = size;
      for (std::int64_t x = std::max<std::int64_t>(from, 0); x < size; ++x) {
        if (mask[static_cast<std::size_t>(x)] != 0) { first = x; break; }
      }
      ASSERT_EQ(swept[q], first) << "round " << round << " from " << from;
      if (from >= 0) {
        ASSERT_EQ(mask.firstCoveredFrom(from), first) << from;
      }
      if (from >= 0 && from <= size) {
        std::int64_t last = -1;
        for (std::int64_t x = 0; x < from; ++x) {
          if (mask[static_cast<std::size_t>(x)] != 0) last = x;
        }
        ASSERT_EQ(mask.lastCoveredBefore(from), last) << from;
        for (std::int64_t to = from; to <= size; ++to) {
          // A stretch is free exactly when the first covered position from its start lies at or
          // after its end. This also makes the empty stretch free.
          ASSERT_EQ(mask.freeStretch(from, to), first >= to) << from << ".." << to;
        }
      }
    }
  }
}

// Every change and read against a plain byte per position, on masks that span several pages
// (a page holds 4096 positions): counts past 1, saturation, uncounts, assignments, copies and
// the consuming walk, with strokes that cross page boundaries.
TEST(CoverageMask, ChangesAgreeWithOneBytePerPosition) {
  std::mt19937 random(11);
  for (int round = 0; round < 60; ++round) {
    const std::size_t length = 1 + random() % 13000;
    CoverageMask mask(length);
    std::vector<std::uint8_t> model(length + 1, 0);
    model.back() = 1;
    for (int stroke = 0; stroke < 40; ++stroke) {
      const std::size_t start = random() % length;
      // A third of the strokes may be up to 8999 positions long and so cross whole pages; the
      // others stay below 70 and overlap within one.
      const std::size_t span = random() % 3 == 0 ? random() % 9000 : random() % 70;
      const std::size_t end = std::min(length, start + span);
      switch (random() % 6) {
        case 0: case 1: case 2:
          mask.count(static_cast<std::int64_t>(start), static_cast<std::int64_t>(end));
          for (std::size_t x = start; x < end; ++x) if (model[x] < 255) ++model[x];
          break;
        case 3: case 4:
          mask.uncount(static_cast<std::int64_t>(start), static_cast<std::int64_t>(end));
          for (std::size_t x = start; x < end; ++x) if (model[x] > 0) --model[x];
          break;
        default: {
          const auto value = static_cast<std::uint8_t>(random() % 4 == 0 ? 255 : random() % 3);
          mask.assign(start, end, value);
          for (std::size_t x = start; x < end; ++x) model[x] = value;
        }
      }
    }
    ASSERT_EQ(mask.counts(), model) << "round " << round;
    for (int probe = 0; probe < 50; ++probe) {
      const std::size_t x = random() % (length + 1);
      // A run is a stretch of equal counts, so a change from 1 to 2 ends it just as a change to 0
      // does.
      std::size_t end = x + 1;
      while (end < model.size() && model[end] == model[x]) ++end;
      ASSERT_EQ(mask.runEnd(x), end) << "round " << round << " at " << x;
      // The search needs no bound: strokes end at length at the latest, so the model's sentinel
      // stays at 1.
      std::int64_t first = static_cast<std::int64_t>(x);
      while (model[static_cast<std::size_t>(first)] == 0) ++first;
      ASSERT_EQ(mask.firstCoveredFrom(static_cast<std::int64_t>(x)), first);
      std::int64_t last = static_cast<std::int64_t>(x) - 1;
      while (last >= 0 && model[static_cast<std::size_t>(last)] == 0) --last;
      ASSERT_EQ(mask.lastCoveredBefore(static_cast<std::int64_t>(x)), last);
    }
    // Taken before the walk below fills the mask, so that the comparison at the end of the round
    // shows whether the two share pages.
    const CoverageMask copy = mask;
    ASSERT_TRUE(copy == mask);

    // The consuming walk finds the model's free stretches and leaves every count at 1.
    std::vector<std::pair<std::size_t, std::size_t>> expected;
    for (std::size_t x = 0; x < model.size();) {
      if (model[x] != 0) { ++x; continue; }
      std::size_t y = x;
      while (model[y] == 0) ++y;
      expected.emplace_back(x, y - 1);
      x = y;
    }
    std::vector<std::pair<std::size_t, std::size_t>> taken;
    std::size_t cursor = 0, first = 0, last = 0;
    while (mask.takeFreeStretch(cursor, first, last)) taken.emplace_back(first, last);
    ASSERT_EQ(taken, expected) << "round " << round;
    ASSERT_EQ(mask.counts(), std::vector<std::uint8_t>(length + 1, 1));
    ASSERT_EQ(copy.counts(), model);  // the copy holds its own pages
  }
}

// A mask holds a bit per position and only the pages where counts pass 1.
TEST(CoverageMask, HoldsAnEighthOfAByteWhereMatchesDoNotOverlap) {
  CoverageMask mask(1'000'000);
  // Strokes of 100 positions start 150 apart, so no count passes 1 and the bits alone, 125000
  // bytes, must nearly suffice.
  for (std::int64_t x = 0; x + 100 < 1'000'000; x += 150) mask.count(x, x + 100);
  EXPECT_LT(mask.memoryBytes(), 1'000'000u / 8 + 4096);
  // 500 to 520 lies inside the stroke from 450 to 550, so its counts become 2 and the bound allows
  // one more page.
  mask.count(500, 520);
  EXPECT_LT(mask.memoryBytes(), 1'000'000u / 8 + 2 * 4096);
  EXPECT_EQ(mask[510], 2);
}

}  // namespace
}  // namespace vorlyn
