// The search for homology among some genomes only: planted segments, each in a subset of random
// genomes, on either strand and with substitutions and indels, are held to their known origins:
// every aligned pair of bases must be a planted pair, and most planted pairs must be aligned.
#include "align/subsets.h"

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <map>
#include <random>
#include <set>

#include "align/gapped_rows.h"
#include "export/export.h"
#include "genome/genome.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

constexpr std::int64_t kNoOrigin = -1;

// Genomes of random text with segments planted in some of them; origin[g][p] is the segment
// base that position p of genome g descends from (segment * 100000 + offset), or kNoOrigin.
struct PlantedSet {
  std::vector<std::string> sequences;
  std::vector<std::vector<std::int64_t>> origin;
  std::vector<std::vector<bool>> reversed;  // per genome and position: planted reverse-complemented
};

struct Planting {
  std::size_t length;
  std::vector<std::size_t> genomes;  // which genomes hold it
  std::vector<bool> reverse;         // per holder: planted reverse-complemented
};

PlantedSet plant(unsigned seed, std::size_t genomes, const std::vector<Planting>& plantings,
                 double substitutions, bool indels) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  PlantedSet set;
  set.sequences.assign(genomes, {});
  set.origin.assign(genomes, {});
  set.reversed.assign(genomes, {});
  const auto appendRandom = [&](std::size_t g, std::size_t length) {
    set.sequences[g] += testing::randomBases(random, length);
    set.origin[g].resize(set.sequences[g].size(), kNoOrigin);
    set.reversed[g].resize(set.sequences[g].size(), false);
  };
  for (std::size_t g = 0; g < genomes; ++g) appendRandom(g, 300);
  for (std::size_t s = 0; s < plantings.size(); ++s) {
    const Planting& planting = plantings[s];
    const std::string segment = testing::randomBases(random, planting.length);
    for (std::size_t k = 0; k < planting.genomes.size(); ++k) {
      const std::size_t g = planting.genomes[k];
      std::string copy;
      std::vector<std::int64_t> origins;
      for (std::size_t at = 0; at < segment.size(); ++at) {
        if (indels && chance(random) < 0.004) continue;  // a deleted base
        char base = segment[at];
        if (chance(random) < substitutions) base = "ACGT"[(std::string("ACGT").find(base) + 1) % 4];
        copy += base;
        origins.push_back(static_cast<std::int64_t>(s * 100000 + at));
        if (indels && chance(random) < 0.004) {  // an inserted base
          copy += "ACGT"[random() % 4];
          origins.push_back(kNoOrigin);
        }
      }
      const bool reverse = planting.reverse[k];
      if (reverse) {
        copy = reverseComplement(copy);
        std::reverse(origins.begin(), origins.end());
      }
      set.sequences[g] += copy;
      set.origin[g].insert(set.origin[g].end(), origins.begin(), origins.end());
      set.reversed[g].resize(set.sequences[g].size(), reverse);
      appendRandom(g, 200 + random() % 300);
    }
  }
  return set;
}

std::vector<Leftover> wholeGenomes(const std::vector<std::string>& sequences) {
  std::vector<Leftover> leftovers;
  for (std::size_t g = 0; g < sequences.size(); ++g) {
    leftovers.push_back({g, 0, static_cast<std::int64_t>(sequences[g].size())});
  }
  return leftovers;
}

// Per piece and row, the stored position of each column's base (-1 at a gap).
std::vector<std::int64_t> columnPositions(const SubsetRow& row) {
  std::vector<std::int64_t> positions;
  std::int64_t next = row.forward ? row.start : row.end - 1;
  for (char column : row.text) {
    if (column == '-') {
      positions.push_back(-1);
    } else {
      positions.push_back(next);
      next += row.forward ? 1 : -1;
    }
  }
  return positions;
}

struct Scores {
  std::uint64_t aligned = 0;  // pairs of bases of two genomes in one column
  std::uint64_t right = 0;    // of them, planted pairs on matching strands
  std::uint64_t planted = 0;  // planted pairs in all
};

