/*
 * Checks the scan for unique matches between a reference and its queries, first against a
 * brute-force search and then against itself run in other modes. Random references and queries
 * derived from them go through checkPair, which compares complete match lists, while the test of
 * scans in turns compares the raw arrays that the scans write. Those arrays belong to the caller
 * and have one entry per reference base, with positions set to -1 beforehand. All generators draw
 * from one engine passed by reference, so a fixed seed and the order of calls determine every
 * text.
 */
#include "graph/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "graph/suffix_graph.h"
#include "texts.h"
#include "unique_matches.h"

namespace vorlyn {
namespace {

using testing::complementReversed;
using testing::mutated;
using testing::randomText;
using testing::repeated;
using testing::repeatRich;

using testing::bruteForceMums;
using Mum = testing::ReferenceMum;

// Hides the helper of the same name in testing, which reports through the flag whether the scan
// array was left clean. The check does not stop the function, so the matches are still returned
// and compared.
std::vector<Mum> scannedMums(const std::string& reference, const std::vector<std::string>& queries) {
  bool scanLeftClean = true;
  std::vector<Mum> mums = testing::scannedMums(reference, queries, scanLeftClean);
  EXPECT_TRUE(scanLeftClean) << "the fold left the scan array dirty";
  return mums;
}

// The lists must agree in order as well as in content. The assertion leaves only this function,
// which is why the random tests ask HasFatalFailure after each call. The trace prints the texts,
// so a failing pair can be copied into FixedPairs.
void checkPair(const std::string& reference, const std::vector<std::string>& queries) {
  std::string trace = "reference " + reference;
  for (const std::string& query : queries) trace += "\nquery " + query;
  SCOPED_TRACE(trace);
  ASSERT_EQ(scannedMums(reference, queries), bruteForceMums(reference, queries));
}

// A query related to the reference in one of the ways genomes are.
std::string relatedQuery(std::mt19937& random, const std::string& reference, int kind) {
  // Kinds 0 to 4 derive the query from the reference, and any other number gives an unrelated
  // text. The reference must not be empty, because kinds 3 and 4 take a remainder by its size.
  switch (kind) {
    case 0: return reference;
    case 1: return mutated(random, reference, 1 + static_cast<int>(random() % 6));
    case 2: return complementReversed(mutated(random, reference, static_cast<int>(random() % 3)));
    case 3: {  // rearranged: two halves swapped, with edits
      // With ACGTT and a cut at 2 the query starts from GTTAC; a cut at 0 leaves the order as it
      // was.
      const std::size_t cut = random() % reference.size();
      return mutated(random, reference.substr(cut) + reference.substr(0, cut),
                     static_cast<int>(random() % 3));
    }
    case 4: {  // a stretch repeated
      const std::size_t from = random() % reference.size();
      // The piece has 1 to 20 bases, fewer where the reference ends. Before the edits it stands at
      // least three times in the query, so a match lying inside one copy is not unique there.
      const std::string piece = reference.substr(from, 1 + random() % 20);
      return mutated(random, reference + piece + piece, static_cast<int>(random() % 2));
    }
    default: return randomText(random, 1 + random() % 300, testing::randomAlphabet(random));
  }
}

std::string randomReference(std::mt19937& random) {
  // Three references in four have at most 40 bases, the rest up to 300.
  const std::size_t length = random() % 4 != 0 ? 1 + random() % 40 : 1 + random() % 300;
  // Values 2 and 3 both reach the default, so half of the references are plain random text and a
  // quarter each are rich in repeats or one short unit over and over.
  switch (random() % 4) {
    case 0: return repeatRich(random, length);
    case 1: return repeated(randomText(random, 1 + random() % 5, "ACGT"), length);
    default: return randomText(random, length, testing::randomAlphabet(random));
  }
}

TEST(UniqueMatchScan, OneQueryAgreesWithBruteForce) {
  std::mt19937 random(1234);
  for (int trial = 0; trial < 2500; ++trial) {
    const std::string reference = randomReference(random);
    // Taking the kind from the trial number gives each of the six kinds 416 or 417 of the 2,500
    // trials.
    checkPair(reference, {relatedQuery(random, reference, trial % 6)});
    if (HasFatalFailure()) return;
  }
}

TEST(UniqueMatchScan, SeveralQueriesFoldedTogetherAgreeWithBruteForce) {
  std::mt19937 random(5678);
  for (int trial = 0; trial < 1500; ++trial) {
    const std::string reference = randomReference(random);
    std::vector<std::string> queries;
    const int count = 2 + static_cast<int>(random() % 3);
    for (int k = 0; k < count; ++k) {
      // Kinds are drawn independently, so one set can hold the reference itself next to an
      // unrelated text.
      queries.push_back(relatedQuery(random, reference, static_cast<int>(random() % 6)));
    }
    checkPair(reference, queries);
    if (HasFatalFailure()) return;
  }
}

// Raw scan arrays and query positions of one query.
struct ScanRecords {
  std::vector<MatchInterval> scan;
  std::vector<std::int64_t> positions;
  bool operator==(const ScanRecords& other) const {
    // The sizes are compared first, since the loop indexes both scans with one counter.
    if (positions != other.positions || scan.size() != other.scan.size()) return false;
    for (std::size_t i = 0; i < scan.size(); ++i) {
      if (scan[i].lo != other.scan[i].lo || scan[i].hi != other.scan[i].hi) return false;
    }
    return true;
  }
};

// Scanning each query alone gives the expected arrays. The same queries are then scanned together
// with the default stepping, with both named ways of stepping and with 32-bit starts, each time
// into fresh arrays that must come out identical.
TEST(UniqueMatchScan, ScansInTurnsRecordWhatSeparateScansRecord) {
  std::mt19937 random(4321);
  for (int trial = 0; trial < 1500; ++trial) {
    const std::string reference = randomReference(random);
    const SearchText text(reference);
    const auto n = static_cast<std::int64_t>(reference.size());
    const SuffixGraph graph = buildGraph(text, 3);
    // Queries of different lengths, so that scans end at different turns; some match nothing.
    std::vector<std::string> queries;
    const int count = 1 + trial % 8;
    for (int q = 0; q < count; ++q) {
      switch (random() % 8) {
        case 0: queries.emplace_back(); break;
        case 1: {  // only bases the reference lacks, or none at all
          std::string absent;
          // For the reference AACCAACC this collects GT. A reference with all four bases leaves
          // nothing, and the query becomes empty.
          for (const char base : std::string("ACGT")) {
            if (reference.find(base) == std::string::npos) absent += base;
          }
          queries.push_back(absent.empty() ? std::string() : repeated(absent, 1 + random() % 50));
          break;
        }
        default: queries.push_back(relatedQuery(random, reference, static_cast<int>(random() % 6)));
      }
    }
    std::string trace = "reference " + reference;
    for (const std::string& query : queries) trace += "\nquery " + query;
    SCOPED_TRACE(trace);

    std::vector<SearchText> texts;
    // All texts are in place before any job is made: the jobs keep pointers to the elements, which
    // a growing vector would move.
    for (const std::string& query : queries) texts.emplace_back(query);
    // What every array looks like before a scan. Each run starts from its own copy, so entries a
    // scan does not touch compare equal.
    const ScanRecords blank{std::vector<MatchInterval>(n), std::vector<std::int64_t>(n, -1)};
    std::vector<ScanRecords> separate(texts.size(), blank), inTurns(texts.size(), blank);
    std::vector<ScanJob> jobs;
    for (std::size_t q = 0; q < texts.size(); ++q) {
      scanQuery(graph, texts[q], separate[q].positions.data(), separate[q].scan.data());
      // This only records where to write. Nothing reaches inTurns until scanQueries runs after the
      // loop.
      jobs.push_back(ScanJob{&texts[q], inTurns[q].positions.data(), inTurns[q].scan.data()});
    }
    scanQueries(graph, jobs);
    for (std::size_t q = 0; q < texts.size(); ++q) ASSERT_TRUE(inTurns[q] == separate[q]) << q;
    // Both ways of stepping, whatever the graph's size.
    for (const ScanSteps steps : {ScanSteps::staged, ScanSteps::plain}) {
      std::vector<ScanRecords> stepped(texts.size(), blank);
      std::vector<ScanJob> steppedJobs;
      for (std::size_t q = 0; q < texts.size(); ++q) {
        steppedJobs.push_back(
            ScanJob{&texts[q], stepped[q].positions.data(), stepped[q].scan.data()});
      }
      scanQueries(graph, steppedJobs, steps);
      for (std::size_t q = 0; q < texts.size(); ++q) {
        ASSERT_TRUE(stepped[q] == separate[q]) << q << (steps == ScanSteps::staged ? " staged" : "");
      }
    }

    // 32-bit query starts record the same as 64-bit ones.
    std::vector<std::vector<MatchInterval>> compactScans(texts.size(), std::vector<MatchInterval>(n));
    std::vector<std::vector<std::int32_t>> compactStarts(texts.size(), std::vector<std::int32_t>(n, -1));
    std::vector<CompactScanJob> compactJobs;
    for (std::size_t q = 0; q < texts.size(); ++q) {
      compactJobs.push_back(
          CompactScanJob{&texts[q], compactStarts[q].data(), compactScans[q].data()});
    }
    scanQueries(graph, compactJobs);
    for (std::size_t q = 0; q < texts.size(); ++q) {
      // Building the vector from the range widens each start to 64 bits, and an untouched -1 stays
      // -1.
      const ScanRecords compact{compactScans[q], std::vector<std::int64_t>(compactStarts[q].begin(),
                                                                          compactStarts[q].end())};
      ASSERT_TRUE(compact == separate[q]) << q;
    }
  }
}

// The typed empty spans choose the overloads for 64-bit and 32-bit starts in turn. The test passes
// if both return.
TEST(UniqueMatchScan, NoScansInTurnsIsNothingToDo) {
  const SearchText text("ACGT");
  const SuffixGraph graph = buildGraph(text, 3);
  scanQueries(graph, std::span<const ScanJob>{});
  scanQueries(graph, std::span<const CompactScanJob>{});
}

TEST(UniqueMatchScan, FixedPairs) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"ACACACAC", {"ACACACAC"}},                 // the query is the reference
      {"AAAAAAAA", {"AAAAAAAA", "AAAAAAAA"}},
      {"ACGTACGT", {"TTTT"}},                     // no MUM: the match repeats in the reference
      {"AACCAACC", {"GGTTGT"}},                   // no base in common
      {"GATTACA", {"CCGATTACAGG", "GATTAC"}},
      {"ACGTTGCAACGG", {"CGTTGCAAC", "TTGCAACG"}},
      {repeated("ACG", 90) + "T" + repeated("ACG", 90), {repeated("ACG", 40) + "T" + repeated("ACG", 70)}},
      {"A", {"A"}},
      {"A", {"C"}},
  };
  for (const auto& [reference, queries] : cases) checkPair(reference, queries);
}

