#include "base/member_strands.h"
#include "base/strand.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "genome/genome.h"

namespace vorlyn {
namespace {

TEST(Strand, OtherStrandStartTable) {
  struct Case {
    std::int64_t start, length, genomeLength, expected;
  };
  const std::vector<Case> cases = {
      {0, 1, 1, 0},    // the whole of a one-base genome
      {0, 10, 10, 0},  // the whole genome
      {0, 3, 10, 7},   // the first bases are the last ones of the other strand
      {7, 3, 10, 0},   // and back
      {4, 2, 10, 4},   // a stretch in the middle of an even genome mirrors onto itself
      {9, 1, 10, 0},
      {0, 0, 10, 10},  // an empty stretch at the start sits at the other strand's end
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(std::to_string(entry.start) + "+" + std::to_string(entry.length) + " of " +
                 std::to_string(entry.genomeLength));
    EXPECT_EQ(otherStrandStart(entry.start, entry.length, entry.genomeLength), entry.expected);
    EXPECT_EQ(otherStrandStart(entry.expected, entry.length, entry.genomeLength), entry.start);
  }
}

// The stretch at the other strand's start, cut from the reverse complement of the whole genome,
// is the reverse complement of the stretch itself, for every stretch of many random genomes.
TEST(Strand, OtherStrandStartAgreesWithTheReverseComplementOfTheGenome) {
  std::mt19937 random(11);
  for (int round = 0; round < 200; ++round) {
    std::string genome(1 + random() % 40, 'A');
    for (char& base : genome) base = "ACGT"[random() % 4];
    const std::string other = reverseComplement(genome);
    const auto genomeLength = static_cast<std::int64_t>(genome.size());
    for (std::int64_t start = 0; start < genomeLength; ++start) {
      for (std::int64_t length = 0; start + length <= genomeLength; ++length) {
        const std::int64_t mirrored = otherStrandStart(start, length, genomeLength);
        ASSERT_GE(mirrored, 0);
        ASSERT_EQ(other.substr(static_cast<std::size_t>(mirrored), static_cast<std::size_t>(length)),
                  reverseComplement(std::string_view(genome).substr(
                      static_cast<std::size_t>(start), static_cast<std::size_t>(length))))
            << genome << " " << start << "+" << length;
      }
    }
  }
}

TEST(Strand, SignedStartTable) {
  EXPECT_EQ(signedStart({5, 3}, true), 5);
  EXPECT_EQ(signedStart({5, 3}, false), -8);
  EXPECT_EQ(signedStart({0, 0}, true), 0);
  EXPECT_EQ(signedStart({0, 4}, false), -4);
  EXPECT_EQ(signedStart({10, -2}, false), -8);  // overlapping members: a negative length
}

Mum mumAt(std::int64_t start, std::int64_t length, std::int32_t strand) {
  Mum mum({start, start}, length);
  mum.strands = {1, strand};
  return mum;
}

TEST(Strand, StretchBetweenMembersTable) {
  struct Case {
    const char* name;
    Mum member, next;
    bool forward;
    Stretch expected;
  };
  const std::vector<Case> cases = {
      {"forward gap", mumAt(10, 5, 1), mumAt(20, 4, 1), true, {15, 5}},
      {"forward touching", mumAt(10, 5, 1), mumAt(15, 4, 1), true, {15, 0}},
      {"forward overlap", mumAt(10, 5, 1), mumAt(13, 4, 1), true, {15, -2}},
      {"reverse gap", mumAt(20, 4, 0), mumAt(10, 5, 0), false, {15, 5}},
      {"reverse touching", mumAt(15, 4, 0), mumAt(10, 5, 0), false, {15, 0}},
      {"reverse overlap", mumAt(13, 4, 0), mumAt(10, 5, 0), false, {15, -2}},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(stretchBetween(entry.member, entry.next, 1, entry.forward), entry.expected);
  }
}

TEST(Strand, ClusterSpanTable) {
  Cluster forward(mumAt(10, 5, 1), 1);
  forward.addMum(mumAt(20, 6, 1));
  EXPECT_EQ(clusterSpan(forward, 1), (Stretch{10, 16}));
  Cluster reverse(mumAt(30, 5, 0), 1);
  reverse.addMum(mumAt(20, 6, 0));
  // From the last member's start (20) to the first member's end (35).
  EXPECT_EQ(clusterSpan(reverse, 1), (Stretch{20, 15}));
  EXPECT_EQ(signedStart(clusterSpan(reverse, 1), false), -35);
}

}  // namespace
}  // namespace vorlyn