// Checks what holds for every piece (rows spell their stretches, no base twice, only leftover
// bases) and scores the pieces against the planted origins.
Scores checkPieces(const PlantedSet& set, const std::vector<Leftover>& leftovers,
                   const std::vector<SubsetPiece>& pieces) {
  const std::size_t genomes = set.sequences.size();
  std::vector<std::vector<bool>> inLeftover(genomes);
  for (std::size_t g = 0; g < genomes; ++g) inLeftover[g].assign(set.sequences[g].size(), false);
  for (const Leftover& leftover : leftovers) {
    for (std::int64_t at = leftover.start; at < leftover.end; ++at) {
      inLeftover[leftover.genome][static_cast<std::size_t>(at)] = true;
    }
  }
  std::vector<std::vector<bool>> used(genomes);
  for (std::size_t g = 0; g < genomes; ++g) used[g].assign(set.sequences[g].size(), false);
  Scores scores;
  for (std::size_t p = 0; p < pieces.size(); ++p) {
    SCOPED_TRACE("piece " + std::to_string(p));
    const SubsetPiece& piece = pieces[p];
    EXPECT_EQ(piece.size(), genomes);
    std::vector<std::vector<std::int64_t>> positions(genomes);
    std::size_t present = 0;
    std::size_t width = 0;
    for (std::size_t g = 0; g < genomes; ++g) {
      const SubsetRow& row = piece[g];
      if (!row.present) continue;
      ++present;
      if (width == 0) width = row.text.size();
      EXPECT_EQ(row.text.size(), width);
      const std::string_view bases = std::string_view(set.sequences[g])
                                         .substr(static_cast<std::size_t>(row.start),
                                                 static_cast<std::size_t>(row.end - row.start));
      EXPECT_EQ(withoutGaps(row.text), row.forward ? std::string(bases) : reverseComplement(bases));
      for (std::int64_t at = row.start; at < row.end; ++at) {
        EXPECT_TRUE(inLeftover[g][static_cast<std::size_t>(at)]) << "genome " << g << " at " << at;
        EXPECT_FALSE(used[g][static_cast<std::size_t>(at)]) << "genome " << g << " at " << at;
        used[g][static_cast<std::size_t>(at)] = true;
      }
      positions[g] = columnPositions(row);
    }
    EXPECT_GE(present, 2u);
    for (std::size_t column = 0; column < width; ++column) {
      for (std::size_t g = 0; g < genomes; ++g) {
        for (std::size_t h = g + 1; h < genomes; ++h) {
          if (positions[g].empty() || positions[h].empty()) continue;
          const std::int64_t one = positions[g][column];
          const std::int64_t other = positions[h][column];
          if (one < 0 || other < 0) continue;
          ++scores.aligned;
          const auto a = static_cast<std::size_t>(one);
          const auto b = static_cast<std::size_t>(other);
          // Both rows read their planted copies the same way round when each row's strand
          // undoes its copy's turn alike.
          const bool sameWay = (set.reversed[g][a] != piece[g].forward) ==
                               (set.reversed[h][b] != piece[h].forward);
          if (set.origin[g][a] != kNoOrigin && set.origin[g][a] == set.origin[h][b] && sameWay) {
            ++scores.right;
          }
        }
      }
    }
  }
  // Planted pairs: bases of two genomes with one origin.
  std::map<std::int64_t, std::uint64_t> holders;
  for (std::size_t g = 0; g < genomes; ++g) {
    for (std::int64_t origin : set.origin[g]) {
      if (origin != kNoOrigin) ++holders[origin];
    }
  }
  for (const auto& [origin, count] : holders) scores.planted += count * (count - 1) / 2;
  return scores;
}

struct PlantedCase {
  const char* name;
  std::size_t genomes;
  std::vector<Planting> plantings;
  double substitutions;
  bool indels;
};

class PlantedSubsets : public ::testing::TestWithParam<PlantedCase> {};