// However repetitive a text is, its full length occurs in it just once: in 50 times A every
// shorter run has several places. The single match therefore begins at 0 on both sides and spans
// the whole reference.
TEST(UniqueMatchScan, QueryEqualToTheReferenceGivesOneWholeMatch) {
  for (const std::string& reference :
       {std::string("ACGTACGTAC"), repeated("A", 50), repeated("ACGT", 64), std::string("G")}) {
    const std::vector<Mum> mums = scannedMums(reference, {reference});
    ASSERT_EQ(mums.size(), 1u) << reference;
    EXPECT_EQ(mums[0], (Mum{0, static_cast<std::int64_t>(reference.size()), {0}}));
  }
}

TEST(UniqueMatchScan, SharedStartKeepsTheLongerEndAsHiAndTheShorterAsLo) {
  // The reference's unique suffix "GGTCA" is matched twice by the query, once up to "GGTC"
  // and once in full: only the base beyond the shorter match counts as unique.
  const std::string reference = "AAAAGGTCA";
  const SearchText text(reference);
  const SuffixGraph graph = buildGraph(text, 3);
  const SearchText query("GGTCTTGGTCA");
  // Nine entries, one for each base of the reference.
  std::vector<MatchInterval> scan(9);
  std::vector<std::int64_t> positions(9, -1);
  scanQuery(graph, query, positions.data(), scan.data());
  // GGTCA starts at index 4 of the reference. The query's match at 0 ends before index 8 and its
  // match at 6 ends before index 9, so hi is 9 and lo is 8. A match from 4 that ends at 8 or
  // earlier occurs twice in the query, and the recorded position is that of the longer one, 6.
  EXPECT_EQ(scan[4].hi, 9);
  EXPECT_EQ(scan[4].lo, 8);
  EXPECT_EQ(positions[4], 6);
}

}  // namespace
}  // namespace vorlyn
