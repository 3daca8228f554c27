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