TEST_P(PlantedSubsets, AlignPlantedPairsOnly) {
  const PlantedCase& plantedCase = GetParam();
  const RegionAligner aligner(kBuiltInAligner, {});
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PlantedSet set =
        plant(seed, plantedCase.genomes, plantedCase.plantings, plantedCase.substitutions,
              plantedCase.indels);
    const std::vector<Leftover> leftovers = wholeGenomes(set.sequences);
    const Scores scores =
        checkPieces(set, leftovers, subsetHomology(set.sequences, leftovers, aligner));
    // A piece reaches a little past its outer seeds and is trimmed back by score, so a few
    // flanking bases may stay paired by chance; a misplaced copy would cost far more.
    EXPECT_GE(static_cast<double>(scores.right), 0.95 * static_cast<double>(scores.aligned))
        << scores.right << " of " << scores.aligned << " aligned pairs";
    EXPECT_GE(static_cast<double>(scores.right), 0.9 * static_cast<double>(scores.planted))
        << scores.right << " of " << scores.planted << " planted pairs";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlantedSubsets,
    ::testing::Values(
        PlantedCase{"TwoOfThreeSameStrand", 3, {{700, {0, 2}, {false, false}}}, 0.0, false},
        PlantedCase{"TwoOfThreeOppositeStrands", 3, {{700, {1, 2}, {false, true}}}, 0.05, true},
        PlantedCase{"ThreeOfFiveWithIndels",
                    5,
                    {{2600, {0, 3, 4}, {true, false, true}}, {500, {1, 2}, {false, false}}},
                    0.08,
                    true},
        PlantedCase{"EveryGenomeAndSomeMixed",
                    4,
                    {{1200, {0, 1, 2, 3}, {false, true, false, false}},
                     {900, {2, 3}, {true, true}},
                     {400, {0, 1}, {false, false}}},
                    0.05,
                    true},
        // More holders than get every pair of seeds: each is seeded with the first only
        // (identical copies, so that every seed has all twelve).
        PlantedCase{"TwelveOfFourteenAndSomeBesideThem",
                    14,
                    {{1500, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11},
                      {false, true, false, false, true, false, false, false, true, false, false,
                       false}},
                     {800, {3, 5, 9, 11, 12, 13}, {false, false, true, false, false, true}}},
                    0.0,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// Appends text to genome g of a set built by hand, its bases descending from firstOrigin on
// (-1: from nothing planted), turned when reverse.
void append(PlantedSet& set, std::size_t g, const std::string& text, std::int64_t firstOrigin,
            bool reverse) {
  if (set.sequences.size() <= g) {
    set.sequences.resize(g + 1);
    set.origin.resize(g + 1);
    set.reversed.resize(g + 1);
  }
  set.sequences[g] += reverse ? reverseComplement(text) : text;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::size_t offset = reverse ? text.size() - 1 - at : at;
    set.origin[g].push_back(firstOrigin < 0 ? kNoOrigin
                                            : firstOrigin + static_cast<std::int64_t>(offset));
    set.reversed[g].push_back(reverse);
  }
}

// A copy of text with every base changed at the given rate.
std::string mutated(std::mt19937& random, const std::string& text, double rate) {
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::string copy = text;
  for (char& base : copy) {
    if (chance(random) < rate) base = "ACGT"[(std::string("ACGT").find(base) + 1) % 4];
  }
  return copy;
}

// Genome 2 holds the first of two segments inverted in place and the second as genomes 0 and 1
// do: it faces their run in two runs of its own, and each part of it joins the pieces there.
TEST(SubsetHomology, AGenomeFacingARunInTwoRunsJoinsBothParts) {
  std::mt19937 random(3);
  const std::vector<std::string> segments = {testing::randomBases(random, 1500),
                                             testing::randomBases(random, 900)};
  PlantedSet set;
  for (std::size_t g = 0; g < 3; ++g) {
    append(set, g, testing::randomBases(random, 300), -1, false);
    append(set, g, segments[0], 0, g == 2);
    append(set, g, segments[1], 100000, false);
    append(set, g, testing::randomBases(random, 300), -1, false);
  }
  const std::vector<Leftover> leftovers = wholeGenomes(set.sequences);
  const Scores scores = checkPieces(set, leftovers,
                                    subsetHomology(set.sequences, leftovers,
                                                   RegionAligner(kBuiltInAligner, {})));
  EXPECT_GE(static_cast<double>(scores.right), 0.95 * static_cast<double>(scores.aligned));
  EXPECT_GE(static_cast<double>(scores.right), 0.95 * static_cast<double>(scores.planted))
      << scores.right << " of " << scores.planted << " planted pairs";
}

// A segment duplicated in some genomes, its copies identical, so that no word of it is unique
// there: each copy seeds all the same, and the copies pair off, one copy of every genome in one
// piece and the second copies of the genomes that have two in another. Sum of pairs can reach,
// per segment base, one pair for every two genomes at each copy level.
TEST(SubsetHomology, TheCopiesOfADuplicatedSegmentPairOff) {
  const RegionAligner aligner(kBuiltInAligner, {});
  const std::vector<Planting> cases = {
      {1200, {0, 1, 1, 2}, {false, false, true, false}},
      {1200, {0, 0, 1, 2, 1}, {false, false, true, false, false}},
  };
  for (std::size_t c = 0; c < cases.size(); ++c) {
    SCOPED_TRACE("case " + std::to_string(c));
    const Planting& planting = cases[c];
    std::map<std::size_t, std::size_t> copies;
    for (const std::size_t g : planting.genomes) ++copies[g];
    std::uint64_t reachable = 0;
    for (std::size_t level = 0;; ++level) {
      std::uint64_t holders = 0;
      for (const auto& [genome, count] : copies) holders += count > level ? 1 : 0;
      if (holders < 2) break;
      reachable += holders * (holders - 1) / 2 * planting.length;
    }
    for (unsigned seed = 1; seed <= 3; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      const PlantedSet set = plant(seed, 3, {planting}, 0.0, false);
      const std::vector<Leftover> leftovers = wholeGenomes(set.sequences);
      const Scores scores =
          checkPieces(set, leftovers, subsetHomology(set.sequences, leftovers, aligner));
      EXPECT_GE(static_cast<double>(scores.right), 0.95 * static_cast<double>(scores.aligned))
          << scores.right << " of " << scores.aligned << " aligned pairs";
      EXPECT_GE(static_cast<double>(scores.right), 0.85 * static_cast<double>(reachable))
          << scores.right << " of " << reachable << " reachable pairs";
    }
  }
}

// Genome 0 holds two copies of a segment that genome 1 holds once: one alike to genome 1's, one
// in line with it (its leftover lies between the same two whole blocks as genome 1's) with a
// substitution every twentieth base. The copy in line pairs; without borders, the copy alike.
TEST(SubsetHomology, TheCopyInLinePairsBeforeTheCopyAlike) {
  const RegionAligner aligner(kBuiltInAligner, {});
  std::mt19937 random(17);
  const std::string segment = testing::randomBases(random, 600);
  std::string inLine = segment;
  for (std::size_t at = 5; at < inLine.size(); at += 20) inLine[at] = inLine[at] == 'A' ? 'C' : 'A';
  const std::string first = testing::randomBases(random, 200);
  const std::string middle = testing::randomBases(random, 200);
  const std::vector<std::string> sequences = {
      first + inLine + middle + segment + testing::randomBases(random, 200),
      testing::randomBases(random, 300) + segment + testing::randomBases(random, 300)};
  const std::int64_t inLineAt = 200;
  const std::int64_t alikeAt = 1000;
  struct Case {
    const char* name;
    bool borders;
    std::int64_t pairedAt;  // where genome 0's row starts
  };
  for (const Case& which : {Case{"borders", true, inLineAt}, Case{"no borders", false, alikeAt}}) {
    SCOPED_TRACE(which.name);
    std::vector<Leftover> leftovers = {{0, inLineAt - 20, inLineAt + 620},
                                       {0, alikeAt - 20, alikeAt + 620},
                                       {1, 280, 920}};
    if (which.borders) {
      leftovers[0].before = leftovers[2].before = 5;
      leftovers[0].after = leftovers[2].after = 6;
      leftovers[1].before = 7;
      leftovers[1].after = 8;
    }
    const std::vector<SubsetPiece> pieces = subsetHomology(sequences, leftovers, aligner);
    std::int64_t paired = 0;
    std::int64_t elsewhere = 0;
    for (const SubsetPiece& piece : pieces) {
      if (!piece[0].present || !piece[1].present) continue;
      const bool there =
          piece[0].start >= which.pairedAt - 20 && piece[0].end <= which.pairedAt + 620;
      (there ? paired : elsewhere) += piece[0].end - piece[0].start;
    }
    EXPECT_GE(paired, 580);
    EXPECT_EQ(elsewhere, 0);
  }
}

// Genome 3 holds two copies of a segment several pieces long that genomes 0 to 2 hold once,
// each copy as far from theirs as the other. Piece by piece either copy may have more seeds
// with the others, but genome 3 faces them with one copy all along: a row that went from one
// copy to the other would leave each copy in pieces and pair the rest of both with nothing.
TEST(SubsetHomology, ACopyOnceChosenFacesTheOthersAllAlong) {
  const RegionAligner aligner(kBuiltInAligner, {});
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string segment = testing::randomBases(random, 3000);
    PlantedSet set;
    for (std::size_t g = 0; g < 3; ++g) {
      append(set, g, testing::randomBases(random, 300), -1, false);
      append(set, g, mutated(random, segment, 0.03), 0, false);
      append(set, g, testing::randomBases(random, 300), -1, false);
    }
    append(set, 3, testing::randomBases(random, 300), -1, false);
    const std::int64_t firstCopy = 300;
    append(set, 3, mutated(random, segment, 0.03), 0, false);
    append(set, 3, testing::randomBases(random, 400), -1, false);
    const auto secondCopy = static_cast<std::int64_t>(set.sequences[3].size());
    append(set, 3, mutated(random, segment, 0.03), 0, false);
    append(set, 3, testing::randomBases(random, 300), -1, false);
    const std::vector<Leftover> leftovers = wholeGenomes(set.sequences);
    const std::vector<SubsetPiece> pieces = subsetHomology(set.sequences, leftovers, aligner);
    checkPieces(set, leftovers, pieces);
    // Genome 3's bases in pieces with genome 0, per copy.
    std::int64_t first = 0;
    std::int64_t second = 0;
    for (const SubsetPiece& piece : pieces) {
      if (!piece[0].present || !piece[3].present) continue;
      const std::int64_t bases = piece[3].end - piece[3].start;
      if (piece[3].start >= firstCopy && piece[3].end <= firstCopy + 3000) first += bases;
      if (piece[3].start >= secondCopy && piece[3].end <= secondCopy + 3000) second += bases;
    }
    EXPECT_GE(std::max(first, second), 2900) << first << " and " << second;
    EXPECT_EQ(std::min(first, second), 0) << first << " and " << second;
  }
}

// Genomes 0 to 2 hold a segment and the text after it; genomes 3 and 4 hold the segment and,
// after it, text of their own that only they share (a breakpoint of theirs). In a piece of all
// five, the columns past the segment score above chance as a whole, the pairs among 0 to 2 and
// the pair of 3 and 4 agreeing; but the rows of 3 and 4 face the others there with text aligned
// by chance, and give those bases up (all but the few a chance match keeps).
TEST(SubsetHomology, RowsPastTheirBreakpointGiveTheirBasesUp) {
  const RegionAligner aligner(kBuiltInAligner, {});
  constexpr std::int64_t kSegmentEnd = 300 + 800;
  for (unsigned seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const std::string segment = testing::randomBases(random, 800);
    const std::string after = testing::randomBases(random, 300);
    const std::string theirs = testing::randomBases(random, 300);
    PlantedSet set;
    for (std::size_t g = 0; g < 5; ++g) {
      append(set, g, testing::randomBases(random, 300), -1, false);
      append(set, g, mutated(random, segment, 0.02), 0, false);
      append(set, g, mutated(random, g < 3 ? after : theirs, 0.02), g < 3 ? 100000 : 200000,
             false);
      append(set, g, testing::randomBases(random, 300), -1, false);
    }
    const std::vector<Leftover> leftovers = wholeGenomes(set.sequences);
    const std::vector<SubsetPiece> pieces = subsetHomology(set.sequences, leftovers, aligner);
    const Scores scores = checkPieces(set, leftovers, pieces);
    EXPECT_GE(static_cast<double>(scores.right), 0.95 * static_cast<double>(scores.planted))
        << scores.right << " of " << scores.planted << " planted pairs";
    for (const SubsetPiece& piece : pieces) {
      if (!piece[0].present) continue;
      for (std::size_t g = 3; g < 5; ++g) {
        if (piece[g].present) {
          EXPECT_LE(piece[g].end, kSegmentEnd + 25) << "genome " << g;
        }
      }
    }
  }
}

