#include "graph/scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "graph/suffix_graph.h"
#include "texts.h"

namespace vorlyn {
namespace {

using testing::complementReversed;
using testing::mutated;
using testing::randomText;
using testing::repeated;
using testing::repeatRich;

struct Mum {
  std::int64_t start = 0;   // in the reference
  std::int64_t length = 0;
  std::vector<std::int64_t> queryStarts;
  auto key() const { return std::tie(start, length, queryStarts); }
  bool operator==(const Mum& other) const { return key() == other.key(); }
  bool operator<(const Mum& other) const { return key() < other.key(); }
};

std::ostream& operator<<(std::ostream& out, const Mum& mum) {
  out << "(ref " << mum.start << " len " << mum.length << " queries";
  for (std::int64_t start : mum.queryStarts) out << ' ' << start;
  return out << ')';
}

// Common prefix lengths of a[i..] and b[j..], row i of (b.size() + 1) entries.
struct CommonPrefixes {
  std::size_t width;
  std::vector<std::int32_t> table;
  CommonPrefixes(const std::string& a, const std::string& b)
      : width(b.size() + 1), table((a.size() + 1) * width, 0) {
    for (std::size_t i = a.size(); i-- > 0;) {
      std::int32_t* row = &table[i * width];
      const std::int32_t* below = row + width;
      for (std::size_t j = 0; j < b.size(); ++j) row[j] = a[i] == b[j] ? 1 + below[j + 1] : 0;
    }
  }
  const std::int32_t* row(std::size_t i) const { return &table[i * width]; }
};

// Every exact match that occurs exactly once in the reference and once in every query and
// cannot be extended by a base on either side in all of them.
std::vector<Mum> bruteForceMums(const std::string& reference, const std::vector<std::string>& queries) {
  const auto n = static_cast<std::int64_t>(reference.size());
  const CommonPrefixes self(reference, reference);
  std::vector<CommonPrefixes> across;
  for (const std::string& query : queries) across.emplace_back(reference, query);
  std::vector<Mum> mums;
  for (std::int64_t start = 0; start < n; ++start) {
    // A length is unique in the reference once it exceeds every other start's common prefix.
    std::int64_t shortestUnique = 1;
    const std::int32_t* selfRow = self.row(start);
    for (std::int64_t other = 0; other < n; ++other) {
      if (other != start) shortestUnique = std::max<std::int64_t>(shortestUnique, selfRow[other] + 1);
    }
    std::int64_t length = n - start;
    Mum mum{start, 0, {}};
    for (std::size_t k = 0; k < queries.size(); ++k) {
      std::int64_t best = 0, second = 0, where = -1;
      const std::int32_t* row = across[k].row(start);
      for (std::size_t at = 0; at < queries[k].size(); ++at) {
        const std::int64_t common = row[at];
        if (common > best) {
          second = best;
          best = common;
          where = static_cast<std::int64_t>(at);
        } else {
          second = std::max(second, common);
        }
      }
      shortestUnique = std::max(shortestUnique, second + 1);
      length = std::min(length, best);
      mum.queryStarts.push_back(where);
    }
    if (length < shortestUnique) continue;
    bool leftEnds = start == 0;
    for (std::size_t k = 0; k < queries.size() && !leftEnds; ++k) {
      const std::int64_t at = mum.queryStarts[k];
      leftEnds = at == 0 || queries[k][at - 1] != reference[start - 1];
    }
    if (!leftEnds) continue;
    mum.length = length;
    mums.push_back(mum);
  }
  return mums;
}

// Scans and folds every query into one accumulator and reads the MUMs off it.
std::vector<Mum> scannedMums(const std::string& reference, const std::vector<std::string>& queries) {
  const std::string text = makeSearchText(reference);
  const auto n = static_cast<std::int64_t>(reference.size());
  const SuffixGraph graph = buildGraph(text.data(), n, 3);
  std::vector<MatchInterval> accumulator(n, MatchInterval{0, static_cast<std::int32_t>(n)});
  std::vector<MatchInterval> scan(n);
  std::vector<std::vector<std::int64_t>> positions;
  for (const std::string& query : queries) {
    const std::string queryText = makeSearchText(query);
    positions.emplace_back(n, -1);
    scanQuery(graph, queryText.data(), positions.back().data(), scan.data());
    foldIntervals(accumulator.data(), scan.data(), n, positions.back().data());
    for (const MatchInterval& entry : scan) {
      EXPECT_TRUE(entry.lo == 0 && entry.hi == 0) << "the fold left the scan array dirty";
    }
  }
  std::vector<Mum> mums;
  std::int32_t previousHi = 0;
  for (std::int64_t j = 0; j < n; ++j) {
    const MatchInterval entry = accumulator[j];
    if (entry.hi > previousHi && entry.hi > entry.lo && entry.hi > j) {
      Mum mum{j, entry.hi - j, {}};
      for (const auto& queryPositions : positions) mum.queryStarts.push_back(queryPositions[j]);
      mums.push_back(mum);
    }
    previousHi = entry.hi;
  }
  return mums;
}

void checkPair(const std::string& reference, const std::vector<std::string>& queries) {
  std::string trace = "reference " + reference;
  for (const std::string& query : queries) trace += "\nquery " + query;
  SCOPED_TRACE(trace);
  ASSERT_EQ(scannedMums(reference, queries), bruteForceMums(reference, queries));
}

// A query related to the reference in one of the ways genomes are.
std::string relatedQuery(std::mt19937& random, const std::string& reference, int kind) {
  switch (kind) {
    case 0: return reference;
    case 1: return mutated(random, reference, 1 + static_cast<int>(random() % 6));
    case 2: return complementReversed(mutated(random, reference, static_cast<int>(random() % 3)));
    case 3: {  // rearranged: two halves swapped, with edits
      const std::size_t cut = random() % reference.size();
      return mutated(random, reference.substr(cut) + reference.substr(0, cut),
                     static_cast<int>(random() % 3));
    }
    case 4: {  // a stretch repeated
      const std::size_t from = random() % reference.size();
      const std::string piece = reference.substr(from, 1 + random() % 20);
      return mutated(random, reference + piece + piece, static_cast<int>(random() % 2));
    }
    default: return randomText(random, 1 + random() % 300, testing::randomAlphabet(random));
  }
}

std::string randomReference(std::mt19937& random) {
  const std::size_t length = random() % 4 != 0 ? 1 + random() % 40 : 1 + random() % 300;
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
    if (positions != other.positions || scan.size() != other.scan.size()) return false;
    for (std::size_t i = 0; i < scan.size(); ++i) {
      if (scan[i].lo != other.scan[i].lo || scan[i].hi != other.scan[i].hi) return false;
    }
    return true;
  }
};

TEST(UniqueMatchScan, TwoScansInTurnsRecordWhatSeparateScansRecord) {
  std::mt19937 random(4321);
  for (int trial = 0; trial < 1500; ++trial) {
    const std::string reference = randomReference(random);
    const std::string first = relatedQuery(random, reference, trial % 6);
    // The second query is often of another length, so one scan ends before the other.
    const std::string second = relatedQuery(random, reference, static_cast<int>(random() % 6));
    SCOPED_TRACE("reference " + reference + "\nfirst " + first + "\nsecond " + second);
    const std::string text = makeSearchText(reference);
    const auto n = static_cast<std::int64_t>(reference.size());
    const SuffixGraph graph = buildGraph(text.data(), n, 3);
    const std::string firstText = makeSearchText(first);
    const std::string secondText = makeSearchText(second);
    const ScanRecords blank{std::vector<MatchInterval>(n), std::vector<std::int64_t>(n, -1)};
    ScanRecords separateFirst = blank, separateSecond = blank, pairedFirst = blank,
                pairedSecond = blank;
    scanQuery(graph, firstText.data(), separateFirst.positions.data(), separateFirst.scan.data());
    scanQuery(graph, secondText.data(), separateSecond.positions.data(),
              separateSecond.scan.data());
    scanQueries(graph, firstText.data(), pairedFirst.positions.data(), pairedFirst.scan.data(),
                secondText.data(), pairedSecond.positions.data(), pairedSecond.scan.data());
    ASSERT_TRUE(pairedFirst == separateFirst);
    ASSERT_TRUE(pairedSecond == separateSecond);
  }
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
  const std::string text = makeSearchText(reference);
  const SuffixGraph graph = buildGraph(text.data(), 9, 3);
  const std::string query = makeSearchText("GGTCTTGGTCA");
  std::vector<MatchInterval> scan(9);
  std::vector<std::int64_t> positions(9, -1);
  scanQuery(graph, query.data(), positions.data(), scan.data());
  EXPECT_EQ(scan[4].hi, 9);
  EXPECT_EQ(scan[4].lo, 8);
  EXPECT_EQ(positions[4], 6);
}

}  // namespace
}  // namespace vorlyn
