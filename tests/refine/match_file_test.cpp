/*
 * Checks the reader and the writers of match files. Such a file has two header lines and then one
 * group per match: a coordinate line with the starts and the length, followed by one text line per
 * genome. The reader compares the texts with the genomes, derives the strands from that and ends
 * with a FatalError on a faulty file. The tests cover good files, the wording of each fault, and a
 * round trip in which written groups are read back.
 */
#include "refine/match_file.h"

#include <gtest/gtest.h>

#include "base/fatal.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

// ACGT three times over, so the same word stands at 0, 4 and 8 and a test can give each genome
// another start without changing the text.
const std::vector<std::string> kGenomes{"ACGTACGTACGT", "ACGTACGTACGT", "ACGTACGTACGT"};

// The strand of a genome is read off the genomes: CGT at 1 is ACG reverse-complemented.
TEST(MatchFile, ThreeGenomesReadEveryFourthLineAsCoordinates) {
  // Three genomes make groups of four lines. The single blank after the second length is accepted;
  // two are a fault, as a later test shows.
  testing::TempDir scratch;
  const std::string path = scratch.write(
      "three.anchors", "12\n12,12,12,\n0  1  4  3\nACG\nCGT\nACG\n4  0  8  2 \nAC\nAC\nAC\n");
  const auto matches = readMatchFile(path, kGenomes);
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].starts, (std::vector<std::int64_t>{0, 1, 4}));
  EXPECT_EQ(matches[0].length, 3);
  // Strand 0 is the reverse one: the coordinate line holds plain starts, and only the text CGT
  // tells that genome 2 runs backwards.
  EXPECT_EQ(matches[0].strands, (std::vector<std::int32_t>{1, 0, 1}));
  EXPECT_EQ(matches[1].starts, (std::vector<std::int64_t>{4, 0, 8}));
  // An end is start plus length, one past the match: 4 + 2 = 6.
  EXPECT_EQ(matches[1].ends, (std::vector<std::int64_t>{6, 2, 10}));
  EXPECT_EQ(matches[1].strands, (std::vector<std::int32_t>{1, 1, 1}));
  EXPECT_EQ(matches[1].regionLength, 10000);
}

struct BadFile {
  const char* name;
  const char* content;  // nullptr: the path is a directory
};

class UnreadableMatchFile : public ::testing::TestWithParam<BadFile> {};

// Only the status and the path in the message are checked here; the exact wording is left to
// FaultsAreNamedAtTheirLine.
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

// Three genomes need four numbers, so "0  1  3" is one short. A start of 10 with length 3 would
// end at 13, past the 12 bases of the genome.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableMatchFile,
    ::testing::Values(BadFile{"Directory", nullptr},
                      BadFile{"TooFewStarts", "12\n12,12,12,\n0  1  3\nA\nA\nA\n"},
                      BadFile{"StartNotANumber", "12\n12,12,12,\n0  x  1  3\nA\nA\nA\n"},
                      BadFile{"OutsideAGenome", "12\n12,12,12,\n0  1  10  3\nA\nA\nA\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each fault of a match file is named at its line, in words about the file.
TEST(MatchFile, FaultsAreNamedAtTheirLine) {
  const std::string header = "12\n12,12,12,\n";
  const std::string group = "0  4  8  3\nACG\nACG\nACG\n";
  struct Case {
    const char* name;
    std::string content;
    std::string message;  // after "<path> line "
  };
  const std::vector<Case> cases = {
      {"an edited length", header + "0  4  8  2\nACG\nACG\nACG\n",
       "4: the text of genome 1 holds 3 letters, but line 3 gives the length 2"},
      {"cut inside a text line", header + "0  4  8  3\nACG\nAC",
       "5: the file ends inside this line (truncated?)"},
      {"cut inside the last text line", header + group + "4  0  8  2\nAC\nAC\nA",
       "10: the file ends inside this line (truncated?)"},
      {"two blanks after the length", header + "0  4  8  3  \n",
       "3: the length is not an integer"},
      {"junk after the length", header + "0  4  8  3 junk\nACG\nACG\nACG\n",
       "3: \"junk\" follows the length; a coordinate line ends with it"},
      {"only the header lines", header, "3: no match follows the two header lines"},
      {"only the header lines and blank lines", header + "\n\n",
       "3: no match follows the two header lines"},
      {"a match group repeated", header + group + "4  0  8  2\nAC\nAC\nAC\n" + group,
       "11: the match of line 3 again; a match file holds each match once"},
      {"a blank line between groups", header + group + "\n" + group,
       "7: the line is blank, but the coordinate line of a match belongs here"},
      {"texts missing before blank lines", header + "0  4  8  3\nACG\n\n\n",
       "5: the text of genome 2 is missing (truncated?)"},
      {"no match", header + "0  1  2  3\nACG\nCGT\nGTA\n",
       "3: no match: the text of genome 3 at 2 is neither the text of genome 1 at 0 nor its "
       "reverse complement"},
  };
  testing::TempDir scratch;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = scratch.write("faulty.mums", c.content);
    try {
      readMatchFile(path, kGenomes);
      // Unlike FAIL, this does not leave the test, so the remaining cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.status, 1);
      EXPECT_EQ(error.consoleLine, "ERROR: " + path + " line " + c.message);
    }
  }
}

// An editor may leave blank lines after the last match; they end the file.
TEST(MatchFile, BlankLinesAtTheEndAreIgnored) {
  // Lines of blanks or a carriage return count as blank too. This holds only after the last group;
  // between groups a blank line is a fault.
  testing::TempDir scratch;
  const std::string path =
      scratch.write("blank.mums", "12\n12,12,12,\n0  4  8  3\nACG\nACG\nACG\n\n  \r\n\n");
  EXPECT_EQ(readMatchFile(path, kGenomes).size(), 1u);
}

}  // namespace
}  // namespace vorlyn

namespace vorlyn {
namespace {

// What the writer puts down, the reader takes back: the same starts and lengths in the same
// order, with the texts on the lines the reader skips.
TEST(MatchFile, WrittenGroupsReadBackAsTheSameMatches) {
  // Picked so that each case is a real match. For the second, genome 1 has TTA at 4 and genome 2
  // has TAA at 0, which is TTA read backwards and complemented.
  const std::vector<std::string> genomes{"ACCGTTAGGC", "TAAACCGCGG", "CACCGTTACC"};
  struct Case {
    std::vector<std::int64_t> starts;
    std::int64_t length;
    std::vector<std::int32_t> strands;
    std::vector<std::string> mumFileTexts;  // the text lines of the MUM file (followStrands)
  };
  const std::vector<Case> cases = {
      {{0, 3, 1}, 4, {1, 1, 1}, {"ACCG", "ACCG", "ACCG"}},
      {{4, 0, 5}, 3, {1, 0, 1}, {"TTA", "TTA", "TTA"}},
      {{7, 5, 0}, 1, {1, 0, 0}, {"G", "G", "G"}},
      {{1, 7, 2}, 3, {1, 0, 1}, {"CCG", "CCG", "CCG"}},
  };
  // Both files get the same matches and differ in the last argument of appendMatchGroup. When it
  // is true, a reverse stretch is written as the reference reads it: TTA for the TAA of genome 2.
  std::string mumFile;
  std::string anchorFile;
  appendMatchFileHeader(mumFile, genomes);
  appendMatchFileHeader(anchorFile, genomes);
  // Each length in the second line is followed by a comma, the last one included.
  EXPECT_EQ(mumFile, "10\n10,10,10,\n");
  // Each case is a match: its stretches spell the reference's text on the strands given.
  std::vector<Mum> written;
  for (const Case& entry : cases) {
    Mum mum(entry.starts, entry.length);
    // The constructor is given only starts and length, so the strands are set before the group is
    // written, because its texts depend on them.
    mum.strands = entry.strands;
    std::string group;
    appendMatchGroup(group, mum, genomes, true);
    std::string expected;
    // The group is expected to carry plain starts, without a sign for reverse strands.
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
      // The coordinate lines carry no strands, so equal values here mean the reader found them
      // again from the texts in both files.
      EXPECT_EQ(read[index].strands, written[index].strands);
    }
  }
}

// A start of 0 has no negative form: genome 2 is reverse here and still prints 0, so the sign
// alone cannot give the strand back.
TEST(MatchFile, MemberLinesNegateReverseStarts) {
  Mum mum({3, 0, 12}, 5);
  mum.strands = {1, 0, 0};
  std::string line;
  appendMatchLine(line, mum, 3, true);
  EXPECT_EQ(line, "3  0  -12  5\n");
  // The writer appends, so without this the second line would be added behind the first.
  line.clear();
  appendMatchLine(line, mum, 3, false);
  EXPECT_EQ(line, "3  0  12  5\n");
}

}  // namespace
}  // namespace vorlyn
