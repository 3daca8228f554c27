/*
 * Checks the search of one region by planting segments at known places in random sequences and
 * looking for the MUM they must give. The search helper and findByReferenceStart serve these
 * tests; the bases beside a planted segment are changed so that the match cannot grow and its
 * start and length are exact. Further tests cover the windows the reference is cut into, the
 * console text of the initial mode and the failures that end a run. trimCovered is tested by
 * itself, on coverage set by hand.
 */
#include "search/anchor_search.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/search_fixture.h"
#include "base/fatal.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

using testing::makeFramework;
using testing::SearchSettings;

// Keeps the step lines of the initial mode out of the test log. The framework is changed by the
// call, since the search also marks coverage there.
std::vector<Mum> search(Framework& framework, const Region& region, bool initial) {
  std::vector<Mum> results;
  ::testing::internal::CaptureStdout();
  anchorSearch(framework, region, results, initial);
  ::testing::internal::GetCapturedStdout();
  return results;
}

// The result points into the vector, which must outlive it and stay unmodified. Lookup by start is
// needed because chance matches may stand beside the planted one.
const Mum* findByReferenceStart(const std::vector<Mum>& mums, std::int64_t start) {
  for (const Mum& mum : mums) {
    if (mum.starts.at(0) == start) return &mum;
  }
  return nullptr;
}

TEST(AnchorSearch, IdenticalGenomesGiveOneMumShortOfTheSentinel) {
  std::mt19937 random(7);
  const std::string genome = testing::randomBases(random, 300);
  // A genome equal to its own reverse complement would tie in both orientations, and ties go to
  // strand 0, which would break the strand check below.
  ASSERT_NE(genome, reverseComplement(genome));
  Framework framework = makeFramework({genome, genome});
  const auto results = search(framework, wholeGenomes(framework), true);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].starts, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(results[0].strands, (std::vector<std::int32_t>{1, 1}));
  // The match spans all 300 bases, but the position just after the genome's end counts as covered,
  // so trimming takes one base off.
  EXPECT_EQ(results[0].length, 299);
  // The region length stays that of the searched region and does not follow the trimmed length.
  EXPECT_EQ(results[0].regionLength, 300);
  EXPECT_EQ(framework.mumAnchorSize, 20.0f);
  EXPECT_EQ(framework.coverage[0], framework.coverage[1]);
  // Coverage is marked for the trimmed MUM [0, 299): position 298 is counted and 299 is not.
  EXPECT_EQ(framework.coverage[0][298], 1);
  EXPECT_EQ(framework.coverage[0][299], 0);
}

// A segment of 14 bases at reference positions 92..105 with a minimum length of 12: the first
// window [0, 100) sees only 8 of its bases, so it is found whole only because the short last
// window is widened backwards to [50, 120).
TEST(AnchorSearch, ShortLastWindowIsWidenedBackwards) {
  std::mt19937 random(11);
  std::string reference = testing::randomBases(random, 120);
  std::string query = testing::randomBases(random, 200);
  const std::int64_t from = 92, length = 14, to = 60;
  query.replace(to, length, reference.substr(from, length));
  // The bases beside the copy must differ from their reference neighbours. If query[59] equalled
  // reference[91], the match would start at 91 and be longer than 14.
  query[to - 1] = testing::baseOtherThan(reference[from - 1], 'N');
  query[to + length] = testing::baseOtherThan(reference[from + length], 'N');
  Framework framework = makeFramework({reference, query}, SearchSettings{.p = 100, .mums = "12"});

  std::vector<Mum> results;
  ::testing::internal::CaptureStdout();
  anchorSearch(framework, wholeGenomes(framework), results, false);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // normal mode is silent
  const Mum* planted = findByReferenceStart(results, from);
  ASSERT_NE(planted, nullptr);
  EXPECT_EQ(planted->length, length);
  EXPECT_EQ(planted->starts.at(1), to);
}

TEST(AnchorSearch, InitialModePrintsTheStepLinesOncePerWindow) {
  std::mt19937 random(3);
  Framework framework = makeFramework(
      {testing::randomBases(random, 120), testing::randomBases(random, 90)}, SearchSettings{.p = 100});
  std::vector<Mum> results;
  ::testing::internal::CaptureStdout();
  anchorSearch(framework, wholeGenomes(framework), results, true);
  // Elapsed times differ from run to run, so their digits are replaced before the text is
  // compared.
  const std::string printed =
      std::regex_replace(::testing::internal::GetCapturedStdout(), std::regex("[0-9]+ seconds"),
                         "N seconds");
  const std::string window =
      "\n        Step 2a: constructing compressed suffix graph...\n"
      "                 compressed suffix graph construction elapsed time: N seconds\n\n"
      "        Step 2b: performing initial search for exact matches in the sequences...\n"
      "                 MUM anchor search elapsed time: N seconds\n\n";
  // A reference of 120 bases with p = 100 gives two windows, [0, 100) and the widened [50, 120),
  // and so two blocks of lines.
  EXPECT_EQ(printed, window + window);
}

