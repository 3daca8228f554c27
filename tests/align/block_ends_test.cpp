// The ends of a whole block carried into the free bases beside them: a flank that continues
// the block's homology is taken in, in every genome that has one, a flank shorter than
// kLeastFlank whole; a genome whose flank is a few bases of unrelated text takes none of it; a
// genome whose unrelated flank runs on for dozens of bases marks a breakpoint, and no genome goes
// past it; an end where the flanks of half the genomes or fewer go on together (homology of some
// genomes only, left to the subset search) and an end beside columns aligned to nothing stay as
// they were.
#include "align/block_ends.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

#include "align/gapped_rows.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

// A few substitutions, so that the flanks read like the block's diverged homology.
std::string diverged(std::string text, std::mt19937& random) {
  for (std::size_t at = 7; at < text.size(); at += 11) text[at] = "ACGT"[random() % 4];
  return text;
}

// Extends the block at one end only (after: the end after its last column) into the flanks;
// the counts of bases each genome's row grew by there.
std::vector<std::size_t> extendOneEnd(BlockColumns& block, const Flanks& flanks, bool after) {
  std::vector<std::string> names;
  for (std::size_t g = 0; g < flanks.size(); ++g) {
    names.push_back(std::string(">g").append(std::to_string(g)));
  }
  const Flanks none(flanks.size());
  const Extension grown = extendBlockEnds(RegionAligner(kBuiltInAligner, names),
                                          after ? none : flanks, after ? flanks : none, block);
  return after ? grown.after : grown.before;
}

struct EndCase {
  const char* name;
  bool after;              // the flanks follow the block's last column, else precede its first
  std::size_t genomes;
  std::size_t unrelated;   // the last this many genomes' flanks are unrelated text
  bool solitaryEdge;       // the block's outermost column holds text aligned to nothing
  std::size_t flankLength = 60;
  std::size_t unrelatedLength = 60;
};

class BlockEnds : public ::testing::TestWithParam<EndCase> {};

TEST_P(BlockEnds, TakeInTheFlanksThatContinueTheHomology) {
  const EndCase& which = GetParam();
  std::mt19937 random(4);
  const std::string core = testing::randomBases(random, 80);
  const std::string flank = testing::randomBases(random, which.flankLength);
  const std::size_t genomes = which.genomes;
  const auto isUnrelated = [&](std::size_t g) { return g + which.unrelated >= genomes; };
  // Fewer than a majority going on together is no continuation of the whole block, and a long
  // unrelated flank is a breakpoint the others stop at.
  const bool stays = which.solitaryEdge || 2 * (genomes - which.unrelated) <= genomes ||
                     (which.unrelated > 0 && which.unrelatedLength >= 25);
  BlockColumns block;
  Flanks flanks(genomes);
  for (std::size_t g = 0; g < genomes; ++g) {
    block.rows.push_back(diverged(core, random));
    flanks[g] = isUnrelated(g) ? testing::randomBases(random, which.unrelatedLength)
                               : diverged(flank, random);
  }
  block.unaligned.assign(core.size(), false);
  block.solitary.assign(core.size(), false);
  if (which.solitaryEdge) block.solitary[which.after ? core.size() - 1 : 0] = true;
  const BlockColumns before = block;
  const std::vector<std::size_t> counts = extendOneEnd(block, flanks, which.after);
  ASSERT_EQ(counts.size(), genomes);
  ASSERT_EQ(block.unaligned.size(), block.rows.front().size());
  ASSERT_EQ(block.solitary.size(), block.rows.front().size());
  for (std::size_t g = 0; g < genomes; ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    EXPECT_EQ(block.rows[g].size(), block.rows.front().size());
    const std::string bases = withoutGaps(block.rows[g]);
    const std::string own = withoutGaps(before.rows[g]);
    // The row is its own bases and the flank's nearest ones, in order.
    const std::string taken = which.after ? flanks[g].substr(0, counts[g])
                                          : flanks[g].substr(flanks[g].size() - counts[g]);
    EXPECT_EQ(bases, which.after ? own + taken : taken + own);
    if (stays) {
      EXPECT_EQ(counts[g], 0u);
    } else if (isUnrelated(g)) {
      EXPECT_LE(counts[g], 3u);
    } else {
      EXPECT_GE(counts[g] + (which.flankLength > 20 ? 5 : 0), which.flankLength);
    }
  }
  if (stays) {
    EXPECT_EQ(block.rows, before.rows);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlockEnds,
    ::testing::Values(EndCase{"AfterAllHomologous", true, 3, 0, false},
                      EndCase{"BeforeAllHomologous", false, 3, 0, false},
                      EndCase{"AfterShortFlanks", true, 4, 0, false, 6},
                      EndCase{"BeforeShortFlanks", false, 4, 0, false, 5},
                      EndCase{"AfterOneShortUnrelated", true, 3, 1, false, 60, 15},
                      EndCase{"BeforeOneShortUnrelated", false, 3, 1, false, 60, 15},
                      EndCase{"AfterTwoOfSixShortUnrelated", true, 6, 2, false, 60, 15},
                      EndCase{"AfterOneUnrelatedAtABreakpoint", true, 3, 1, false},
                      EndCase{"BeforeOneUnrelatedAtABreakpoint", false, 3, 1, false},
                      EndCase{"AfterHalfUnrelated", true, 6, 3, false},
                      EndCase{"BeforeThreeOfFiveUnrelated", false, 5, 3, false},
                      EndCase{"BesideTextAlignedToNothing", true, 3, 0, true}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

// Six simulated genomes about a tenth apart with indels, at a block end whose homology runs on
// for 390 to 410 bases to a breakpoint of them all (each genome's 460 bases after the block's
// last 30 columns, one of them a gap in three genomes). Diverged text aligns raggedly: in the
// first step one genome's cut lands 33 bases before the step's end, the window's last columns
// being aligned poorly where the aligner pins every flank's end, and the end goes on all the
// same; and the genome whose cut lands first is no breakpoint of its own while the others' cuts
// land about as early. Each genome keeps its homology up to its own end of it.
TEST(BlockEnds, DivergedHomologyIsTakenInUpToEachGenomesBreakpoint) {
  struct Row {
    const char* anchor;    // the block's last columns
    const char* flank;     // the bases after them
    std::size_t homology;  // how many of them continue the block's homology
  };
  const std::vector<Row> rows = {
      {"-AACCCCAGCCAAGTCACGCTACCGGGTAG",
       "GATGTGCGCCACGCGAATATGGACGCACAACCCTTGCCGATAGGCATGGTTGATACTCCTCGTA"
       "CAAATCGACGGGCGCTTAGCCCGAGACGCGACTCGGTGGCATCTGTGGACGGACGTTTCGTCCG"
       "CATAGCTAACGGTAGGAGTAGGTTAGCTAATGGCATTTGATTCGTCGTTGAGAAGCGTGCGAGG"
       "TAGTGTAAACGGGAGGTTACCACCTTGCATATGTACGCAGGCTCCAGATGAAACCTGGTCTAGT"
       "GGATGAGTCATAGTCCGTAGAATTAGCCCCGATCACCGATAGCCTGCCTAGGCATGCTTACATC"
       "ATTAGCCAAACCTATTTCAATCCGAACCGCCAACGATTCCCAATAACCCGCGTGGTTGCGCCAT"
       "TTCGAGAGCTCTTCACGAATTGGAGGGCCCCTGCTAGTAAGGGTGTGTAAAAGAACAGAAACCA"
       "CGTGTCCAGGCT",
       390},
      {"-AACCCCAGCCCAGTCACGCTACCGGGTAG",
       "GATGTGCGCCACGCGAATAACGACGGACAACCCTTGCCGTCGGGCATGGTTGATACTCCTCGTA"
       "CAAATCGACGGGCGCTAAGCCCGAGACGCGACTCGGTGGCATCTGTGGACGGACACTTTCGTTT"
       "CGGCCTCATTGGTAACGGTATGAGTAGGTTAGCTAATGACATTTGATTCGTCGTTGAGACGCGT"
       "GCGAGGAAGTGTATACGGGATGTTACCACCTTGCATATGTACGCAAGCTCCAGATGAAACCTGG"
       "TCTAGTGGATGTGTCATAGTCCGTAGACTTAGCCCCGATCACCGATAGCCTGCCTAGGCATGCT"
       "TACATCATTAGCCACACCTACTTCAATCCGAACCGCCAACAATTCCCAATACCCCGCGTGGTGC"
       "GCCTGAGCCACTCATTTCGAGAGCTGTTGACGAATTGGAGGGCCCCTGCTAGTAAGGGTGTATA"
       "AAAGAACAGAAA",
       409},
      {"-AACCCCAGCCCAGTCAGGCTACCGGGTAG",
       "GATGTGCGCCACGCGAATAAAGACGGACAACCCTTGCCGTTGGGCCTGGTTGATACTCCTCGTA"
       "CAAATCGACGGGCGCTAAGCCCGAGACGCGACTCGGTGGCATCTGTGGACGGACGTTTCGGCCT"
       "CATTCGTAACGGTAGGAGTAGGTTAGCTAATGGCATTTGATTCGTCGTTGAGAACTAGCGTTCG"
       "AGATAGTGTATAAGGGAGGTTACCACCTTGCATATGTACGCAGGCTCCAGATGAAACCTGGTCT"
       "AGTGGATGAGTCATAGCCCGTAGACTTAGCCCCGATCACCGATAGACTGCCTAGGCATGCTTAC"
       "ATCATTAGCCACTCCTATTTCAATCCGCACCGCCAACAAATCCCGATACACCGCGTGGTGCGCC"
       "TGCGCCACTCATTTCGAGAGCTGTTGACGAATTGGAGGTCCCCTGCTTGTAAGGGTGTATATAA"
       "GAACAGAAACCA",
       406},
      {"AACCCAAGCCCAGTCACGCTACCGGGGTAG",
       "GATGAGCGCCACGCGTATATGGACGGACAACCCTTGCCGATGGGCGTGGTTGATACTCCTCGTA"
       "CAAATCTAGTGGCGCTAAGCCCGAACCGCGACGCCGTGGCATCTGTGGAAGGACGTTTCGTGCG"
       "CGTGGTGTTTGGCTCACGGTATGAGTTGGTTAGCTAATGTCACTTGATTCGTCGTTAAGAAGAG"
       "TGCGAGGTAATGTAAACGTGAGGTTACCACCGTGCAGACGTACGTAGGCTCCATCGATCGATGA"
       "AACCTGGTCTAGTGGATGAGTCATAGTCCGTGGAATTAGCCACGCTCACCGATAGCCTCTCTAT"
       "GCATGCGTGCATCACTAGCCAAACCTATTTCAATCCGAAACGCCAACAAGTCCCTATATCCCGC"
       "GTGGTGCGCCTGAGCCACTCCTTTCCTGCCTGATACTGGCTGGCTCCCCCCCGAGAGAAGCACA"
       "CACATCATAAGT",
       406},
      {"AACTCAAGCCCAGTGACGCTATCGGGGTAG",
       "GATGAGTGCCACGCGTATATGGACGGTCAACCCTTGCCGGTAGGCATGGTTGATACTCCTCGTA"
       "CAAATCTACTGGCGCTAAGCCCGAACTGCGACGCGGTGGAATGTGTGGAGGTACGTTTCGGGCG"
       "CATTGCTCACGGTAAGGGTTGGTAAGCTAATGTCACTTGATGTTGAGAAGAGTGCGAGGTAGTG"
       "TAAACGGGAGGTTACCACCGTGCAGATATACGTAGGCTCCATCGATCGATGAAACCTGACGGTC"
       "TAGAGGATGAGTTATAGTCCGTGGAATTAGCCACGCTCACTGATAGCCTCTCTATGCATGCAGG"
       "CATCATTAGCCAAAGCTATTTCAATCCGAAACGCCGACAAGTCCCTATATCCCGCGTGGTGCGC"
       "CTGGGCCACTCTTTTCCTGCCCGATACTGACTGGCTCCCCCACGAGCGAAGCACACACATCGTA"
       "AGTCATAAGCAT",
       397},
      {"AACTCAAGCCCAATCACGCTACCGGGGTAG",
       "AATGAGCGCCTCGCGTAAATGGACGGTCAACCCTTGCGGGTGGGTATGGTTGATACTCCTCGTA"
       "CAAATCTAGTGGCGCTAAGCCCGAACCGCGACGCGGTGGAATCTGTGGAAGTACGTTTCGGGCG"
       "CACTGCTCACGGTATGGGTTGGTATGCTAATGTCACTTGAAGTTGAGAAGAGTGCGAGATAGTG"
       "TAAACGGGAGGTTACCACCGTGCAGATATACGTAGGCTCCATCGACCGATGATACCTGTTCTAG"
       "AGGATGAGTTCTAGTCCGTGGAATTAGCCACGCTCACTGATAGTTAGCCCCCCTCTATGCATGC"
       "GTGCCTCTTTAGCCAAACCTATTTCGATCCGAAACGCCAACAAGTCCCTATATCCCGCGTGGTG"
       "CGCCTGAGCCACTCTTTTCCTGCCTGATACTGACTGGCTCCCCCTCGAGCGAAGCACACACATC"
       "GTATGTCATAAC",
       400},
  };
  BlockColumns block;
  Flanks flanks;
  for (const Row& row : rows) {
    block.rows.emplace_back(row.anchor);
    flanks.emplace_back(row.flank);
  }
  block.unaligned.assign(block.rows.front().size(), false);
  block.solitary.assign(block.rows.front().size(), false);
  const std::vector<std::size_t> counts = extendOneEnd(block, flanks, true);
  ASSERT_EQ(counts.size(), rows.size());
  for (std::size_t g = 0; g < rows.size(); ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    EXPECT_GE(counts[g] + 12, rows[g].homology);
    EXPECT_LE(counts[g], rows[g].homology + 20);
  }
}

// Homology that runs on for several steps past a block's end is taken in up to the breakpoint
// when every genome goes on; when one genome's homology ends within the first step, with free
// unrelated text beyond, the others stop where it stops (a breakpoint in that genome).
struct LongFlankCase {
  const char* name;
  bool after;
  std::size_t shortGenomes;  // the first this many genomes' homology ends after 100 bases
};

void PrintTo(const LongFlankCase& which, std::ostream* out) { *out << which.name; }

class LongFlanks : public ::testing::TestWithParam<LongFlankCase> {};

TEST_P(LongFlanks, AreTakenInStepByStepWhileEveryGenomeGoesOn) {
  const LongFlankCase& which = GetParam();
  std::mt19937 random(9);
  const std::size_t genomes = 4;
  const std::string core = testing::randomBases(random, 80);
  const std::string homology = testing::randomBases(random, 700);
  BlockColumns block;
  Flanks flanks(genomes);
  std::vector<std::size_t> homologous(genomes);
  for (std::size_t g = 0; g < genomes; ++g) {
    block.rows.push_back(diverged(core, random));
    homologous[g] = g < which.shortGenomes ? 100 : homology.size();
    const std::string related = diverged(homology.substr(0, homologous[g]), random);
    const std::string unrelated = testing::randomBases(random, 900 - homologous[g]);
    // A flank before the block holds its nearest base last.
    flanks[g] = which.after ? related + unrelated
                            : std::string(unrelated.rbegin(), unrelated.rend()) +
                                  std::string(related.rbegin(), related.rend());
  }
  block.unaligned.assign(core.size(), false);
  block.solitary.assign(core.size(), false);
  const BlockColumns before = block;
  const std::vector<std::size_t> counts = extendOneEnd(block, flanks, which.after);
  ASSERT_EQ(counts.size(), genomes);
  for (std::size_t g = 0; g < genomes; ++g) {
    SCOPED_TRACE("genome " + std::to_string(g));
    const std::size_t reach = which.shortGenomes > 0 ? homologous[0] : homologous[g];
    EXPECT_LE(counts[g], reach + 3);
    EXPECT_GE(counts[g] + 12, reach);
    const std::string taken = which.after ? flanks[g].substr(0, counts[g])
                                          : flanks[g].substr(flanks[g].size() - counts[g]);
    const std::string own = withoutGaps(before.rows[g]);
    EXPECT_EQ(withoutGaps(block.rows[g]), which.after ? own + taken : taken + own);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongFlanks,
    ::testing::Values(LongFlankCase{"AfterEveryGenomeGoesOn", true, 0},
                      LongFlankCase{"BeforeEveryGenomeGoesOn", false, 0},
                      LongFlankCase{"AfterOneGenomeStopsEarly", true, 1}),
    [](const ::testing::TestParamInfo<LongFlankCase>& info) {
      return std::string(info.param.name);
    });

}  // namespace
}  // namespace vorlyn