// A segment several pieces long, in three genomes (one of them turned): the pieces follow one
// another in every genome and come out as one, the bases at their junctions aligned too.
TEST(SubsetHomology, PiecesThatFollowOneAnotherBecomeOne) {
  const RegionAligner aligner(kBuiltInAligner, {});
  for (unsigned seed = 1; seed <= 3; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    const PlantedSet set = plant(seed, 3, {{3000, {0, 1, 2}, {false, true, false}}}, 0.05, true);
    const std::vector<Leftover> leftovers = wholeGenomes(set.sequences);
    const std::vector<SubsetPiece> pieces = subsetHomology(set.sequences, leftovers, aligner);
    EXPECT_EQ(pieces.size(), 1u);
    const Scores scores = checkPieces(set, leftovers, pieces);
    EXPECT_GE(static_cast<double>(scores.right), 0.97 * static_cast<double>(scores.planted))
        << scores.right << " of " << scores.planted << " planted pairs";
  }
}

// A piece of all four genomes (one of them stored reverse-complemented) whose homology runs on
// for 100 bases before it, where a piece of genomes 0 and 1 holds the nearest 40: the piece of
// every genome takes in the 100 bases, and the smaller piece gives its bases there up. Left with
// none it is dropped; where it reaches on past the breakpoint, into 50 bases only those two
// genomes share, it keeps them.
TEST(SubsetHomology, APieceOfEveryGenomeCarriesItsEndsOn) {
  for (const bool pairedBeyond : {false, true}) {
    SCOPED_TRACE(pairedBeyond ? "the smaller piece reaches past the breakpoint" : "within it");
    std::mt19937 random(5);
    const std::string paired = testing::randomBases(random, 50);
    const std::string flank = testing::randomBases(random, 100);
    const std::string core = testing::randomBases(random, 300);
    const auto diverged = [&](std::string text) {
      for (std::size_t at = random() % 9; at < text.size(); at += 9) text[at] = "ACGT"[random() % 4];
      return text;
    };
    const std::size_t genomes = 4;
    std::vector<std::string> sequences;
    std::vector<std::string> reads;
    for (std::size_t g = 0; g < genomes; ++g) {
      std::string read = testing::randomBases(random, 250) +
                         (g < 2 ? diverged(paired) : testing::randomBases(random, 50)) +
                         diverged(flank) + diverged(core) + testing::randomBases(random, 300);
      sequences.push_back(g == 3 ? reverseComplement(read) : read);
      reads.push_back(std::move(read));
    }
    // Stored intervals of read positions [from, to): genome 3 stores the read turned.
    const auto rowOf = [&](std::size_t g, std::int64_t from, std::int64_t to) {
      const auto length = static_cast<std::int64_t>(sequences[g].size());
      std::string text = reads[g].substr(static_cast<std::size_t>(from),
                                         static_cast<std::size_t>(to - from));
      return g == 3 ? SubsetRow{true, length - to, length - from, false, std::move(text)}
                    : SubsetRow{true, from, to, true, std::move(text)};
    };
    SubsetPiece whole;
    SubsetPiece two(genomes);
    for (std::size_t g = 0; g < genomes; ++g) {
      whole.push_back(rowOf(g, 400, 700));
      if (g < 2) two[g] = rowOf(g, pairedBeyond ? 250 : 360, 400);
    }
    const std::vector<Leftover> leftovers = wholeGenomes(sequences);
    const std::vector<SubsetPiece> pieces = carryOnPieces(
        sequences, leftovers, RegionAligner(kBuiltInAligner, {}), {two, whole});
    ASSERT_EQ(pieces.size(), pairedBeyond ? 2u : 1u);
    for (const SubsetPiece& piece : pieces) {
      const bool isWhole = piece[2].present;
      for (std::size_t g = 0; g < genomes; ++g) {
        SCOPED_TRACE(std::string(isWhole ? "whole" : "smaller") + " piece, genome " +
                     std::to_string(g));
        const SubsetRow& row = piece[g];
        ASSERT_EQ(row.present, isWhole || g < 2);
        if (!row.present) continue;
        const std::string stored = sequences[g].substr(static_cast<std::size_t>(row.start),
                                                       static_cast<std::size_t>(row.end - row.start));
        EXPECT_EQ(withoutGaps(row.text), row.forward ? stored : reverseComplement(stored));
        EXPECT_EQ(row.text.size(), piece[0].text.size());
        // The breakpoint lies at read position 300.
        const SubsetRow expected = isWhole ? rowOf(g, 300, 700) : rowOf(g, 250, 300);
        EXPECT_NEAR(static_cast<double>(isWhole ? (row.forward ? row.start : row.end)
                                                : (row.forward ? row.end : row.start)),
                    static_cast<double>(isWhole ? (row.forward ? expected.start : expected.end)
                                                : (row.forward ? expected.end : expected.start)),
                    6.0);
        EXPECT_EQ(isWhole ? (row.forward ? row.end : row.start) : (row.forward ? row.start : row.end),
                  isWhole ? (row.forward ? expected.end : expected.start)
                          : (row.forward ? expected.start : expected.end));
      }
    }
  }
}

