// Export blocks: aligned clusters cut at record boundaries, with positions within records in
// the orientation of the genome files; and the MAF lines written from them.
#include "align/block_ends.h"
#include "align/build_alignment.h"
#include "align/gapped_rows.h"
#include "base/genome_labels.h"
#include "export/formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

#include "export/export.h"
#include "align/mum_ends.h"
#include "genome/genome.h"
#include "align/region_aligner.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

struct Expected {
  std::size_t record;
  std::int64_t start;
  std::int64_t end;
  bool forward;
};

// Reference R and one query, records as given, one aligned cluster of a single MUM over
// [5, 35) of the reference.
Framework twoGenomes(const std::string& reference, const std::string& query, bool queryForward,
                     std::vector<SequenceRecord> referenceRecords,
                     std::vector<SequenceRecord> queryRecords) {
  Framework framework = testing::frameworkOf({reference, query});
  framework.paths = {"dir/ref.fa.gz", "query.fasta"};
  framework.records = {std::move(referenceRecords), std::move(queryRecords)};
  framework.doalign = 2;
  const Mum mum = testing::mumAt({5, 5}, 30, {1, queryForward ? 1 : 0});
  framework.clusters.push_back(Cluster(mum, 1));
  const std::string row = reference.substr(5, 30);
  framework.alignedClusters.push_back({0, {row, row}, {}});
  return framework;
}

void expectBlocks(const std::vector<AlignmentBlock>& blocks,
                  const std::vector<std::vector<Expected>>& expected) {
  ASSERT_EQ(blocks.size(), expected.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    for (std::size_t g = 0; g < expected[b].size(); ++g) {
      SCOPED_TRACE("block " + std::to_string(b) + " genome " + std::to_string(g));
      const BlockRow& row = blocks[b].rows.at(g);
      EXPECT_TRUE(row.present);
      EXPECT_EQ(row.record, expected[b][g].record);
      EXPECT_EQ(row.start, expected[b][g].start);
      EXPECT_EQ(row.end, expected[b][g].end);
      EXPECT_EQ(row.forward, expected[b][g].forward);
    }
  }
}

std::string randomGenome(unsigned seed) {
  std::mt19937 random(seed);
  return testing::randomBases(random, 40);
}

TEST(AlignmentBlocks, CutAtEveryRecordBoundaryOfEveryGenome) {
  const std::string reference = randomGenome(1);
  const Framework framework =
      twoGenomes(reference, reference, true, {{"r1", 0, 15}, {"r2", 15, 25}},
                 {{"q1", 0, 25}, {"q2", 25, 15}});
  const auto blocks = buildAlignment(framework).blocks;
  expectBlocks(blocks, {{{0, 5, 15, true}, {0, 5, 15, true}},
                        {{1, 0, 10, true}, {0, 15, 25, true}},
                        {{1, 10, 20, true}, {1, 0, 10, true}}});
  EXPECT_EQ(blocks[1].rows[0].text, reference.substr(15, 10));
}

TEST(AlignmentBlocks, ReverseStrandWalksDownTheStoredGenome) {
  const std::string reference = randomGenome(2);
  const std::string query = reverseComplement(reference);
  const Framework framework = twoGenomes(reference, query, false, {{"r1", 0, 15}, {"r2", 15, 25}},
                                         {{"q1", 0, 25}, {"q2", 25, 15}});
  expectBlocks(buildAlignment(framework).blocks, {{{0, 5, 15, true}, {1, 0, 10, false}},
                                         {{1, 0, 20, true}, {0, 5, 25, false}}});
}

TEST(AlignmentBlocks, ReversedGenomeGivesPositionsAsItsFileHasThem) {
  // The query file holds reference itself; loaded reversed, it is stored as its reverse
  // complement, with its records in stored order: q2 first.
  const std::string reference = randomGenome(3);
  const std::string stored = reverseComplement(reference);
  const Framework framework = twoGenomes(reference, stored, false, {{"r", 0, 40}},
                                         {{"q2", 0, 15, true}, {"q1", 15, 25, true}});
  // The file: q1 = reference[0, 25), q2 = reference[25, 40), both read forward.
  expectBlocks(buildAlignment(framework).blocks,
               {{{0, 5, 25, true}, {1, 5, 25, true}}, {{0, 25, 35, true}, {0, 0, 10, true}}});
}

// Letters the loader dropped (an N run) hold places in the file: a block never spans them,
// and the positions after them are the file's. The query is a reversed genome whose file
// holds the reference's text, so its dropped run is placed in file order.
TEST(AlignmentBlocks, DroppedLettersCutBlocksAndKeepTheFilesPositions) {
  const std::string reference = randomGenome(7);
  const std::string stored = reverseComplement(reference);
  Framework framework = twoGenomes(reference, stored, false, {{"r", 0, 40, false, {{30, 3}}}},
                                   {{"q", 0, 40, true, {{10, 2}}}});
  const auto blocks = buildAlignment(framework).blocks;
  expectBlocks(blocks, {{{0, 5, 10, true}, {0, 5, 10, true}},
                        {{0, 10, 30, true}, {0, 12, 32, true}},
                        {{0, 33, 38, true}, {0, 32, 37, true}}});
  EXPECT_EQ(blocks[1].rows[0].text, reference.substr(10, 20));

  testing::TempDir directory;
  writeMaf(framework, buildAlignment(framework), directory.file("out.maf"));
  const std::string maf = testing::readFile(directory.file("out.maf"));
  EXPECT_NE(maf.find("s ref.r 33 5 + 43 " + reference.substr(30, 5) + "\n"), std::string::npos)
      << maf;
  EXPECT_NE(maf.find("s query.q 32 5 + 42 " + reference.substr(30, 5) + "\n"), std::string::npos)
      << maf;
}

