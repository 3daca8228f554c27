// The files made of the core alignment's columns over hand-made alignments: the SNP columns
// (two bases or more of A, C, G, T and nothing else, in either case, written upper-case), the
// constant columns by base and the pairwise SNP distances (both genomes with a base, the two
// different), byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/alignment.h"
#include "export/core_columns.h"
#include "export/formats.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;
using testing::readFile;

// A block of the core at the given reference interval, every row on the same strand.
struct CoreBlockRows {
  std::int64_t start = 0;
  bool forward = true;
  std::vector<std::string> rows;
};

AlignmentBlock coreBlock(const CoreBlockRows& given) {
  AlignmentBlock block;
  const auto end = given.start + static_cast<std::int64_t>(given.rows.front().size());
  for (const std::string& text : given.rows) {
    block.rows.push_back({true, 0, given.start, end, given.forward, text});
  }
  block.core = true;
  return block;
}

struct Files {
  std::string snps;
  std::string constantSites;
  std::string distances;
};

Files written(const std::vector<CoreBlockRows>& blocks) {
  const std::size_t genomes = blocks.front().rows.size();
  const Framework framework =
      frameworkOf(std::vector<std::string>(genomes, std::string(200, 'A')));
  Alignment alignment;
  for (const CoreBlockRows& given : blocks) alignment.blocks.push_back(coreBlock(given));
  testing::TempDir directory;
  const CoreColumns core(framework, alignment);
  const std::vector<ColumnBases> bases = columnBases(core);
  writeSnpAlignment(core, bases, directory.file("snps.fa"));
  writeConstantSites(bases, directory.file("constant-sites.txt"));
  writeSnpDistances(core, bases, directory.file("distances.tsv"));
  return {readFile(directory.file("snps.fa")),
          readFile(directory.file("constant-sites.txt")),
          readFile(directory.file("distances.tsv"))};
}

std::string records(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t g = 0; g < rows.size(); ++g) {
    text += ">genome" + std::to_string(g + 1) + "\n" + rows[g];
  }
  return text;
}

TEST(SnpColumns, SnpColumnsConstantSitesAndDistancesOfHandMadeCores) {
  struct Case {
    const char* name;
    std::vector<CoreBlockRows> blocks;
    std::string snps;  // the records' text after each name line
    const char* constantSites;
    const char* distances;
  };
  const std::string eighty(80, 'A');
  const std::vector<Case> cases = {
      {"lower case, N and a column of two bases with N",
       // Columns: A, a SNP of C and a, G, a SNP T/A, a SNP A/T, c and C alike, G, T, N with
       // two bases (no SNP column, no constant one; genomes 2 and 3 differ there), A.
       {{0, true, {"ACGTAcGTNA", "ACGAAcGTAA", "AaGTTCGTCA"}}},
       records({"CTA\n", "CAA\n", "ATT\n"}),
       "2,1,2,1\n",
       "genome\tgenome1\tgenome2\tgenome3\n"
       "genome1\t0\t1\t2\n"
       "genome2\t1\t0\t4\n"
       "genome3\t2\t4\t0\n"},
      {"a column of another letter in one genome counts for no pair",
       {{0, true, {"ACGT", "ACRT"}}},
       ">genome1\n>genome2\n",
       "1,1,0,1\n",
       "genome\tgenome1\tgenome2\n"
       "genome1\t0\t0\n"
       "genome2\t0\t0\n"},
      {"SNP columns in lines of 80, as the core alignment's",
       {{0, true, {eighty + "AAAAA", std::string(85, 'c')}}},
       records({eighty + "\nAAAAA\n", std::string(80, 'C') + "\nCCCCC\n"}),
       "0,0,0,0\n",
       "genome\tgenome1\tgenome2\n"
       "genome1\t0\t85\n"
       "genome2\t85\t0\n"},
      {"no SNP: each record its name line alone",
       {{0, true, {"ACGTTT", "acgttt", "ACGTTT"}}},
       ">genome1\n>genome2\n>genome3\n",
       "1,1,1,3\n",
       "genome\tgenome1\tgenome2\tgenome3\n"
       "genome1\t0\t0\t0\n"
       "genome2\t0\t0\t0\n"
       "genome3\t0\t0\t0\n"},
      {"a block on the reverse strand first: its columns turned and complemented",
       // The core is CGTT AAAA / CATT AATA.
       {{20, true, {"AAAA", "AATA"}}, {8, false, {"AACG", "AATG"}}},
       records({"GA\n", "AT\n"}),
       "3,1,0,2\n",
       "genome\tgenome1\tgenome2\n"
       "genome1\t0\t2\n"
       "genome2\t2\t0\n"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const Files files = written(one.blocks);
    EXPECT_EQ(files.snps, one.snps);
    EXPECT_EQ(files.constantSites, one.constantSites);
    EXPECT_EQ(files.distances, one.distances);
  }
}

}  // namespace
}  // namespace vorlyn