// A piece of two genomes of three whose homology runs on for 100 bases after it, turned in one
// of them: it takes them in, and the third genome stays out of it.
TEST(SubsetHomology, APieceOfSomeGenomesCarriesItsEndsOn) {
  std::mt19937 random(8);
  const std::string shared = testing::randomBases(random, 400);
  std::vector<std::string> sequences;
  for (std::size_t g = 0; g < 3; ++g) {
    std::string read = testing::randomBases(random, 300);
    if (g < 2) {
      std::string copy = shared;
      for (std::size_t at = g + 2; at < copy.size(); at += 8) copy[at] = copy[at] == 'C' ? 'G' : 'C';
      read += copy;
    } else {
      read += testing::randomBases(random, 400);
    }
    read += testing::randomBases(random, 300);
    sequences.push_back(g == 1 ? reverseComplement(read) : read);
  }
  const auto length = static_cast<std::int64_t>(sequences[1].size());
  SubsetPiece piece(3);
  piece[0] = {true, 300, 600, true, sequences[0].substr(300, 300)};
  piece[1] = {true, length - 600, length - 300, false,
              reverseComplement(sequences[1].substr(static_cast<std::size_t>(length - 600), 300))};
  const std::vector<SubsetPiece> pieces = carryOnPieces(
      sequences, wholeGenomes(sequences), RegionAligner(kBuiltInAligner, {}), {piece});
  ASSERT_EQ(pieces.size(), 1u);
  const SubsetPiece& grown = pieces.front();
  EXPECT_FALSE(grown[2].present);
  EXPECT_EQ(grown[0].start, 300);
  EXPECT_NEAR(static_cast<double>(grown[0].end), 700.0, 6.0);
  EXPECT_EQ(grown[1].end, length - 300);
  EXPECT_NEAR(static_cast<double>(grown[1].start), static_cast<double>(length - 700), 6.0);
  for (std::size_t g = 0; g < 2; ++g) {
    const SubsetRow& row = grown[g];
    const std::string stored = sequences[g].substr(static_cast<std::size_t>(row.start),
                                                   static_cast<std::size_t>(row.end - row.start));
    EXPECT_EQ(withoutGaps(row.text), row.forward ? stored : reverseComplement(stored))
        << "genome " << g;
  }
}

TEST(SubsetHomology, UnrelatedTextGivesNothing) {
  const RegionAligner aligner(kBuiltInAligner, {});
  for (unsigned seed = 1; seed <= 4; ++seed) {
    std::mt19937 random(seed);
    std::vector<std::string> sequences;
    for (std::size_t g = 0; g < 4; ++g) sequences.push_back(testing::randomBases(random, 20000));
    EXPECT_TRUE(subsetHomology(sequences, wholeGenomes(sequences), aligner).empty());
  }
}

// A segment whose copies lie partly outside the leftovers: only leftover bases are taken.
TEST(SubsetHomology, StaysInsideTheLeftovers) {
  const RegionAligner aligner(kBuiltInAligner, {});
  const PlantedSet set = plant(5, 3, {{1500, {0, 1, 2}, {false, false, true}}}, 0.03, true);
  std::vector<Leftover> leftovers;
  for (std::size_t g = 0; g < 3; ++g) {
    const auto length = static_cast<std::int64_t>(set.sequences[g].size());
    // Genome g loses a different third of its text to the blocks.
    const std::int64_t third = length / 3;
    if (g != 0) leftovers.push_back({g, 0, third});
    if (g != 1) leftovers.push_back({g, third, 2 * third});
    if (g != 2) leftovers.push_back({g, 2 * third, length});
  }
  const Scores scores =
      checkPieces(set, leftovers, subsetHomology(set.sequences, leftovers, aligner));
  EXPECT_GT(scores.aligned, 0u);
  EXPECT_GE(static_cast<double>(scores.right), 0.95 * static_cast<double>(scores.aligned));
}

