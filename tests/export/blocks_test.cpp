// Export blocks: aligned clusters cut at record boundaries, with positions within records in
// the orientation of the genome files; and the MAF lines written from them.
#include "export/blocks.h"

#include <gtest/gtest.h>

#include <random>

#include "export/export.h"
#include "genome/genome.h"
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

void expectBlocks(const std::vector<ExportBlock>& blocks,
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

TEST(ExportBlocks, CutAtEveryRecordBoundaryOfEveryGenome) {
  const std::string reference = randomGenome(1);
  const Framework framework =
      twoGenomes(reference, reference, true, {{"r1", 0, 15}, {"r2", 15, 25}},
                 {{"q1", 0, 25}, {"q2", 25, 15}});
  const auto blocks = exportBlocks(framework);
  expectBlocks(blocks, {{{0, 5, 15, true}, {0, 5, 15, true}},
                        {{1, 0, 10, true}, {0, 15, 25, true}},
                        {{1, 10, 20, true}, {1, 0, 10, true}}});
  EXPECT_EQ(blocks[1].rows[0].text, reference.substr(15, 10));
}

TEST(ExportBlocks, ReverseStrandWalksDownTheStoredGenome) {
  const std::string reference = randomGenome(2);
  const std::string query = reverseComplement(reference);
  const Framework framework = twoGenomes(reference, query, false, {{"r1", 0, 15}, {"r2", 15, 25}},
                                         {{"q1", 0, 25}, {"q2", 25, 15}});
  expectBlocks(exportBlocks(framework), {{{0, 5, 15, true}, {1, 0, 10, false}},
                                         {{1, 0, 20, true}, {0, 5, 25, false}}});
}

TEST(ExportBlocks, ReversedGenomeGivesPositionsAsItsFileHasThem) {
  // The query file holds reference itself; loaded reversed, it is stored as its reverse
  // complement, with its records in stored order: q2 first.
  const std::string reference = randomGenome(3);
  const std::string stored = reverseComplement(reference);
  const Framework framework = twoGenomes(reference, stored, false, {{"r", 0, 40}},
                                         {{"q2", 0, 15, true}, {"q1", 15, 25, true}});
  // The file: q1 = reference[0, 25), q2 = reference[25, 40), both read forward.
  expectBlocks(exportBlocks(framework),
               {{{0, 5, 25, true}, {1, 5, 25, true}}, {{0, 25, 35, true}, {0, 0, 10, true}}});
}

// Letters the loader dropped (an N run) hold places in the file: a block never spans them,
// and the positions after them are the file's. The query is a reversed genome whose file
// holds the reference's text, so its dropped run is placed in file order.
TEST(ExportBlocks, DroppedLettersCutBlocksAndKeepTheFilesPositions) {
  const std::string reference = randomGenome(7);
  const std::string stored = reverseComplement(reference);
  Framework framework = twoGenomes(reference, stored, false, {{"r", 0, 40, false, {{30, 3}}}},
                                   {{"q", 0, 40, true, {{10, 2}}}});
  const auto blocks = exportBlocks(framework);
  expectBlocks(blocks, {{{0, 5, 10, true}, {0, 5, 10, true}},
                        {{0, 10, 30, true}, {0, 12, 32, true}},
                        {{0, 33, 38, true}, {0, 32, 37, true}}});
  EXPECT_EQ(blocks[1].rows[0].text, reference.substr(10, 20));

  testing::TempDir directory;
  writeMaf(framework, directory.file("out.maf"));
  const std::string maf = testing::readFile(directory.file("out.maf"));
  EXPECT_NE(maf.find("s ref.r 33 5 + 43 " + reference.substr(30, 5) + "\n"), std::string::npos)
      << maf;
  EXPECT_NE(maf.find("s query.q 32 5 + 42 " + reference.substr(30, 5) + "\n"), std::string::npos)
      << maf;
}

TEST(ExportBlocks, GapsDoNotMoveTheWalk) {
  const std::string reference = randomGenome(4);
  Framework framework = twoGenomes(reference, reference, true, {{"r", 0, 40}},
                                   {{"q1", 0, 20}, {"q2", 20, 20}});
  // The query row gapped after its first 15 bases; the cut falls at its 16th base.
  std::string& queryRow = framework.alignedClusters[0].rows[1];
  std::string& referenceRow = framework.alignedClusters[0].rows[0];
  queryRow.insert(15, "---");
  referenceRow += "---";
  const auto blocks = exportBlocks(framework);
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].rows[1].text, reference.substr(5, 15) + "---");
  EXPECT_EQ(blocks[0].rows[1].end, 20);
  EXPECT_EQ(blocks[1].rows[1].start, 0);
  EXPECT_EQ(blocks[1].rows[0].text, reference.substr(23, 12) + "---");
  EXPECT_EQ(blocks[0].width(), blocks[0].rows[0].text.size());
}

TEST(ExportBlocks, RowsThatDoNotSpellTheClusterAreLeftOutWithAWarning) {
  const std::string reference = randomGenome(5);
  Framework framework = twoGenomes(reference, reference, true, {{"r", 0, 40}}, {{"q", 0, 40}});
  char& base = framework.alignedClusters[0].rows[1][3];
  base = base == 'A' ? 'C' : 'A';
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(exportBlocks(framework).empty());
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("left out of the exports"),
            std::string::npos);
}

TEST(ExportBlocks, LabelsComeFromTheFileNames) {
  const Framework framework = testing::frameworkOf({"ACGT", "ACGT", "ACGT"});
  Framework named = framework;
  named.paths = {"/data/HS11286.fa.gz", "x/HS11286.fasta", "plain"};
  EXPECT_EQ(genomeLabels(named), (std::vector<std::string>{"HS11286", "HS11286_1", "plain"}));
}

// Labels are unique even where a numbered label is a file's own name.
TEST(ExportBlocks, LabelsStayApart) {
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
  writeMaf(framework, directory.file("out.maf"));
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