TEST(AlignmentBlocks, GapsDoNotMoveTheWalk) {
  const std::string reference = randomGenome(4);
  Framework framework = twoGenomes(reference, reference, true, {{"r", 0, 40}},
                                   {{"q1", 0, 20}, {"q2", 20, 20}});
  // The query row gapped after its first 15 bases; the cut falls at its 16th base.
  std::string& queryRow = framework.alignedClusters[0].rows[1];
  std::string& referenceRow = framework.alignedClusters[0].rows[0];
  queryRow.insert(15, "---");
  referenceRow += "---";
  const auto blocks = buildAlignment(framework).blocks;
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].rows[1].text, reference.substr(5, 15) + "---");
  EXPECT_EQ(blocks[0].rows[1].end, 20);
  EXPECT_EQ(blocks[1].rows[1].start, 0);
  EXPECT_EQ(blocks[1].rows[0].text, reference.substr(23, 12) + "---");
  EXPECT_EQ(blocks[0].width(), blocks[0].rows[0].text.size());
}

TEST(AlignmentBlocks, RowsThatDoNotSpellTheClusterAreLeftOutWithAWarning) {
  const std::string reference = randomGenome(5);
  Framework framework = twoGenomes(reference, reference, true, {{"r", 0, 40}}, {{"q", 0, 40}});
  char& base = framework.alignedClusters[0].rows[1][3];
  base = base == 'A' ? 'C' : 'A';
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(buildAlignment(framework).blocks.empty());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("left out of the exports"),
            std::string::npos);
}

// Three genomes of three clusters each, in one order: between the first two lies a stretch
// the genomes share (a few substitutions, and a short deletion in the last genome), between
// the last two a stretch of text of each genome's own.
struct ThreeClusterSet {
  Framework framework;
  std::vector<std::string> shared;  // per genome, the shared stretch
  std::vector<std::string> own;     // per genome, the stretch of its own
};

ThreeClusterSet threeClusterSet(bool lastTwoSwappedInTheLastGenome, std::size_t ownLength = 40) {
  std::mt19937 random(11);
  const std::string first = testing::randomBases(random, 30);
  const std::string second = testing::randomBases(random, 30);
  const std::string third = testing::randomBases(random, 30);
  const std::string ancestor = testing::randomBases(random, 80);
  ThreeClusterSet set;
  std::vector<std::string> sequences;
  std::vector<std::array<std::int64_t, 3>> starts;
  for (std::size_t g = 0; g < 3; ++g) {
    std::string shared = ancestor;
    for (std::size_t at = 3 + g; at < shared.size(); at += 9) {
      shared[at] = shared[at] == 'A' ? 'G' : 'A';
    }
    if (g == 2) shared.erase(40, 2);
    set.shared.push_back(shared);
    set.own.push_back(testing::randomBases(random, ownLength + 5 * g));
    const bool swapped = lastTwoSwappedInTheLastGenome && g == 2;
    std::string sequence = first + shared;
    const auto secondAt = static_cast<std::int64_t>(sequence.size());
    sequence += (swapped ? third : second) + set.own.back();
    const auto thirdAt = static_cast<std::int64_t>(sequence.size());
    sequence += swapped ? second : third;
    starts.push_back({0, swapped ? thirdAt : secondAt, swapped ? secondAt : thirdAt});
    sequences.push_back(sequence);
  }
  set.framework = testing::frameworkOf(sequences);
  set.framework.doalign = kBuiltInAligner;
  const std::string* texts[] = {&first, &second, &third};
  for (std::size_t k = 0; k < 3; ++k) {
    set.framework.clusters.push_back(
        Cluster(testing::mumAt({starts[0][k], starts[1][k], starts[2][k]}, 30), 1));
    set.framework.alignedClusters.push_back({k, {*texts[k], *texts[k], *texts[k]}, {}});
  }
  return set;
}

