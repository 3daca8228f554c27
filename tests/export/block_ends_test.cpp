// The ends of a whole block carried into the free bases beside them: a flank that continues
// the block's homology is taken in, in every genome that has one; a genome whose flank is
// unrelated text takes none of it; an end beside columns aligned to nothing stays as it was.
#include "export/block_ends.h"

#include <gtest/gtest.h>

#include <random>

#include "export/blocks.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

// A few substitutions, so that the flanks read like the block's diverged homology.
std::string diverged(std::string text, std::mt19937& random) {
  for (std::size_t at = 7; at < text.size(); at += 11) text[at] = "ACGT"[random() % 4];
  return text;
}

struct EndCase {
  const char* name;
  bool after;           // the flanks follow the block's last column, else precede its first
  bool unrelatedThird;  // genome 2's flank is unrelated text
  bool solitaryEdge;    // the block's outermost column holds text aligned to nothing
};

class BlockEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(BlockEnds, TakeInTheFlanksThatContinueTheHomology) {
  const EndCase& which = GetParam();
  std::mt19937 random(4);
  const std::string core = testing::randomBases(random, 80);
  const std::string flank = testing::randomBases(random, 60);
  BlockColumns block;
  Flanks flanks(3);
  for (std::size_t g = 0; g < 3; ++g) {
    block.rows.push_back(diverged(core, random));
    flanks[g] = g == 2 && which.unrelatedThird ? testing::randomBases(random, 60)
                                               : diverged(flank, random);
  }
  block.unaligned.assign(core.size(), false);
  block.solitary.assign(core.size(), false);
  if (which.solitaryEdge) block.solitary[which.after ? core.size() - 1 : 0] = true;
  const BlockColumns before = block;
  const Flanks none(3);
  const Extension grown =
      extendBlockEnds(RegionAligner(kBuiltInAligner, {">a", ">b", ">c"}),
                      which.after ? none : flanks, which.after ? flanks : none, block);
  const std::vector<std::size_t>& counts = which.after ? grown.after : grown.before;
  ASSERT_EQ(counts.size(), 3u);
  ASSERT_EQ(block.unaligned.size(), block.rows.front().size());
  ASSERT_EQ(block.solitary.size(), block.rows.front().size());
  for (std::size_t g = 0; g < 3; ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    EXPECT_EQ(block.rows[g].size(), block.rows.front().size());
    const std::string bases = withoutGaps(block.rows[g]);
    const std::string own = withoutGaps(before.rows[g]);
    // The row is its own bases and the flank's nearest ones, in order.
    const std::string taken = which.after ? flanks[g].substr(0, counts[g])
                                          : flanks[g].substr(flanks[g].size() - counts[g]);
    EXPECT_EQ(bases, which.after ? own + taken : taken + own);
    if (which.solitaryEdge) {
      EXPECT_EQ(counts[g], 0u);
    } else if (g == 2 && which.unrelatedThird) {
      EXPECT_LE(counts[g], 3u);
    } else {
      EXPECT_GE(counts[g], 55u);
    }
  }
  if (which.solitaryEdge) {
    EXPECT_EQ(block.rows, before.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockEnds,
    ::testing::Values(EndCase{"AfterAllHomologous", true, false, false},
                    EndCase{"BeforeAllHomologous", false, false, false},
                    EndCase{"AfterOneUnrelated", true, true, false},
                    EndCase{"BeforeOneUnrelated", false, true, false},
                    EndCase{"BesideTextAlignedToNothing", true, false, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlyn
