// The tree of the core alignment: IQ-TREE, and FastTree with IQ-TREE's lengths, run on its SNP
// columns find the generator's tree with its branch lengths in substitutions per core column,
// the same tree for any thread count; a tree program that is not installed is said before any
// work.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "export/tree.h"
#include "support/genome_set.h"
#include "support/run_binary.h"

namespace vorlyn {
namespace {

using testing::readFile;
using testing::runVorlynBinary;
using testing::TempDir;

TEST(TreeProgram, Words) {
  struct Word {
    const char* word;
    std::optional<TreeProgram> program;
  };
  for (const Word& one : std::vector<Word>{{"fasttree", TreeProgram::fasttree},
                                           {"FastTree", TreeProgram::fasttree},
                                           {"iqtree", TreeProgram::iqtree},
                                           {"none", TreeProgram::none},
                                           {"0", TreeProgram::none},
                                           {"iqtree2", std::nullopt},
                                           {"", std::nullopt}}) {
    EXPECT_EQ(treeProgramNamed(one.word), one.program) << one.word;
  }
}

// FastTree's columns against a count of every pattern in a map, on random rows of a few
// patterns in skewed shares: up to the bound every column once; beyond it each pattern's first
// column its share, at least once, the rest none.
TEST(TreeProgram, FastTreeIsGivenEachPatternItsShare) {
  std::mt19937 random(20270104);
  for (int trial = 0; trial < 20; ++trial) {
    const std::size_t genomes = 3 + random() % 6;
    const std::size_t columns = 500 + random() % 3000;  // always more than most
    const std::size_t most = 50 + random() % 400;
    std::vector<std::string> patterns(1 + random() % 40);
    for (std::string& pattern : patterns) {
      for (std::size_t g = 0; g < genomes; ++g) pattern += "ACGT"[random() % 4];
    }
    std::vector<std::string> rows(genomes);
    for (std::size_t k = 0; k < columns; ++k) {
      // Pattern p drawn with weight 1 / (p + 1).
      std::size_t p = 0;
      while (p + 1 < patterns.size() && random() % (p + 2) != 0) ++p;
      for (std::size_t g = 0; g < genomes; ++g) rows[g] += patterns[p][g];
    }
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::map<std::string, std::pair<std::size_t, std::size_t>> seen;  // first column, count
    for (std::size_t k = 0; k < columns; ++k) {
      std::string column;
      for (const std::string& row : rows) column += row[k];
      auto [at, fresh] = seen.try_emplace(column, k, 0);
      ++at->second.second;
    }
    const std::vector<std::uint32_t> repeats = fastTreeRepeats(rows, most);
    ASSERT_EQ(repeats.size(), columns);
    std::vector<std::uint32_t> expected(columns, 0);
    for (const auto& [column, place] : seen) {
      const double share = static_cast<double>(place.second) * static_cast<double>(most) /
                           static_cast<double>(columns);
      expected[place.first] = static_cast<std::uint32_t>(std::max<long long>(1, std::llround(share)));
    }
    EXPECT_EQ(repeats, expected);
    EXPECT_EQ(fastTreeRepeats(rows, columns), std::vector<std::uint32_t>(columns, 1));
  }
}

// The sum of a Newick tree's branch lengths.
double treeLength(const std::string& newick) {
  double length = 0;
  const std::regex number(":([0-9.eE+-]+)");
  for (auto at = std::sregex_iterator(newick.begin(), newick.end(), number);
       at != std::sregex_iterator(); ++at) {
    length += std::stod((*at)[1].str());
  }
  return length;
}

class TreeRun : public ::testing::Test {
 protected:
  void SetUp() override {
    set_ = testing::makeGenomeSet(20270104, 24000);
    for (std::size_t g = 0; g < set_.names.size(); ++g) {
      directory_.write(set_.names[g] + ".fa", testing::fastaText(set_.names[g], set_.sequences[g]));
      genomes_ += " " + set_.names[g] + ".fa";
    }
  }
  testing::RunResult run(const std::string& options) const {
    return runVorlynBinary(directory_.path().string(), "-r" + genomes_ + " " + options);
  }
  std::string tree(const std::string& output) const {
    return readFile(directory_.file(output + "/vorlyn.tree.nwk"));
  }

  TempDir directory_;
  testing::GenomeSet set_;
  std::string genomes_;
};

TEST_F(TreeRun, BothProgramsFindTheGeneratorsTreeAndItsLength) {
  // The generator's branches: 0.004 twice at the root, 0.005 to AB and DE, 0.003 to each leaf.
  const double trueLength = 2 * 0.004 + 2 * 0.005 + 6 * 0.003;
  for (const char* program : {"fasttree", "iqtree"}) {
    SCOPED_TRACE(program);
    const std::string output = std::string("out-") + program;
    const auto result = run("-o " + output + " --tree " + program + " --threads 2");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err.find("WARNING"), std::string::npos) << result.err;
    const std::string newick = tree(output);
    EXPECT_EQ(testing::newickSplits(newick, set_.names), set_.splits) << newick;
    EXPECT_NEAR(treeLength(newick), trueLength, 0.02 * trueLength) << newick;
    // The program's scratch folder is gone.
    EXPECT_FALSE(std::filesystem::exists(directory_.file(output + "/.vorlyn-tree")));
    const auto again = run("-o " + output + "-1 --tree " + program + " --threads 1");
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(tree(output + "-1"), newick);
  }
  // FastTree by default; none leaves the file out.
  ASSERT_EQ(run("-o default").status, 0);
  EXPECT_EQ(tree("default"), tree("out-fasttree"));
  ASSERT_EQ(run("-o none --tree none").status, 0);
  EXPECT_FALSE(std::filesystem::exists(directory_.file("none/vorlyn.tree.nwk")));
}

TEST_F(TreeRun, AMissingProgramIsSaidBeforeAnyWork) {
  // A PATH without the tree programs (the binary and the shell are named by their paths).
  const std::string path = std::getenv("PATH");
  setenv("PATH", "/nonexistent", 1);
  const auto asked = run("-o asked --tree iqtree");
  const auto chosen = run("-o chosen");
  directory_.write("run.ini", "[ClusterParams]\np=30000\nq=10\nd=500\nc=100\ndoalign=3\n"
                              "[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n"
                              "[Export]\ncore=1\ntree=fasttree\n[Reference]\nfile=A.fa\n"
                              "[Query]\nfile1=B.fa\nfile2=C.fa\n");
  const auto ini = runVorlynBinary(directory_.path().string(), "run.ini");
  setenv("PATH", path.c_str(), 1);

  EXPECT_EQ(asked.status, 1);
  EXPECT_EQ(asked.out, "");
  EXPECT_NE(asked.err.find("ERROR: --tree iqtree builds the tree with IQ-TREE, and IQ-TREE's "
                           "iqtree2 (Debian's package iqtree) is not on the PATH: install it, or "
                           "give --tree none"),
            std::string::npos)
      << asked.err;
  EXPECT_FALSE(std::filesystem::exists(directory_.file("asked")));
  EXPECT_EQ(ini.status, 1);
  EXPECT_NE(ini.err.find("ERROR: tree=fasttree in section [Export] builds the tree with FastTree "
                         "and IQ-TREE, and FastTree and IQ-TREE's iqtree2 (Debian's packages "
                         "fasttree and iqtree) are not on the PATH: install them, or set tree=none"),
            std::string::npos)
      << ini.err;
  // Chosen by default, the tree is left out with a warning and the rest is written.
  ASSERT_EQ(chosen.status, 0) << chosen.err;
  EXPECT_NE(chosen.err.find("WARNING: no tree (vorlyn.tree.nwk): FastTree and IQ-TREE's iqtree2 "
                            "(Debian's packages fasttree and iqtree) are not on the PATH"),
            std::string::npos)
      << chosen.err;
  EXPECT_TRUE(std::filesystem::exists(directory_.file("chosen/vorlyn.core.fa")));
  EXPECT_FALSE(std::filesystem::exists(directory_.file("chosen/vorlyn.tree.nwk")));
}

TEST_F(TreeRun, WrongTreeSettingsAreRefused) {
  struct Case {
    std::string arguments;
    std::string error;
  };
  for (const Case& one : std::vector<Case>{
           {"-r A.fa B.fa --tree raxml", "ERROR: --tree takes fasttree, iqtree or none, not \"raxml\""},
           {"-r A.fa B.fa --tree 0", "ERROR: --tree takes fasttree, iqtree or none, not \"0\""},
           {"-r A.fa B.fa --align none --tree iqtree",
            "ERROR: --tree iqtree builds the tree of the core alignment, which --align none does "
            "not make"}}) {
    const auto result = runVorlynBinary(directory_.path().string(), one.arguments);
    EXPECT_EQ(result.status, 1) << one.arguments;
    EXPECT_NE(result.err.find(one.error), std::string::npos) << result.err;
  }
  directory_.write("bad.ini", "[ClusterParams]\np=30000\nq=10\nd=500\nc=100\ndoalign=3\n"
                              "[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n"
                              "[Export]\ntree=yes\n[Reference]\nfile=A.fa\n[Query]\nfile1=B.fa\n");
  const auto bad = runVorlynBinary(directory_.path().string(), "bad.ini");
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("ERROR: Export/tree = \"yes\" names no tree program: write fasttree "
                         "(FastTree), iqtree (IQ-TREE) or none"),
            std::string::npos)
      << bad.err;
}

}  // namespace
}  // namespace vorlyn
