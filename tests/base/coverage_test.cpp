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
    if (picture[x] == '#') mask.count(static_cast<std::int64_t>(x), static_cast<std::int64_t>(x) + 1);
  }
  return mask;
}

TEST(CoverageMask, StartsEmptyWithTheSentinel) {
  const CoverageMask mask(5);
  ASSERT_EQ(mask.size(), 6u);
  for (std::int64_t x = 0; x < 5; ++x) EXPECT_FALSE(mask.covered(x)) << x;
  EXPECT_TRUE(mask.covered(5));
  EXPECT_THROW(mask.covered(6), std::out_of_range);
  EXPECT_THROW(mask.covered(-1), std::out_of_range);
}

TEST(CoverageMask, CountsSaturateAtBothEnds) {
  CoverageMask mask(3);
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
  for (const std::uint8_t count : mask) EXPECT_EQ(count, 1);
}

// Every scan against its plain definition, on many random masks and every start.
TEST(CoverageMask, ScansAgreeWithBruteForce) {
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    const std::size_t length = 1 + random() % 30;
    CoverageMask mask(length);
    for (int stroke = 0; stroke < 4; ++stroke) {
      const std::int64_t start = random() % length;
      const std::int64_t end = start + random() % (length - start + 1);
      if (random() % 4 == 0) mask.uncount(start, end); else mask.count(start, end);
    }
    const auto size = static_cast<std::int64_t>(mask.size());
    std::vector<std::int64_t> queries;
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
          ASSERT_EQ(mask.freeStretch(from, to), first >= to) << from << ".." << to;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorlyn
