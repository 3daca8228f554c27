// The tree of the core alignment, vorlyn.tree.nwk, from the core's SNP columns, so that it costs
// those columns only: by IQ-TREE (GTR, the constant sites counted with -fconst), or with
// FastTree's topology and support values (GTR), whose branch lengths IQ-TREE then fits on that
// topology in the same way. FastTree's own lengths count changes per SNP column, every one of
// which varies: it reads the genomes as far more diverged than they are (on the example,
// branches 3.6 times too long after scaling to the core), and given constant columns beside
// them in their share it needs memory and time in proportion to the whole core. So the branch
// lengths are substitutions per core column either way. Every program runs on one thread with a
// fixed seed: the same core always gives the same tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/core_columns.h"

namespace vorlyn {

enum class TreeProgram { none, fasttree, iqtree };

// "none" (or "0"), "fasttree", "iqtree", in any letter case; nothing for another word.
std::optional<TreeProgram> treeProgramNamed(std::string_view word);
const char* treeProgramWord(TreeProgram program);

// FastTree reads every column of its input on its own, so its time and memory grow with the SNP
// columns times the genomes (100 genomes of 5 Mbp, 456,233 SNP columns: more than 6 minutes);
// most of those columns repeat a few patterns, one per branch a substitution fell on. Beyond
// this many SNP columns it is given each distinct column (the bases of every row), in the order
// first found, as many times as its share of this many columns, at least once: the topology it
// finds weighs the patterns as the core does, to within that rounding. Its branch lengths do
// not matter: IQ-TREE fits them again on all the SNP columns.
inline constexpr std::size_t kFastTreeColumns = 20000;

// How many times FastTree is given each SNP column (rows: the SNP columns of every genome, all
// of one length): once each up to most columns; beyond, the first column of each pattern its
// share of most (at least 1) and the others none.
std::vector<std::uint32_t> fastTreeRepeats(const std::vector<std::string>& rows,
                                           std::size_t most = kFastTreeColumns);

// What a message names when a program the tree needs is not on the PATH ("FastTree (Debian's
// package fasttree) is"); empty when all are there (and for none).
std::string missingTreeProgram(TreeProgram program);

// The tree a run made, for the report page: its Newick text as written, or, where none was
// made, why (as its warning says it; empty for the program none).
struct TreeOutcome {
  std::string newick;
  std::string missing;
};

// Writes the tree of the core to path. snpsPath: vorlyn.snps.fa when the run wrote it, else
// empty (the SNP columns are then written to the scratch folder). The program's own files go
// to scratch, a folder of the output set that is removed afterwards. Where no tree can be made
// (fewer than three genomes, no SNP column, a program failed) the run says so on standard error
// and writes none; the failed programs' messages are kept as vorlyn.tree.log beside it.
TreeOutcome writeTree(const CoreColumns& core, const std::vector<ColumnBases>& bases,
                      TreeProgram program, const std::string& snpsPath, const std::string& scratch,
                      const std::string& path);

}  // namespace vorlyn