struct ReverseCase {
  const char* name;
  bool initial;         // whole-genome search or a region inside the genomes
};

class ReverseStrand : public ::testing::TestWithParam<ReverseCase> {};

// The query holds the reverse complement of a reference segment; the MUM gets the forward
// start of that stretch in the query, whatever the region's start there.
TEST_P(ReverseStrand, GetsTheForwardStartOfTheMatchedStretch) {
  std::mt19937 random(5);
  const std::string reference = testing::randomBases(random, 400);
  std::string query = testing::randomBases(random, 500);
  const std::int64_t from = 150, length = 40, to = 300;
  const std::string segment = reverseComplement(reference.substr(from, length));
  query.replace(to, length, segment);
  // Neither end may extend: the base before the stretch pairs with the base after the segment.
  query[to - 1] = testing::baseOtherThan(testing::complementOf(reference[from + length]), 'N');
  query[to + length] = testing::baseOtherThan(testing::complementOf(reference[from - 1]), 'N');
  Framework framework = makeFramework({reference, query}, SearchSettings{.anchors = "25", .mums = "25"});

  // The inner region spans reference [100, 260) and query [250, 380), which hold the planted
  // stretches [150, 190) and [300, 340) entirely.
  const Region region = GetParam().initial ? wholeGenomes(framework)
                                           : Region({100, 250}, {260, 380});
  const auto results = search(framework, region, GetParam().initial);
  const Mum* planted = findByReferenceStart(results, from);
  ASSERT_NE(planted, nullptr);
  EXPECT_EQ(planted->length, length);
  // In the reverse complement of query [250, 380) the stretch begins at offset 380 - 340 = 40.
  // Turned back, that is 380 - 40 - 40 = 300, a position in the whole genome and not in the
  // region.
  EXPECT_EQ(planted->starts.at(1), to);
  EXPECT_EQ(planted->strands.at(1), 0);
  // With strand 0, mumText has to yield the reference text again and not the bases as they stand
  // in the query.
  EXPECT_EQ(testing::mumText(framework, *planted, 1), reference.substr(from, length));
}