// A piece's rows as the search leaves them: a run alike in every row, and past it texts that
// groups of genomes share among themselves only (a breakpoint of each group), or all of them.
// The group of most rows keeps its columns there; every other group's bases go to a piece of
// their own, or to none for a group of one row; every base stays where it was or moves to one
// other piece.
TEST(SplitEndGroups, GroupsUnrelatedPastTheRunAlikePartWays) {
  struct Case {
    const char* name;
    std::vector<int> groups;  // per genome: the text it holds past the run (-1: the first group's
                              // text with a deletion of 20 of its 30 bases)
    std::size_t endWidth;     // columns past the run
    bool before;              // the end before the run, else after it
    std::vector<std::vector<std::size_t>> newPieces;  // the genomes of each new piece
    const char* keeps;  // per genome, '1' where the piece keeps its end
  };
  const std::vector<Case> cases = {
      {"two groups after the run", {0, 0, 0, 1, 1}, 60, false, {{3, 4}}, "11100"},
      {"two groups before the run", {0, 0, 0, 1, 1}, 60, true, {{3, 4}}, "11100"},
      {"the larger group need not be the first", {1, 0, 0, 1, 0}, 60, false, {{0, 3}}, "01101"},
      {"three groups, one of a single row", {0, 0, 1, 1, 2}, 60, false, {{2, 3}}, "11000"},
      {"one group, a long deletion in one row", {0, -1, 0, 0, 0}, 30, false, {}, "11111"},
      {"too few columns to weigh", {0, 0, 0, 1, 1}, 15, false, {}, "11111"},
  };
  std::mt19937 random(17);
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const std::size_t genomes = one.groups.size();
    const std::string alike = testing::randomBases(random, 40);
    std::vector<std::string> texts;
    for (int k = 0; k < 3; ++k) texts.push_back(testing::randomBases(random, one.endWidth));
    SubsetPiece piece(genomes);
    for (std::size_t g = 0; g < genomes; ++g) {
      std::string end = one.groups[g] < 0 ? texts[0].substr(0, 5) + std::string(20, kGap) +
                                                texts[0].substr(25)
                                          : texts[static_cast<std::size_t>(one.groups[g])];
      const std::string text = one.before ? end + alike : alike + end;
      const auto bases = static_cast<std::int64_t>(withoutGaps(text).size());
      // Genome 4 reads the stored reverse strand.
      piece[g] = {true, 1000 * static_cast<std::int64_t>(g), 1000 * static_cast<std::int64_t>(g) + bases,
                  g != 4, text};
    }
    const SubsetPiece before = piece;
    const std::vector<SubsetPiece> split = splitEndGroups(piece);

    ASSERT_EQ(split.size(), one.newPieces.size());
    std::vector<std::int64_t> bases(genomes, 0);  // per genome, bases in the pieces now
    const auto check = [&](const SubsetPiece& p) {
      std::size_t width = 0;
      for (std::size_t g = 0; g < genomes; ++g) {
        if (!p[g].present) continue;
        const auto count = static_cast<std::int64_t>(withoutGaps(p[g].text).size());
        EXPECT_EQ(p[g].end - p[g].start, count) << "genome " << g;
        EXPECT_GE(p[g].start, before[g].start);
        EXPECT_LE(p[g].end, before[g].end);
        if (width == 0) width = p[g].text.size();
        EXPECT_EQ(p[g].text.size(), width);
        bases[g] += count;
      }
    };
    check(piece);
    for (std::size_t k = 0; k < split.size(); ++k) {
      check(split[k]);
      std::vector<std::size_t> holders;
      for (std::size_t g = 0; g < genomes; ++g) {
        if (split[k][g].present) holders.push_back(g);
      }
      EXPECT_EQ(holders, one.newPieces[k]);
      // The new piece holds the group's text, base for base, at the genome's end of the row.
      for (std::size_t g : holders) {
        EXPECT_EQ(split[k][g].text, texts[static_cast<std::size_t>(one.groups[g])]);
        const bool lowEnd = one.before == split[k][g].forward;
        EXPECT_EQ(lowEnd ? split[k][g].start : split[k][g].end,
                  lowEnd ? before[g].start : before[g].end);
      }
    }
    for (std::size_t g = 0; g < genomes; ++g) {
      SCOPED_TRACE("genome " + std::to_string(g));
      const bool keeps = one.keeps[g] == '1';
      EXPECT_EQ(withoutGaps(piece[g].text), withoutGaps(keeps ? before[g].text : alike));
      const bool moved = std::any_of(one.newPieces.begin(), one.newPieces.end(),
                                     [&](const std::vector<std::size_t>& holders) {
                                       return std::find(holders.begin(), holders.end(), g) !=
                                              holders.end();
                                     });
      // A group of one row gives its bases up to no piece.
      EXPECT_EQ(bases[g], keeps || moved ? before[g].end - before[g].start
                                         : static_cast<std::int64_t>(alike.size()));
    }
  }
}

// With more genomes than every pair is seeded for, a k-mer most genomes share seeds each of them
// with the first genome holding it only. A segment all twenty genomes share, where genomes 10 to
// 19 share mutations of their own (their k-mers seed each of them with genome 10) and lie
// between the same two whole blocks (their runs count double per border): planned best run
// first, their piece is pivoted on genome 10, and genome 0 joins it through its own runs with
// genome 10, but genomes 1 to 9, whose runs are with genome 0 only, are left to a piece of their
// own. The runs of the first genome come first, and one piece holds every genome.
TEST(SubsetHomology, ManyGenomesMeetInPiecesOfTheFirstGenomeThatHoldsTheSegment) {
  const RegionAligner aligner(kBuiltInAligner, {});
  constexpr std::size_t kGenomes = 20;
  constexpr std::size_t kClade = 10;
  std::vector<std::size_t> all(kGenomes);
  for (std::size_t g = 0; g < kGenomes; ++g) all[g] = g;
  PlantedSet set = plant(12, kGenomes, {{2000, all, std::vector<bool>(kGenomes, false)}}, 0.0,
                         false);
  // Genome 0 holds the segment as it was; every other genome has mutations of its own, and
  // genomes 10 to 19 share more: the same segment bases changed in each of them.
  std::mt19937 random(5);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::vector<bool> shared(2000, false);
  for (std::size_t at = 0; at < shared.size(); ++at) shared[at] = chance(random) < 0.08;
  std::vector<Leftover> leftovers = wholeGenomes(set.sequences);
  for (std::size_t g = 1; g < kGenomes; ++g) {
    for (std::size_t at = 0; at < set.sequences[g].size(); ++at) {
      const std::int64_t origin = set.origin[g][at];
      if (origin == kNoOrigin) continue;
      char& base = set.sequences[g][at];
      if (chance(random) < 0.005) base = "ACGT"[(std::string("ACGT").find(base) + 1) % 4];
      if (g >= kClade && shared[static_cast<std::size_t>(origin)]) {
        base = "ACGT"[(std::string("ACGT").find(base) + 2) % 4];
      }
    }
    if (g >= kClade) {
      leftovers[g].before = 1;
      leftovers[g].after = 2;
    }
  }
  const std::vector<SubsetPiece> pieces = subsetHomology(set.sequences, leftovers, aligner);
  // The first genome's planted bases that a piece of every genome holds.
  std::int64_t planted = 0;
  std::int64_t heldByAll = 0;
  for (const std::int64_t origin : set.origin[0]) planted += origin != kNoOrigin ? 1 : 0;
  for (const SubsetPiece& piece : pieces) {
    if (!holdsEveryGenome(piece)) continue;
    for (const std::int64_t position : columnPositions(piece[0])) {
      if (position >= 0 && set.origin[0][static_cast<std::size_t>(position)] != kNoOrigin) {
        ++heldByAll;
      }
    }
  }
  EXPECT_GE(static_cast<double>(heldByAll), 0.9 * static_cast<double>(planted));
}

// The pieces are the same for any thread count, and for any bound on the seed occurrences held
// at once (the search then takes the k-mers in more parts), on several planted sets whose
// leftovers are listed out of genome order.
TEST(SubsetHomology, SameForAnyThreadCountAndOccurrenceBound) {
  const RegionAligner aligner(kBuiltInAligner, {});
  for (const unsigned seed : {9u, 10u, 11u}) {
    SCOPED_TRACE(seed);
    const PlantedSet set = plant(seed, 5,
                                 {{3000, {0, 1, 2, 3, 4}, {false, true, false, true, false}},
                                  {1600, {1, 3}, {false, true}},
                                  {2000, {0, 2, 4}, {true, false, false}}},
                                 0.06, true);
    std::vector<Leftover> leftovers = wholeGenomes(set.sequences);
    std::reverse(leftovers.begin(), leftovers.end());
    // About two and three parts of the k-mers shared (64 bytes an occurrence held: the planted
    // bases of every genome, of which the others hold no word but by chance), and many.
    const std::size_t bases = 3000 * 5 + 1600 * 2 + 2000 * 3;
    std::vector<std::vector<SubsetPiece>> results;
    for (const auto& [threads, bound] :
         {std::pair{1, kOccurrenceBytes}, std::pair{2, kOccurrenceBytes}, std::pair{2, bases * 32},
          std::pair{1, bases * 21}, std::pair{2, std::size_t{4096}}}) {
      const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
      results.push_back(subsetHomology(set.sequences, leftovers, aligner, bound));
    }
    EXPECT_GE(results[0].size(), 3u);
    for (std::size_t k = 1; k < results.size(); ++k) {
      ASSERT_EQ(results[0].size(), results[k].size()) << "run " << k;
      for (std::size_t p = 0; p < results[0].size(); ++p) {
        for (std::size_t g = 0; g < 5; ++g) {
          const SubsetRow& one = results[0][p][g];
          const SubsetRow& other = results[k][p][g];
          EXPECT_EQ(std::tie(one.present, one.start, one.end, one.forward, one.text),
                    std::tie(other.present, other.start, other.end, other.forward, other.text))
              << "run " << k << ", piece " << p << ", genome " << g;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vorlyn
