// Packed genomes: what the plan job packs is what every later job unpacks, bases and records
// alike, and bytes that are not the genomes asked for are refused, never half read.
#include "jobs/genome_pack.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "base/byte_codec.h"

namespace vorlyn {
namespace {

// Each genome gets one entry in every list of the framework, pushed in the same round, so index k
// names the same genome throughout. A list left out here would shift or shorten that lookup for
// the tests below.
Framework randomGenomes(std::mt19937& random, std::size_t count) {
  Framework framework;
  for (std::size_t k = 0; k < count; ++k) {
    std::string sequence(1 + random() % 23, 'A');  // every length modulo 4
    for (char& base : sequence) base = "ACGT"[random() % 4];
    std::vector<SequenceRecord> records;
    // The single record spans the whole sequence from 0, and odd genomes are reversed, so any two
    // neighbouring genomes cover both strands.
    SequenceRecord record("rec" + std::to_string(k), 0, std::int64_t(sequence.size()), k % 2 == 1);
    // Two independent draws give records with no, one or two calls to noteDropped. The 70000 does
    // not fit in 16 bits.
    if (random() % 2 == 0) record.noteDropped(1, 5);
    if (random() % 2 == 0) record.noteDropped(3, 70000);
    records.push_back(record);
    framework.sequences.push_back(sequence);
    framework.paths.push_back("g" + std::to_string(k) + ".fa");
    framework.headers.push_back(">g" + std::to_string(k) + " header");
    // Dividing by 7 gives fractions that mostly have no exact float form, such as 500 / 7 = 71.43.
    // The values run up to about 142.7, which makes the other percentage negative; the tests only
    // need them to come back bit for bit equal.
    framework.gcPercentages.push_back(static_cast<float>(random() % 1000) / 7.0f);
    framework.atPercentages.push_back(100.0f - framework.gcPercentages.back());
    framework.records.push_back(records);
  }
  return framework;
}

// The size assertions come before the loops that index both sides. A failed ASSERT returns from
// this helper only, so the calling test goes on with its next genome.
void expectRecordsEqual(const std::vector<SequenceRecord>& a, const std::vector<SequenceRecord>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t r = 0; r < a.size(); ++r) {
    EXPECT_EQ(a[r].name, b[r].name);
    EXPECT_EQ(a[r].start, b[r].start);
    EXPECT_EQ(a[r].length, b[r].length);
    EXPECT_EQ(a[r].reversed, b[r].reversed);
    ASSERT_EQ(a[r].dropped.size(), b[r].dropped.size());
    for (std::size_t d = 0; d < a[r].dropped.size(); ++d) {
      EXPECT_EQ(a[r].dropped[d].before, b[r].dropped[d].before);
      EXPECT_EQ(a[r].dropped[d].through, b[r].dropped[d].through);
      EXPECT_EQ(a[r].dropped[d].count, b[r].dropped[d].count);
      EXPECT_EQ(a[r].dropped[d].period, b[r].dropped[d].period);
      EXPECT_EQ(a[r].dropped[d].letters, b[r].dropped[d].letters);
    }
  }
}

TEST(GenomePack, UnpacksWhatWasPackedIntoItsPlaces) {
  std::mt19937 random(5);
  for (int round = 0; round < 40; ++round) {
    const Framework framework = randomGenomes(random, 6);
    const std::size_t first = random() % 6;
    // The range is never empty and stays within the six genomes: with first = 4 the draw is modulo
    // 2, so end is 5 or 6.
    const std::size_t end = first + 1 + random() % (6 - first);
    LoadedGenomes genomes = genomePlaces(6);
    unpackGenomes(packGenomes(framework, first, end), first, end, genomes);
    for (std::size_t k = 0; k < 6; ++k) {
      SCOPED_TRACE("round " + std::to_string(round) + ", genome " + std::to_string(k));
      if (k < first || k >= end) {  // the places of other genomes stay empty
        EXPECT_TRUE(genomes.sequences[k].empty());
        continue;
      }
      EXPECT_EQ(genomes.sequences[k], framework.sequences[k]);
      EXPECT_EQ(genomes.paths[k], framework.paths[k]);
      EXPECT_EQ(genomes.headers[k], framework.headers[k]);
      EXPECT_EQ(genomes.gcPercentages[k], framework.gcPercentages[k]);
      EXPECT_EQ(genomes.atPercentages[k], framework.atPercentages[k]);
      expectRecordsEqual(genomes.records[k], framework.records[k]);
    }
  }
}

TEST(GenomePack, RefusesBytesThatAreNotTheGenomesAskedFor) {
  std::mt19937 random(9);
  const Framework framework = randomGenomes(random, 4);
  // The body holds genomes 1 and 2. The first case below asks for 2 and 3, also two genomes, so a
  // matching count alone is not enough to accept the bytes.
  const std::string body = packGenomes(framework, 1, 3);
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t first;
    std::size_t end;
  };
  const std::vector<Case> cases = {
      {"other genomes", body, 2, 4},
      {"cut short", body.substr(0, body.size() - 1), 1, 3},
      {"a byte more", body + "x", 1, 3},
      {"empty", "", 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh places for each case keep whatever one refused call wrote out of the next.
    LoadedGenomes genomes = genomePlaces(4);
    EXPECT_THROW(unpackGenomes(c.bytes, c.first, c.end, genomes), MalformedBytes);
  }
}

// Two runs whose genomes hold the same bases in other records are other runs: every part of a
// genome that the exports take from its file changes its digest, the bases as well.
TEST(GenomePack, DigestCoversTheRecordLayout) {
  std::mt19937 random(3);
  const Framework framework = randomGenomes(random, 1);
  const GenomeDigest digest = genomeDigest(framework, 0);
  struct Case {
    const char* name;
    std::function<void(Framework&)> edit;
  };
  const std::vector<Case> cases = {
      {"a record renamed", [](Framework& f) { f.records[0][0].name += "x"; }},
      {"a record cut in two",
       [](Framework& f) {
         // The copy is taken before the cut, so the second record keeps the strand and dropped
         // letters. The length must shrink before it is read as the new start: a record of 10
         // bases becomes 9 from 0 and 1 from 9, over unchanged bases.
         SequenceRecord second = f.records[0][0];
         f.records[0][0].length -= 1;
         second.start = f.records[0][0].length;
         second.length = 1;
         second.name += "b";
         f.records[0].push_back(second);
       }},
      {"another strand", [](Framework& f) { f.records[0][0].reversed = !f.records[0][0].reversed; }},
      {"letters dropped elsewhere", [](Framework& f) { f.records[0][0].noteDropped(0, 2); }},
      {"another header", [](Framework& f) { f.headers[0] += " v2"; }},
      {"another path", [](Framework& f) { f.paths[0] = "other.fa"; }},
      {"other percentages", [](Framework& f) { f.gcPercentages[0] += 1; }},
      {"another base", [](Framework& f) { f.sequences[0][0] = f.sequences[0][0] == 'A' ? 'C' : 'A'; }},
  };
  // An unedited copy must give the same digest; otherwise the inequalities below would hold for a
  // digest that merely differs on each call.
  Framework same = framework;
  EXPECT_EQ(genomeDigest(same, 0), digest);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each edit starts from the original. If edits piled up, an earlier one would keep the digest
    // different and hide a part the digest does not cover.
    Framework edited = framework;
    c.edit(edited);
    EXPECT_NE(genomeDigest(edited, 0), digest);
  }
  // The genomes a later job unpacks have the digest of those the plan packed.
  LoadedGenomes genomes = genomePlaces(1);
  unpackGenomes(packGenomes(framework, 0, 1), 0, 1, genomes);
  EXPECT_EQ(genomeDigest(genomes, 0), digest);
}

}  // namespace
}  // namespace vorlyn
