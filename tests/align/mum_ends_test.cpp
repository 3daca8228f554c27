// The ends of the MUMs in a whole block aligned again: a gap placed badly beside a MUM end is
// moved where it scores better; a window that scores no better, holds no gap, or would take
// columns aligned to nothing stays as it was; every row keeps its bases; the same rows for any
// thread count.
#include "align/mum_ends.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <random>

#include "align/gapped_rows.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

TEST(SumOfPairsScore, CountsMatchesMismatchesAndGapRunsInEveryPair) {
  const std::vector<std::pair<std::vector<std::string>, long long>> cases = {
      {{"ACGT", "ACGT"}, 4 * kMatchScore},
      {{"ACGT", "ACCT"}, 3 * kMatchScore + kMismatchScore},
      {{"A--T", "ACGT"}, 2 * kMatchScore + kGapOpenScore + kGapExtendScore},
      {{"A-GT", "AC-T"}, 2 * kMatchScore + 2 * kGapOpenScore},  // each row's gap opens its own run
      {{"A-T", "A-T"}, 2 * kMatchScore},                         // a gap facing a gap costs nothing
      {{"AN", "AN"}, kMatchScore + kMismatchScore},              // N matches nothing
      {{"AC", "AC", "A-"}, 3 * kMatchScore + 2 * kGapOpenScore + kMatchScore},
  };
  for (const auto& [rows, score] : cases) {
    SCOPED_TRACE(rows.front() + " " + rows.back());
    EXPECT_EQ(sumOfPairsScore(rows), score);
  }
}

// Three genomes: a MUM, a region, a MUM; genome 2 lacks three bases of the region, next to the
// first MUM (deletionAtStart) or next to the second. The block's rows hold the region as given.
struct Segment {
  std::string firstMum, secondMum, region;
};

Segment segment(std::mt19937& random, std::size_t regionLength) {
  return {testing::randomBases(random, 24), testing::randomBases(random, 24),
          testing::randomBases(random, regionLength)};
}

TEST(RealignMumEnds, MovesABadlyPlacedGapBesideAMumEndAndNothingElse) {
  enum class Region { gapFarFromItsPlace, gapInItsPlace, noGap };
  struct Case {
    const char* name;
    std::size_t regionLength;
    bool deletionAtStart;  // genome 2 lacks the region's first three bases, else its last three
    Region region;
    bool solitary;         // the region's columns hold text aligned to nothing
    bool realigned;
  };
  const std::vector<Case> cases = {
      {"after the MUM, short region", 8, true, Region::gapFarFromItsPlace, false, true},
      {"before the MUM, long region", 40, false, Region::gapFarFromItsPlace, false, true},
      {"gap already in its place", 8, true, Region::gapInItsPlace, false, false},
      {"no indel", 8, true, Region::noGap, false, false},
      {"columns aligned to nothing", 8, true, Region::gapFarFromItsPlace, true, false},
  };
  std::mt19937 random(5);
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const Segment parts = segment(random, one.regionLength);
    const std::string& region = parts.region;
    const std::size_t length = region.size();
    std::string shortened = one.deletionAtStart ? region.substr(3) : region.substr(0, length - 3);
    std::string placed;
    switch (one.region) {
      case Region::gapFarFromItsPlace:
        // The gap at the far end of the region (for a long region, in its middle): the bases
        // between stand shifted against the other genomes.
        placed = one.deletionAtStart ? shortened + "---"
                                     : shortened.substr(0, 30) + "---" + shortened.substr(30);
        break;
      case Region::gapInItsPlace:
        placed = one.deletionAtStart ? "---" + shortened : shortened + "---";
        break;
      case Region::noGap:
        placed = region;
        break;
    }
    BlockColumns block;
    for (std::size_t g = 0; g < 3; ++g) {
      block.rows.push_back(parts.firstMum + (g == 2 ? placed : region) + parts.secondMum);
    }
    const std::size_t width = block.rows.front().size();
    block.unaligned.assign(width, false);
    block.solitary.assign(width, false);
    if (one.solitary) {
      for (std::size_t column = 24; column < 24 + length; ++column) block.solitary[column] = true;
    }
    const std::vector<std::pair<std::size_t, std::size_t>> mums = {{0, 24}, {24 + length, width}};
    const BlockColumns before = block;
    realignMumEnds(RegionAligner(kBuiltInAligner, {">a", ">b", ">c"}), mums, block);

    if (!one.realigned) {
      EXPECT_EQ(block.rows, before.rows);
      EXPECT_EQ(block.solitary, before.solitary);
      continue;
    }
    EXPECT_GT(sumOfPairsScore(block.rows), sumOfPairsScore(before.rows));
    ASSERT_EQ(block.unaligned.size(), block.rows.front().size());
    ASSERT_EQ(block.solitary.size(), block.rows.front().size());
    for (std::size_t g = 0; g < 3; ++g) {
      EXPECT_EQ(withoutGaps(block.rows[g]), withoutGaps(before.rows[g]));
      // The MUMs' bases beyond the windows stand where they stood.
      EXPECT_EQ(block.rows[g].substr(0, 14), parts.firstMum.substr(0, 14));
      EXPECT_TRUE(block.rows[g].ends_with(parts.secondMum.substr(10)));
    }
    // Genome 2's bases of the region now face their own copies in the other genomes.
    std::size_t matches = 0;
    for (std::size_t column = 24; column < 24 + length; ++column) {
      matches += block.rows[2][column] == block.rows[0][column] ? 1 : 0;
    }
    EXPECT_GE(matches, length - 3);
  }
}