TEST(AlignmentBlocks, CollinearClustersFormOneWholeBlockWithTheirStretchesAligned) {
  const ThreeClusterSet set = threeClusterSet(false);
  const auto blocks = buildAlignment(set.framework).blocks;
  ASSERT_EQ(blocks.size(), 1u);
  const AlignmentBlock& block = blocks.front();
  for (std::size_t g = 0; g < 3; ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    EXPECT_EQ(block.rows[g].start, 0);
    EXPECT_EQ(block.rows[g].end, static_cast<std::int64_t>(set.framework.sequences[g].size()));
    EXPECT_EQ(withoutGaps(block.rows[g].text), set.framework.sequences[g]);
  }
  // The shared stretch lies in columns that align all three genomes, most of them base to
  // base; the own stretches are the one solitary range, each genome's text unbroken there and
  // facing gaps only.
  ASSERT_EQ(block.solitary.size(), 1u);
  const auto [from, to] = block.solitary.front();
  EXPECT_EQ(to - from, set.own[0].size() + set.own[1].size() + set.own[2].size());
  std::size_t sharedColumns = 0;
  for (std::size_t column = 30; column < from - 30; ++column) {
    bool everyGenome = true;
    for (std::size_t g = 0; g < 3; ++g) everyGenome = everyGenome && block.rows[g].text[column] != '-';
    sharedColumns += everyGenome ? 1 : 0;
  }
  EXPECT_GE(sharedColumns + 2, set.shared[2].size());
  std::size_t at = from;
  for (std::size_t g = 0; g < 3; ++g) {
    for (std::size_t h = 0; h < 3; ++h) {
      const std::string part = block.rows[h].text.substr(at, set.own[g].size());
      EXPECT_EQ(part, h == g ? set.own[g] : std::string(set.own[g].size(), '-'));
    }
    at += set.own[g].size();
  }

  // The core alignment keeps the aligned columns and leaves the solitary ones out.
  const testing::TempDir directory;
  const std::string path = (directory.path() / "core.fa").string();
  const Alignment alignment = buildAlignment(set.framework);
  writeCoreAlignment(CoreColumns(set.framework, alignment), path);
  const std::string core = testing::readWholeFile(path);
  EXPECT_NE(core.find(block.rows[0].text.substr(0, 60)), std::string::npos);
  EXPECT_EQ(core.find(set.own[1].substr(0, 20)), std::string::npos);
}

// Per genome, the most blocks any one of its bases lies in.
std::vector<int> mostBlocksHoldingABase(const std::vector<AlignmentBlock>& blocks,
                                        const std::vector<std::string>& sequences) {
  std::vector<int> most(sequences.size(), 0);
  for (std::size_t g = 0; g < sequences.size(); ++g) {
    std::vector<int> holding(sequences[g].size(), 0);
    for (const AlignmentBlock& block : blocks) {
      const BlockRow& row = block.rows[g];
      if (!row.present) continue;
      for (std::int64_t at = row.start; at < row.end; ++at) {
        most[g] = std::max(most[g], ++holding[static_cast<std::size_t>(at)]);
      }
    }
  }
  return most;
}

// The text a whole block aligns to nothing is in that block already: the subset search, which
// would find genome 0's own stretch again in a copy at the end of genome 1, leaves it there, and
// no base of any genome is in two blocks.
TEST(AlignmentBlocks, SubsetSearchTakesNoBaseOfABlock) {
  ThreeClusterSet set = threeClusterSet(false, 400);
  Framework& framework = set.framework;
  framework.sequences[1] += set.own[0];
  for (const bool subsets : {false, true}) {
    SCOPED_TRACE(subsets ? "subsets" : "no subsets");
    const std::vector<int> most =
        mostBlocksHoldingABase(buildAlignment(framework, subsets).blocks, framework.sequences);
    for (std::size_t g = 0; g < 3; ++g) EXPECT_LE(most[g], 1) << "genome " << g;
  }
}

// One cluster, then a segment homologous in all three genomes that no cluster holds (a stretch
// by a breakpoint, say), longer than a block's end takes in: the whole block's end reaches some
// way into it, the subset search finds the rest, and that piece, which continues the block in
// every genome, is joined into it. On the reverse strand of one genome too.
TEST(AlignmentBlocks, APieceOfEveryGenomeThatContinuesAWholeBlockJoinsIt) {
  for (const bool turned : {false, true}) {
    SCOPED_TRACE(turned ? "genome 2 turned" : "all forward");
    std::mt19937 random(23);
    const std::string cluster = testing::randomBases(random, 30);
    const std::size_t segmentLength = kMostFlank + 300;
    const std::string segment = testing::randomBases(random, segmentLength);
    std::vector<std::string> reads;
    for (std::size_t g = 0; g < 3; ++g) {
      std::string copy = segment;
      for (std::size_t at = 7 + 3 * g; at < copy.size(); at += 23) copy[at] = copy[at] == 'A' ? 'C' : 'A';
      copy.erase(300 + 10 * g, g);
      reads.push_back(cluster + copy);
    }
    std::vector<std::string> sequences = reads;
    if (turned) sequences[2] = reverseComplement(reads[2]);
    Framework framework = testing::frameworkOf(sequences);
    framework.doalign = kBuiltInAligner;
    const auto turnedStart = static_cast<std::int64_t>(reads[2].size()) - 30;
    framework.clusters.push_back(Cluster(
        testing::mumAt({0, 0, turned ? turnedStart : 0}, 30, {1, 1, turned ? 0 : 1}), 1));
    framework.alignedClusters.push_back({0, {cluster, cluster, cluster}, {}});
    const auto blocks = buildAlignment(framework, true).blocks;
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_FALSE(blocks[0].subset);
    std::size_t sameColumns = 0;
    for (std::size_t g = 0; g < 3; ++g) {
      const BlockRow& row = blocks[0].rows[g];
      EXPECT_EQ(row.start, 0);
      EXPECT_EQ(row.end, static_cast<std::int64_t>(sequences[g].size()));
      EXPECT_EQ(withoutGaps(row.text), reads[g]);
    }
    const std::string& first = blocks[0].rows[0].text;
    for (std::size_t column = 0; column < first.size(); ++column) {
      sameColumns += first[column] != '-' && first[column] == blocks[0].rows[1].text[column] &&
                             first[column] == blocks[0].rows[2].text[column]
                         ? 1
                         : 0;
    }
    EXPECT_GE(sameColumns, reads[0].size() - 3 * segmentLength / 23 - 5);
  }
}

// One cluster in four genomes, then text of each genome's own, a segment only genomes 0 and 1
// share, more text of each one's own and a long segment of all four. The long segment's piece
// continues the whole block in every genome and is joined into it with the bases between; the
// piece of genomes 0 and 1 lies among those bases, and no base may be in both.
TEST(AlignmentBlocks, APieceJoinedIntoABlockTakesNoBaseOfAnotherPiece) {
  std::mt19937 random(29);
  const std::string cluster = testing::randomBases(random, 80);
  const std::string pairSegment = testing::randomBases(random, 100);
  const std::string longSegment = testing::randomBases(random, 500);
  std::vector<std::string> sequences;
  for (std::size_t g = 0; g < 4; ++g) {
    sequences.push_back(cluster + testing::randomBases(random, 60) +
                        (g < 2 ? pairSegment : testing::randomBases(random, 100)) +
                        testing::randomBases(random, 120) + longSegment +
                        testing::randomBases(random, 100));
  }
  Framework framework = testing::frameworkOf(sequences);
  framework.doalign = kBuiltInAligner;
  framework.clusters.push_back(Cluster(testing::mumAt({0, 0, 0, 0}, 80), 1));
  framework.alignedClusters.push_back({0, {cluster, cluster, cluster, cluster}, {}});
  const std::vector<AlignmentBlock> blocks = buildAlignment(framework, true).blocks;
  EXPECT_GE(std::count_if(blocks.begin(), blocks.end(),
                          [](const AlignmentBlock& block) { return block.subset; }),
            1);
  const std::vector<int> most = mostBlocksHoldingABase(blocks, sequences);
  for (std::size_t g = 0; g < 4; ++g) EXPECT_LE(most[g], 1) << "genome " << g;
}

// One cluster of two MUMs over three genomes; genome 2 lacks the first three bases of the
// region between them, and the cluster's rows put that gap at the region's far end, so that its
// other bases stand shifted. Read on the reverse strand of every genome (turned), the cluster
// lies there reverse-complemented and its first member is the one further along the genome.
Framework shiftedGapCluster(std::int32_t doalign, bool turned) {
  std::mt19937 random(17);
  const std::string firstMum = testing::randomBases(random, 24);
  const std::string secondMum = testing::randomBases(random, 24);
  const std::string region = testing::randomBases(random, 10);
  std::vector<std::string> reads;
  for (std::size_t g = 0; g < 3; ++g) reads.push_back(firstMum + (g == 2 ? region.substr(3) : region) + secondMum);
  std::vector<std::string> sequences;
  for (const std::string& read : reads) sequences.push_back(turned ? reverseComplement(read) : read);
  Framework framework = testing::frameworkOf(sequences);
  framework.doalign = doalign;
  const std::vector<std::int32_t> strands(3, turned ? 0 : 1);
  const std::int64_t length = 24;
  const auto at = [&](bool second) {
    std::vector<std::int64_t> starts;
    for (const std::string& read : reads) {
      const auto size = static_cast<std::int64_t>(read.size());
      starts.push_back(second != turned ? size - length : 0);
    }
    return testing::mumAt(starts, length, strands);
  };
  Cluster cluster(at(false), 1);
  cluster.addMum(at(true));
  framework.clusters.push_back(cluster);
  std::vector<std::string> rows(reads.begin(), reads.end());
  rows[2] = firstMum + region.substr(3) + "---" + secondMum;
  framework.alignedClusters.push_back({0, rows, {}});
  return framework;
}

TEST(AlignmentBlocks, WholeBlocksAlignTheirMumEndsAgain) {
  for (const bool turned : {false, true}) {
    for (const std::int32_t doalign : {2, kBuiltInAligner}) {
      SCOPED_TRACE(std::string(turned ? "turned" : "forward") + " doalign " + std::to_string(doalign));
      const Framework framework = shiftedGapCluster(doalign, turned);
      const auto blocks = buildAlignment(framework).blocks;
      ASSERT_EQ(blocks.size(), 1u);
      std::vector<std::string> rows;
      for (const BlockRow& row : blocks[0].rows) rows.push_back(row.text);
      std::vector<std::string> given = framework.alignedClusters[0].rows;
      if (turned) {
        for (std::string& row : given) {
          std::reverse(row.begin(), row.end());
          for (char& column : row) column = column == '-' ? '-' : complementBase(column);
        }
      }
      if (doalign != kBuiltInAligner) {
        EXPECT_EQ(rows, given);
        continue;
      }
      EXPECT_GT(sumOfPairsScore(rows), sumOfPairsScore(given));
      for (std::size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(withoutGaps(rows[g]), withoutGaps(given[g]));
        EXPECT_TRUE(blocks[0].rows[g].forward);
      }
    }
  }
}

// One cluster of two MUMs; the first ends in four A's and the region between them is two more
// A's in genomes 0 and 1, nothing in genome 2. The cluster's rows put genome 2's gap after the
// first MUM, the far end of the six A's it could stand in; the whole block has it in the middle.
TEST(AlignmentBlocks, AnIndelBesideAMumStandsInTheMiddleOfItsRepeat) {
  std::mt19937 random(29);
  const std::string firstMum = testing::randomBases(random, 20) + "CAAAA";
  const std::string secondMum = "G" + testing::randomBases(random, 24);
  std::vector<std::string> sequences;
  for (std::size_t g = 0; g < 3; ++g) sequences.push_back(firstMum + (g < 2 ? "AA" : "") + secondMum);
  Framework framework = testing::frameworkOf(sequences);
  framework.doalign = kBuiltInAligner;
  Cluster cluster(testing::mumAt({0, 0, 0}, 25), 1);
  cluster.addMum(testing::mumAt({27, 27, 25}, 25));
  framework.clusters.push_back(cluster);
  framework.alignedClusters.push_back(
      {0, {sequences[0], sequences[1], firstMum + "--" + secondMum}, {}});
  const auto blocks = buildAlignment(framework).blocks;
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].rows[0].text, sequences[0]);
  // The gap may start at columns 21 to 25.
  EXPECT_EQ(blocks[0].rows[2].text, firstMum.substr(0, 23) + "--" + "AA" + secondMum);
}

TEST(AlignmentBlocks, ClustersOutOfOrderInOneGenomeStayApart) {
  const ThreeClusterSet set = threeClusterSet(true);
  const auto blocks = buildAlignment(set.framework).blocks;
  // In the last genome the third cluster comes between the first two: no two of them follow
  // one another in every genome, and each is a block of its own. The shared stretch after the
  // first cluster continues the first block's homology in every genome, and the first block
  // keeps nearly all of it. In the last genome the second cluster follows text of that genome's
  // own: a breakpoint, so the second block's start takes in nothing of the shared stretch in
  // the other two either. No base is in two blocks.
  ASSERT_EQ(blocks.size(), 3u);
  for (std::size_t g = 0; g < 3; ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    EXPECT_GE(blocks[0].rows[g].end, 30 + static_cast<std::int64_t>(set.shared[g].size()) - 10);
  }
  for (std::size_t g = 0; g < 2; ++g) {
    EXPECT_EQ(blocks[1].rows[g].start, 30 + static_cast<std::int64_t>(set.shared[g].size()))
        << "genome " << g;
  }
  for (std::size_t g = 0; g < 3; ++g) {
    std::vector<std::pair<std::int64_t, std::int64_t>> intervals;
    for (const AlignmentBlock& block : blocks) {
      intervals.emplace_back(block.rows[g].start, block.rows[g].end);
    }
    std::sort(intervals.begin(), intervals.end());
    for (std::size_t k = 1; k < intervals.size(); ++k) {
      EXPECT_LE(intervals[k - 1].second, intervals[k].first) << "genome " << g;
    }
  }
  for (const AlignmentBlock& block : blocks) {
    EXPECT_GE(block.width(), 30u);
    EXPECT_TRUE(block.solitary.empty());
  }
}

// A copy of a cluster's text with a substitution every tenth base.
std::string copyWithSubstitutions(std::string text) {
  for (std::size_t at = 4; at < text.size(); at += 10) text[at] = text[at] == 'A' ? 'C' : 'A';
  return text;
}

// A framework of the built-in aligner over the sequences with one cluster per text: a MUM of
// the text's 30 bases at starts[k] in each genome, every row the text itself.
Framework clustersAt(const std::vector<std::string>& sequences,
                     const std::vector<std::vector<std::int64_t>>& starts,
                     const std::vector<std::string>& texts) {
  Framework framework = testing::frameworkOf(sequences);
  framework.doalign = kBuiltInAligner;
  for (std::size_t k = 0; k < texts.size(); ++k) {
    framework.clusters.push_back(Cluster(testing::mumAt(starts[k], 30), 1));
    framework.alignedClusters.push_back(
        {k, std::vector<std::string>(sequences.size(), texts[k]), {}});
  }
  return framework;
}

// Three clusters A, B, C in line in the first two genomes. The last genome holds B twice: a copy
// in line between A and C with a substitution every tenth base, and a copy alike to the others'
// after C, where cluster B's MUM found it. B then gives way: A and C form one whole block that
// aligns the copy in line, and the copy alike is left out of it. With nothing of B in line in
// the last genome (ClustersOutOfOrderInOneGenomeStayApart) the clusters stay apart.
TEST(AlignmentBlocks, AClusterOnACopyElsewhereGivesWayToTheCopyInLine) {
  std::mt19937 random(23);
  const std::string a = testing::randomBases(random, 30);
  const std::string b = testing::randomBases(random, 30);
  const std::string c = testing::randomBases(random, 30);
  const std::string before = testing::randomBases(random, 40);
  const std::string after = testing::randomBases(random, 40);
  const std::string copy = copyWithSubstitutions(b);
  const std::string inLine = a + before + b + after + c;
  const std::string last = a + before + copy + after + c + testing::randomBases(random, 30) + b;
  const std::int64_t bAt = 70;
  const std::int64_t cAt = 140;
  const std::int64_t elsewhere = 200;
  const Framework framework = clustersAt(
      {inLine, inLine, last}, {{0, 0, 0}, {bAt, bAt, elsewhere}, {cAt, cAt, cAt}}, {a, b, c});
  const auto blocks = buildAlignment(framework).blocks;
  ASSERT_EQ(blocks.size(), 1u);
  for (std::size_t g = 0; g < 3; ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    EXPECT_EQ(blocks[0].rows[g].start, 0);
    EXPECT_EQ(blocks[0].rows[g].end, cAt + 30);
  }
  // The copy in line faces B's bases in the other genomes.
  const std::string& row = blocks[0].rows[2].text;
  const std::size_t column = blocks[0].rows[0].text.find(b);
  ASSERT_NE(column, std::string::npos);
  EXPECT_EQ(withoutGaps(row.substr(column, b.size())), copy);
}

// Four clusters A, B1, B2, C in line in the first three genomes. The fourth genome holds B1's
// copy alike after C, the fifth B2's: each copy in line there has a substitution every tenth
// base. Neither B1 nor B2 has neighbours that follow one another in every genome without the
// other, so the two give way together, and A and C form one whole block of every genome.
TEST(AlignmentBlocks, ClustersInARowOnCopiesElsewhereGiveWayTogether) {
  std::mt19937 random(29);
  const std::string a = testing::randomBases(random, 30);
  const std::string b1 = testing::randomBases(random, 30);
  const std::string b2 = testing::randomBases(random, 30);
  const std::string c = testing::randomBases(random, 30);
  const std::string spacer = testing::randomBases(random, 40);
  const std::string inLine = a + spacer + b1 + spacer + b2 + spacer + c;
  const std::string away = testing::randomBases(random, 30);
  std::vector<std::string> sequences = {inLine, inLine, inLine};
  sequences.push_back(a + spacer + copyWithSubstitutions(b1) + spacer + b2 + spacer + c + away +
                      b1);
  sequences.push_back(a + spacer + b1 + spacer + copyWithSubstitutions(b2) + spacer + c + away +
                      b2);
  const std::int64_t b1At = 70;
  const std::int64_t b2At = 140;
  const std::int64_t cAt = 210;
  const std::int64_t elsewhere = 270;
  const Framework framework = clustersAt(sequences,
                                         {{0, 0, 0, 0, 0},
                                          {b1At, b1At, b1At, elsewhere, b1At},
                                          {b2At, b2At, b2At, b2At, elsewhere},
                                          {cAt, cAt, cAt, cAt, cAt}},
                                         {a, b1, b2, c});
  const auto blocks = buildAlignment(framework).blocks;
  ASSERT_EQ(blocks.size(), 1u);
  for (std::size_t g = 0; g < 5; ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    EXPECT_EQ(blocks[0].rows[g].start, 0);
    EXPECT_EQ(blocks[0].rows[g].end, cAt + 30);
  }
}

// Two clusters a and b of 30 bases in three genomes: genomes 0 and 1 hold a, its continuation
// (60 bases), the text that leads to b (`between` bases) and b; genome 2 holds the text that
// leads to b and b first, then text of its own, then a and its continuation, where its record
// ends. Each genome's continuation and lead differ from the others' at every tenth base.
std::vector<AlignmentBlock> blocksOfAPairMovedInOneGenome(unsigned seed, std::size_t between) {
  std::mt19937 random(seed);
  const std::string a = testing::randomBases(random, 30);
  const std::string b = testing::randomBases(random, 30);
  const std::string afterA = testing::randomBases(random, 60);
  const std::string beforeB = testing::randomBases(random, between);
  const std::string other = testing::randomBases(random, 60);
  std::vector<std::string> sequences;
  std::vector<std::int64_t> aStarts;
  std::vector<std::int64_t> bStarts;
  const auto lead = static_cast<std::int64_t>(between);
  for (std::size_t g = 0; g < 3; ++g) {
    std::string continuesA = afterA;
    std::string leadsToB = beforeB;
    for (std::size_t at = 4 + g; at < leadsToB.size() || at < continuesA.size(); at += 10) {
      if (at < continuesA.size()) continuesA[at] = continuesA[at] == 'A' ? 'C' : 'A';
      if (at < leadsToB.size()) leadsToB[at] = leadsToB[at] == 'G' ? 'T' : 'G';
    }
    if (g < 2) {
      aStarts.push_back(0);
      bStarts.push_back(30 + 60 + lead);
      sequences.push_back(a + continuesA + leadsToB + b);
    } else {
      bStarts.push_back(lead);
      aStarts.push_back(lead + 30 + 60);
      sequences.push_back(leadsToB + b + other + a + continuesA);
    }
  }
  Framework framework = testing::frameworkOf(sequences);
  framework.doalign = kBuiltInAligner;
  framework.clusters.push_back(Cluster(testing::mumAt(aStarts, 30), 1));
  framework.clusters.push_back(Cluster(testing::mumAt(bStarts, 30), 1));
  framework.alignedClusters.push_back({0, {a, a, a}, {}});
  framework.alignedClusters.push_back({1, {b, b, b}, {}});
  return buildAlignment(framework, false).blocks;
}

