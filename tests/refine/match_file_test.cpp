#include "refine/match_file.h"

#include <gtest/gtest.h>

#include "base/fatal.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

const std::vector<std::string> kGenomes{"ACGTACGTACGT", "ACGTACGTACGT", "ACGTACGTACGT"};

TEST(MatchFile, ThreeGenomesReadEveryFourthLineAsCoordinates) {
  testing::TempDir scratch;
  const std::string path = scratch.write(
      "three.anchors", "12\n12,12,12,\n0  1  2  3\nACG\nCGT\nGTA\n4  5  6  2 trailing\nAC\nCG\nGT\n");
  const auto matches = readMatchFile(path, kGenomes);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].starts, (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(matches[0].length, 3);
  EXPECT_EQ(matches[1].starts, (std::vector<std::int64_t>{4, 5, 6}));
  EXPECT_EQ(matches[1].ends, (std::vector<std::int64_t>{6, 7, 8}));
  EXPECT_EQ(matches[1].strands, (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_EQ(matches[1].regionLength, 10000);
}

struct BadFile {
  const char* name;
  const char* content;  // nullptr: the path is a directory
};

class UnreadableMatchFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(UnreadableMatchFile, EndsTheRunWithAnError) {
  testing::TempDir scratch;
  const std::string path = GetParam().content == nullptr
                               ? scratch.path().string()
                               : scratch.write("bad.anchors", GetParam().content);
  try {
    readMatchFile(path, kGenomes);
    FAIL() << "no error";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.status, 1);
    EXPECT_NE(error.consoleLine.find(path), std::string::npos) << error.consoleLine;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableMatchFile,
    ::testing::Values(BadFile{"Directory", nullptr},
                      BadFile{"TooFewStarts", "12\n12,12,12,\n0  1  3\nA\nA\nA\n"},
                      BadFile{"StartNotANumber", "12\n12,12,12,\n0  x  1  3\nA\nA\nA\n"},
                      BadFile{"OutsideAGenome", "12\n12,12,12,\n0  1  10  3\nA\nA\nA\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlyn

namespace vorlyn {
namespace {

// What the writer puts down, the reader takes back: the same starts and lengths in the same
// order, with the texts on the lines the reader skips.
TEST(MatchFile, WrittenGroupsReadBackAsTheSameMatches) {
  const std::vector<std::string> genomes{"ACGTTGCAAC", "GGACGTTGCA", "TTGCAACGTA"};
  struct Case {
    std::vector<std::int64_t> starts;
    std::int64_t length;
    std::vector<std::int32_t> strands;
    std::vector<std::string> mumFileTexts;  // the text lines of the MUM file (followStrands)
  };
  const std::vector<Case> cases = {
      {{0, 2, 5}, 4, {1, 1, 1}, {"ACGT", "ACGT", "ACGT"}},
      {{4, 0, 0}, 3, {1, 0, 1}, {"TGC", "TCC", "TTG"}},
      {{7, 7, 9}, 1, {1, 0, 0}, {"A", "C", "T"}},
      {{0, 0, 0}, 10, {1, 1, 0}, {"ACGTTGCAAC", "GGACGTTGCA", "TACGTTGCAA"}},
  };
  std::string mumFile;
  std::string anchorFile;
  appendMatchFileHeader(mumFile, genomes);
  appendMatchFileHeader(anchorFile, genomes);
  EXPECT_EQ(mumFile, "10\n10,10,10,\n");
  std::vector<Mum> written;
  for (const Case& entry : cases) {
    Mum mum(entry.starts, entry.length);
    mum.strands = entry.strands;
    std::string group;
    appendMatchGroup(group, mum, genomes, true);
    std::string expected;
    appendMatchLine(expected, mum, genomes.size(), false);
    for (const std::string& text : entry.mumFileTexts) expected += text + "\n";
    EXPECT_EQ(group, expected);
    mumFile += group;
    appendMatchGroup(anchorFile, mum, genomes, false);
    written.push_back(mum);
  }
  testing::TempDir scratch;
  for (const std::string& content : {mumFile, anchorFile}) {
    const auto read = readMatchFile(scratch.write("round.mums", content), genomes);
    ASSERT_EQ(read.size(), written.size());
    for (std::size_t index = 0; index < read.size(); ++index) {
      SCOPED_TRACE(index);
      EXPECT_EQ(read[index].starts, written[index].starts);
      EXPECT_EQ(read[index].length, written[index].length);
    }
  }
}

TEST(MatchFile, MemberLinesNegateReverseStarts) {
  Mum mum({3, 0, 12}, 5);
  mum.strands = {1, 0, 0};
  std::string line;
  appendMatchLine(line, mum, 3, true);
  EXPECT_EQ(line, "3  0  -12  5\n");
  line.clear();
  appendMatchLine(line, mum, 3, false);
  EXPECT_EQ(line, "3  0  12  5\n");
}

}  // namespace
}  // namespace vorlyn