// Three genomes: a trusted MUM, a stretch of 60 bases, a trusted MUM. Genome 2 lacks three bases
// at the stretch's 20th; its rows hold the gap at the stretch's end, so its bases after the
// deletion stand shifted, and the text is made so that six of those shifted columns agree in
// every genome: a chance MUM there pins the shift. With a steady MUM after the stretch (a short
// one between columns alike in every genome), only the columns up to it are aligned again.
TEST(UnpinShortMums, AlignsAStretchPinnedByAChanceMumAgainAndKeepsTheMumsInStep) {
  enum class Stretch { pinnedShifted, steadyMumAfter, rightAsItIs, solitary, tooWide };
  struct Case {
    const char* name;
    Stretch stretch;
    bool realigned;
  };
  const std::vector<Case> cases = {
      {"chance MUM pins a shift", Stretch::pinnedShifted, true},
      {"chance MUM, then a steady short MUM, which stays pinned", Stretch::steadyMumAfter, true},
      {"short MUM in its place", Stretch::rightAsItIs, false},
      {"columns aligned to nothing", Stretch::solitary, false},
      {"too wide: split at its one short MUM, which stays pinned", Stretch::tooWide, false},
  };
  std::mt19937 random(11);
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const Segment parts = segment(random, 60);
    std::string text = parts.region;
    for (std::size_t k = 3; k < 9; ++k) text[30 + k] = text[30 + k % 3];  // period 3
    std::string shortened = text.substr(0, 20) + text.substr(23);
    std::string placed = shortened + "---";
    std::string filler;
    if (one.stretch == Stretch::rightAsItIs) shortened = placed = text;
    if (one.stretch == Stretch::tooWide) filler = testing::randomBases(random, 3000);
    const bool steady = one.stretch == Stretch::steadyMumAfter;
    const std::string steadyMum = testing::randomBases(random, 8);
    const std::string after = steady ? testing::randomBases(random, 10) + steadyMum +
                                           testing::randomBases(random, 10)
                                     : "";
    BlockColumns block;
    for (std::size_t g = 0; g < 3; ++g) {
      block.rows.push_back(parts.firstMum + filler + (g == 2 ? placed : text) + after +
                           parts.secondMum);
    }
    const std::size_t width = block.rows.front().size();
    const std::size_t chance = 24 + filler.size() + 30;
    ASSERT_EQ(block.rows[2].substr(chance, 6), block.rows[0].substr(chance, 6));
    block.unaligned.assign(width, false);
    block.solitary.assign(width, false);
    if (one.stretch == Stretch::solitary) block.solitary[24 + 2] = true;
    std::vector<std::pair<std::size_t, std::size_t>> mums = {{0, 24}, {chance, chance + 6}};
    const std::size_t steadyAt = 24 + 60 + 10;
    if (steady) mums.emplace_back(steadyAt, steadyAt + 8);
    mums.emplace_back(width - 24, width);
    const BlockColumns before = block;
    const auto mumsBefore = mums;
    unpinShortMums(RegionAligner(kBuiltInAligner, {">a", ">b", ">c"}), mums, block);

    if (!one.realigned) {
      EXPECT_EQ(block.rows, before.rows);
      EXPECT_EQ(mums, mumsBefore);
      continue;
    }
    EXPECT_GT(sumOfPairsScore(block.rows), sumOfPairsScore(before.rows));
    ASSERT_EQ(block.unaligned.size(), block.rows.front().size());
    ASSERT_EQ(block.solitary.size(), block.rows.front().size());
    // The chance MUM is gone; the trusted ones and the steady one still stand on their own
    // bases, and the columns after the steady one are as they were.
    ASSERT_EQ(mums.size(), steady ? 3u : 2u);
    for (std::size_t g = 0; g < 3; ++g) {
      EXPECT_EQ(withoutGaps(block.rows[g]), withoutGaps(before.rows[g]));
      EXPECT_EQ(block.rows[g].substr(mums.front().first, 24), parts.firstMum);
      EXPECT_EQ(block.rows[g].substr(mums.back().first, 24), parts.secondMum);
      if (steady) {
        EXPECT_EQ(block.rows[g].substr(mums[1].first, 8), steadyMum);
        EXPECT_EQ(block.rows[g].substr(mums[1].first), before.rows[g].substr(steadyAt));
      }
    }
    EXPECT_EQ(mums.back().second, block.rows.front().size());
    // Genome 2's bases face their own copies in the other genomes.
    std::size_t matches = 0;
    for (std::size_t column = 24; column < mums.back().first; ++column) {
      matches += block.rows[2][column] == block.rows[0][column] ? 1 : 0;
    }
    EXPECT_GE(matches, 57u);
  }
}