// Two clusters A and B, A followed by a stretch of 60 bases and B preceded by one of 140 that
// continue their homology in every genome; in the first two genomes the two stretches lie side
// by side between A and B, in the last genome B comes first. Both ends go on in every genome, and
// in the first two genomes each also runs on into the other's stretch, where those two genomes
// agree with each other. The bases there score better in the block where the last genome's text
// faces them too, so the two blocks meet where A's stretch gives way to B's, not in the middle
// of what both took in.
TEST(AlignmentBlocks, EndsThatGoOnInAsManyGenomesMeetWhereTheirHomologyMeets) {
  const auto blocks = blocksOfAPairMovedInOneGenome(31, 140);
  ASSERT_EQ(blocks.size(), 2u);
  for (std::size_t g = 0; g < 2; ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    EXPECT_NEAR(static_cast<double>(blocks[0].rows[g].end), 30.0 + 60.0, 8.0);
    // Genome 2's record ends after a's continuation, and so does a's block: b's block starts
    // where the aligner places genome 2's first bases, a few bases on at most.
    EXPECT_GE(blocks[1].rows[g].start, blocks[0].rows[g].end);
    EXPECT_LE(blocks[1].rows[g].start, blocks[0].rows[g].end + 8);
  }
}

// Cluster A: two MUMs with a region between them in both genomes. Cluster B: one MUM, which
// in genome 1 lies inside A's region while in genome 0 it lies after A. Exported as they
// stand, genome 1's bases of B would be in two blocks, and twice in the core alignment.
// A draft's contig ends inside homology the others carry on: genome 2 holds a, its continuation
// and then its record ends, and the text the others hold next (300 bases) starts genome 2's
// record before b. The block of a stops at genome 2's record end, and x goes with b in every genome;
// carried on with a in the two others, x would be in no block of every genome.
TEST(AlignmentBlocks, ABlockEndsWhereAGenomesRecordEnds) {
  const auto blocks = blocksOfAPairMovedInOneGenome(37, 300);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_GE(blocks[0].rows[2].end, 480 - 8);  // genome 2's a, its continuation: the record's end
  for (std::size_t g = 0; g < 2; ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    EXPECT_LE(blocks[0].rows[g].end, 30 + 60 + 2);
    EXPECT_LE(blocks[1].rows[g].start, 30 + 60 + 8);
  }
  EXPECT_LE(blocks[1].rows[2].start, 8);
  EXPECT_GE(Alignment{blocks}.coreColumns(), 30u + 300u + 30u + 40u);
}

// A short segment every genome holds, beside a whole block but apart from it (text of each
// genome's own between): the subset search finds it as a block of every genome of fewer than c
// columns, and the core alignment takes it, as homology in line with the cluster. Away from every
// cluster, a block that short could be a chance match (see short_cluster_test.cpp).
TEST(AlignmentBlocks, AShortBlockOfEveryGenomeBesideAWholeBlockIsInTheCore) {
  std::mt19937 random(41);
  const std::string a = testing::randomBases(random, 200);
  const std::string segment = testing::randomBases(random, 60);
  std::vector<std::string> sequences;
  for (std::size_t g = 0; g < 3; ++g) {
    std::string copy = segment;
    copy[10 + 20 * g] = copy[10 + 20 * g] == 'A' ? 'C' : 'A';
    sequences.push_back(a + testing::randomBases(random, 300) + copy +
                        testing::randomBases(random, 200));
  }
  Framework framework = testing::frameworkOf(sequences);
  framework.doalign = kBuiltInAligner;
  framework.c = 100;
  framework.clusters.push_back(Cluster(testing::mumAt({0, 0, 0}, 200), 1));
  framework.alignedClusters.push_back({0, {a, a, a}, {}});
  const Alignment alignment = buildAlignment(framework, true);
  std::size_t shortBlocks = 0;
  for (const AlignmentBlock& block : alignment.blocks) {
    if (!block.subset || !block.holdsEveryGenome()) continue;
    ++shortBlocks;
    EXPECT_TRUE(block.besideWholeBlocks);
    EXPECT_TRUE(block.inCore());
    EXPECT_LE(block.everyGenomeColumns(), 100u);
  }
  EXPECT_EQ(shortBlocks, 1u);
  EXPECT_GE(alignment.coreColumns(), 200u + 50u);
}