INSTANTIATE_TEST_SUITE_P(Regions, ReverseStrand,
                         ::testing::Values(ReverseCase{"WholeGenomes", true},
                                           ReverseCase{"InnerRegion", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A segment that is its own reverse complement matches equally well both ways: the reverse
// complement wins the tie.
TEST(AnchorSearch, OrientationTiesGoToTheReverseComplement) {
  std::mt19937 random(9);
  const std::string reference = testing::randomBases(random, 300);
  std::string query = testing::randomBases(random, 300);
  const std::string half = testing::randomBases(random, 15);
  // A half followed by its own reverse complement reads the same on both strands, so neither
  // orientation can win by length.
  const std::string palindrome = half + reverseComplement(half);
  const std::int64_t from = 100, to = 200, length = 30;
  std::string referenceText = reference;
  referenceText.replace(from, length, palindrome);
  query.replace(to, length, palindrome);
  const char before = referenceText[from - 1], after = referenceText[from + length];
  // Each neighbour has to stop two extensions: the forward match compares it with the reference
  // base on the same side, the reverse match with the complement of the base on the other side. If
  // only one could grow, there would be no tie.
  query[to - 1] = testing::baseOtherThan(before, testing::complementOf(after));
  query[to + length] = testing::baseOtherThan(after, testing::complementOf(before));
  Framework framework = makeFramework({referenceText, query}, SearchSettings{.anchors = "25"});

  const auto results = search(framework, wholeGenomes(framework), true);
  const Mum* planted = findByReferenceStart(results, from);
  ASSERT_NE(planted, nullptr);
  EXPECT_EQ(planted->length, length);
  EXPECT_EQ(planted->starts.at(1), to);
  EXPECT_EQ(planted->strands.at(1), 0);
}

TEST(AnchorSearch, NegativeRegionIsAFaultOfTheProgram) {
  Framework framework = makeFramework({"ACGTACGTAC", "ACGTACGTAC"});
  std::vector<Mum> results;
  // The second genome's stretch runs from 6 to 4, a length of -2.
  EXPECT_THROW(anchorSearch(framework, Region({2, 6}, {5, 4}), results, false), FatalError);
}

TEST(AnchorSearch, EmptyExpressionEndsTheRun) {
  Framework framework = makeFramework({"ACGTACGTAC", "ACGTACGTAC"}, SearchSettings{.anchors = ""});
  std::vector<Mum> results;
  EXPECT_THROW(anchorSearch(framework, wholeGenomes(framework), results, true), FatalError);
}

TEST(AnchorSearch, GraphPoolTooSmallOrFactorBelowOneNamesTheSetting) {
  struct Case {
    std::string bases;
    float factor;
    std::string consoleNames;  // a fragment the console line must hold
  };
  // The first two cases fail on the graph's room and name the window's size; the last two have a
  // factor below 1 and name the factor instead.
  const std::vector<Case> cases = {
      {"GATTACAGGCTTAACCGTAGCATGCAATCGGATCCTAGT", 1.9f, "window of 39 bases"},
      {"A", 1.0f, "window of 1 bases"},
      {"ACGT", 0.99f, "factor 0.99"},
      {"ACGT", 0.0f, "factor 0"},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.bases + " factor " + std::to_string(entry.factor));
    const SearchText text(entry.bases);
    try {
      buildWindowGraph(text, entry.factor);
      // Reached only when nothing was thrown; without it a build that succeeds would pass the test
      // unnoticed.
      ADD_FAILURE() << "the build did not fail";
    } catch (const FatalError& error) {
      EXPECT_NE(error.consoleLine.find(entry.consoleNames), std::string::npos) << error.consoleLine;
      EXPECT_NE(error.consoleLine.find("MumParams"), std::string::npos) << error.consoleLine;
      EXPECT_EQ(error.status, 1);
    }
  }
}

struct TrimCase {
  const char* name;
  std::vector<std::int64_t> starts;
  std::int64_t length;
  std::vector<std::int32_t> strands;
  std::vector<std::pair<std::int64_t, std::int64_t>> coveredInGenome1;  // [from, to)
  std::vector<std::int64_t> expectedStarts;
  std::int64_t expectedLength;
};

class TrimCovered : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimCovered, TrimsWhileTouchingCoveredPositions) {
  const TrimCase& c = GetParam();
  // Uniform text will do, since the cases differ only in positions, strands and coverage.
  Framework framework = makeFramework({std::string(100, 'A'), std::string(100, 'A')});
  for (const auto& [from, to] : c.coveredInGenome1) {
    for (std::int64_t i = from; i < to; ++i) framework.coverage[1][i] = 1;
  }
  Mum mum(c.starts, c.length);
  mum.strands = c.strands;
  mum.regionLength = c.length;
  trimCovered(framework, mum);
  EXPECT_EQ(mum.starts, c.expectedStarts);
  EXPECT_EQ(mum.length, c.expectedLength);
  EXPECT_EQ(mum.regionLength, c.expectedLength);
}

// Covered positions 20 to 22 at the start cost three bases: {10, 20} with length 10 becomes {13,
// 23} with 7. With a reverse strand the same three are cut from both ends, leaving 4, so that
// reference 13..16 still pairs with query 26..23. At the end the position just after the match is
// tested, here 30, so coverage at 29 alone changes nothing. A wholly covered match shrinks until
// its length is -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimCovered,
    ::testing::Values(
        TrimCase{"Untouched", {10, 20}, 10, {1, 1}, {}, {10, 20}, 10},
        TrimCase{"CoveredStartIsTrimmedAway", {10, 20}, 10, {1, 1}, {{15, 23}}, {13, 23}, 7},
        TrimCase{"ReverseStrandTrimsBothEnds", {10, 20}, 10, {1, 0}, {{15, 23}}, {13, 23}, 4},
        TrimCase{"ByteAfterTheEndCounts", {10, 20}, 10, {1, 1}, {{30, 31}}, {10, 20}, 9},
        TrimCase{"OnlyLastPositionCoveredIsKept", {10, 20}, 10, {1, 1}, {{29, 30}}, {10, 20}, 10},
        TrimCase{"SentinelAtGenomeEnd", {10, 90}, 10, {1, 1}, {}, {10, 90}, 9},
        TrimCase{"WhollyCovered", {10, 20}, 10, {1, 1}, {{0, 100}}, {21, 31}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlyn
