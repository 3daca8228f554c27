// The tree of the core alignment, vorlyn.tree.nwk: built by FastTree (GTR) or IQ-TREE (GTR, the
// constant sites given with -fconst) from the core's SNP columns, so that it costs those columns
// only, on one thread with a fixed seed, so that the same core always gives the same tree. Its
// branch lengths are substitutions per core column: IQ-TREE's are, as it counts the constant
// sites; FastTree's, per SNP column, are scaled by the SNP columns' share of the core.
#pragma once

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

// The program's path on the PATH; empty when it is missing (or for none).
std::string treeProgramPath(TreeProgram program);
// "FastTree (Debian's package fasttree)": what a message names when the program is missing.
std::string treeProgramPackage(TreeProgram program);

// Writes the tree of the core to path. snpsPath: vorlyn.snps.fa when the run wrote it, else
// empty (the SNP columns are then written to the scratch folder). The program's own files go
// to scratch, a folder of the output set that is removed afterwards. Where no tree can be made
// (fewer than three genomes, no SNP column, the program failed) the run says so on standard
// error and writes none; a failed program's messages are kept as vorlyn.tree.log beside it.
void writeTree(const CoreColumns& core, const std::vector<ColumnBases>& bases,
               TreeProgram program, const std::string& snpsPath, const std::string& scratch,
               const std::string& path);

// Multiplies every branch length of a Newick text (the number after each ':') by factor.
std::string scaledNewick(const std::string& newick, double factor);

}  // namespace vorlyn