TEST(AlignmentBlocks, AClusterInsideAnothersStretchIsLeftOut) {
  for (const bool weakerFirst : {false, true}) {
    SCOPED_TRACE(weakerFirst ? "the smaller cluster first" : "the larger cluster first");
    std::mt19937 random(5);
    const std::string genome0 = testing::randomBases(random, 300);
    const std::string genome1 = testing::randomBases(random, 300);
    Framework framework = testing::frameworkOf({genome0, genome1});
    framework.doalign = 2;
    const std::int64_t aStart = weakerFirst ? 150 : 0;
    const std::int64_t bStart = weakerFirst ? 0 : 200;
    Cluster a(testing::mumAt({aStart, 0}, 30), 1);
    a.addMum(testing::mumAt({aStart + 100, 100}, 30));
    const Cluster b(testing::mumAt({bStart, 50}, 20), 1);
    framework.clusters = weakerFirst ? std::vector<Cluster>{b, a} : std::vector<Cluster>{a, b};
    const std::string aRows[] = {genome0.substr(static_cast<std::size_t>(aStart), 130),
                                 genome1.substr(0, 130)};
    const std::string bRows[] = {genome0.substr(static_cast<std::size_t>(bStart), 20),
                                 genome1.substr(50, 20)};
    const std::size_t aIndex = weakerFirst ? 1 : 0;
    framework.alignedClusters = {{0, {}, {}}, {1, {}, {}}};
    framework.alignedClusters[aIndex].rows = {aRows[0], aRows[1]};
    framework.alignedClusters[1 - aIndex].rows = {bRows[0], bRows[1]};
    framework.records = {{SequenceRecord{"r0", 0, static_cast<std::int64_t>(genome0.size())}},
                         {SequenceRecord{"r1", 0, static_cast<std::int64_t>(genome1.size())}}};

    ::testing::internal::CaptureStderr();
    const auto blocks = buildAlignment(framework).blocks;
    const std::string warning = ::testing::internal::GetCapturedStderr();
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].cluster, aIndex);
    EXPECT_EQ(blocks[0].rows[1].start, 0);
    EXPECT_EQ(blocks[0].rows[1].end, 130);
    EXPECT_NE(warning.find("1 aligned cluster(s) share bases of some genome"), std::string::npos)
        << warning;
  }
}

TEST(AlignmentBlocks, LabelsComeFromTheFileNames) {
  const Framework framework = testing::frameworkOf({"ACGT", "ACGT", "ACGT"});
  Framework named = framework;
  named.paths = {"/data/HS11286.fa.gz", "x/HS11286.fasta", "plain"};
  EXPECT_EQ(genomeLabels(named), (std::vector<std::string>{"HS11286", "HS11286_1", "plain"}));
}

// Labels are unique even where a numbered label is a file's own name.
TEST(AlignmentBlocks, LabelsStayApart) {
  struct Row {
    std::vector<std::string> paths;
    std::vector<std::string> labels;
  };
  const std::vector<Row> rows = {
      {{"d1/a.fa", "a_2.fa", "d2/a.fa"}, {"a", "a_2", "a_2_2"}},
      {{"d1/a.fa", "d2/a.fa", "a_1.fa"}, {"a", "a_1_2", "a_1"}},
      {{"a.fa", "a.fasta", "a.fna"}, {"a", "a_1", "a_2"}},
  };
  for (const Row& row : rows) {
    Framework framework = testing::frameworkOf({"ACGT", "ACGT", "ACGT"});
    framework.paths = row.paths;
    EXPECT_EQ(genomeLabels(framework), row.labels) << row.paths[0] << " " << row.paths[1];
  }
}

TEST(ExportMaf, ReverseLinesCountFromTheRecordsFarEnd) {
  const std::string reference = randomGenome(6);
  const std::string query = reverseComplement(reference);
  const Framework framework = twoGenomes(reference, query, false, {{"r1", 0, 15}, {"r2", 15, 25}},
                                         {{"q1", 0, 25}, {"q2", 25, 15}});
  testing::TempDir directory;
  writeMaf(framework, buildAlignment(framework), directory.file("out.maf"));
  const std::string maf = testing::readFile(directory.file("out.maf"));
  // q2 local [0, 10) on "-": start 15 - 10 = 5 on the reverse strand of a 15-base record.
  const std::string expected = "##maf version=1 scoring=none\n"
                               "# vorlyn aligned clusters, reference ref\n\n"
                               "a\ns ref.r1 5 10 + 15 " + reference.substr(5, 10) + "\n"
                               "s query.q2 5 10 - 15 " + reference.substr(5, 10) + "\n\n"
                               "a\ns ref.r2 0 20 + 25 " + reference.substr(15, 20) + "\n"
                               "s query.q1 0 20 - 25 " + reference.substr(15, 20) + "\n\n";
  EXPECT_EQ(maf, expected);
}

}  // namespace
}  // namespace vorlyn