TEST(RealignMumEnds, RowsAreTheSameForAnyThreadCount) {
  std::mt19937 random(9);
  BlockColumns block;
  block.rows.assign(3, {});
  std::vector<std::pair<std::size_t, std::size_t>> mums;
  for (int piece = 0; piece < 12; ++piece) {
    const Segment parts = segment(random, 8 + static_cast<std::size_t>(piece));
    const std::size_t at = block.rows.front().size();
    mums.emplace_back(at, at + 24);
    const std::string shortened = parts.region.substr(3) + "---";
    for (std::size_t g = 0; g < 3; ++g) block.rows[g] += parts.firstMum + (g == 2 ? shortened : parts.region);
  }
  block.unaligned.assign(block.rows.front().size(), false);
  block.solitary.assign(block.rows.front().size(), false);
  std::vector<BlockColumns> results;
  for (const std::size_t threads : {1u, 2u}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    BlockColumns copy = block;
    realignMumEnds(RegionAligner(kBuiltInAligner, {">a", ">b", ">c"}), mums, copy);
    results.push_back(std::move(copy));
  }
  EXPECT_NE(results[0].rows, block.rows);
  EXPECT_EQ(results[0].rows, results[1].rows);
}

// A block of six rows: a trusted MUM, then a tail pinned by a short MUM at the block's edge (or
// the mirror, the tail first). Past the trusted MUM the rows of two clades hold their own text:
// each clade's rows alike, the clades' texts unrelated (a breakpoint the clade shares). Those
// rows are split into columns of each clade's own, marked solitary, every row keeping its bases
// and each clade its columns; a tail all six rows share, or one too short to weigh, stays.
TEST(SeparateEdgeTails, CladesPastABreakpointGetColumnsOfTheirOwn) {
  struct Case {
    const char* name;
    std::size_t tail;  // columns past the trusted MUM
    bool twoClades;    // rows 0-2 and 3-5 hold unrelated text there; else all one text
    bool tailFirst;    // the tail stands before the trusted MUM, at the block's start
    bool split;
  };
  const std::vector<Case> cases = {
      {"two clades after", 60, true, false, true},
      {"two clades before", 60, true, true, true},
      {"one text after", 60, false, false, false},
      {"too short to weigh", 12, true, false, false},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    std::mt19937 random(5);
    const std::string mum = testing::randomBases(random, 20);
    const std::string cladeA = testing::randomBases(random, one.tail);
    const std::string cladeB = one.twoClades ? testing::randomBases(random, one.tail) : cladeA;
    const std::string edge = "GA";  // the short MUM at the block's edge
    BlockColumns block;
    for (std::size_t g = 0; g < 6; ++g) {
      std::string tail = g < 3 ? cladeA : cladeB;
      tail[(7 * g) % tail.size()] = 'T';  // a substitution of each row's own
      block.rows.push_back(one.tailFirst ? edge + tail + mum : mum + tail + edge);
    }
    const std::size_t width = block.rows.front().size();
    block.unaligned.assign(width, false);
    block.solitary.assign(width, false);
    const std::size_t tailWidth = one.tail + edge.size();
    const std::vector<std::pair<std::size_t, std::size_t>> mums =
        one.tailFirst ? std::vector<std::pair<std::size_t, std::size_t>>{{0, 2}, {tailWidth, width}}
                      : std::vector<std::pair<std::size_t, std::size_t>>{{0, 20}, {width - 2, width}};
    const BlockColumns before = block;
    separateEdgeTails(mums, block);
    if (!one.split) {
      EXPECT_EQ(block.rows, before.rows);
      EXPECT_EQ(block.solitary, before.solitary);
      continue;
    }
    const std::size_t newWidth = block.rows.front().size();
    ASSERT_EQ(block.solitary.size(), newWidth);
    ASSERT_EQ(block.unaligned.size(), newWidth);
    const std::size_t tailFrom = one.tailFirst ? 0 : 20;
    const std::size_t tailTo = one.tailFirst ? newWidth - 20 : newWidth;
    for (std::size_t g = 0; g < 6; ++g) {
      EXPECT_EQ(withoutGaps(block.rows[g]), withoutGaps(before.rows[g])) << "row " << g;
      // The trusted MUM stays in its columns.
      const std::size_t mumAt = one.tailFirst ? newWidth - 20 : 0;
      EXPECT_EQ(block.rows[g].substr(mumAt, 20), mum);
    }
    for (std::size_t column = 0; column < newWidth; ++column) {
      const bool inTail = column >= tailFrom && column < tailTo;
      EXPECT_EQ(block.solitary[column], inTail) << "column " << column;
      if (!inTail) continue;
      bool cladeABase = false;
      bool cladeBBase = false;
      for (std::size_t g = 0; g < 6; ++g) {
        if (block.rows[g][column] == kGap) continue;
        (g < 3 ? cladeABase : cladeBBase) = true;
      }
      EXPECT_FALSE(cladeABase && cladeBBase) << "column " << column << " pairs the clades";
    }
    // Each clade's rows still face each other column for column.
    EXPECT_EQ(tailTo - tailFrom, 2 * tailWidth);
  }
}

}  // namespace
}  // namespace vorlyn
