#include "export/tree.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/console.h"
#include "base/output_file.h"
#include "base/programs.h"
#include "export/formats.h"

namespace vorlyn {
namespace {

namespace fs = std::filesystem;

std::string lowerCase(std::string_view word) {
  std::string lower(word);
  for (char& letter : lower) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  return lower;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// FastTree has no count of constant sites: on the SNP columns alone every column varies, and it
// reads the genomes as far more diverged than they are (on the example, branches 3.6 times as
// long as IQ-TREE gives with -fconst, after scaling to the core). It is given constant columns
// beside them, at most this many per SNP column, in the core's shares of A, C, G and T: at 50
// its lengths are within half a percent of those with every constant column of the core.
constexpr std::uint64_t kConstantColumnsPerSnp = 50;

// The SNP columns and the constant columns FastTree is given, as FASTA at path; returns the
// columns written.
std::uint64_t writeFastTreeInput(const CoreColumns& core, const std::vector<ColumnBases>& bases,
                                 const std::array<std::uint64_t, 4>& constant,
                                 const std::string& path) {
  const std::uint64_t constantTotal = constant[0] + constant[1] + constant[2] + constant[3];
  std::uint64_t snps = 0;
  for (const ColumnBases column : bases) snps += snpColumn(column) ? 1 : 0;
  const std::uint64_t padding = std::min(constantTotal, kConstantColumnsPerSnp * snps);
  std::string constantColumns;
  for (std::size_t base = 0; base < 4 && constantTotal > 0; ++base) {
    // The shares rounded down, the last base taking what is left.
    const std::uint64_t count = base == 3 ? padding - constantColumns.size()
                                          : constant[base] * padding / constantTotal;
    constantColumns.append(count, "ACGT"[base]);
  }
  writeSnpAlignment(core, bases, path, constantColumns);
  return snps + constantColumns.size();
}

const char* programName(TreeProgram program) {
  return program == TreeProgram::fasttree ? "FastTree" : "iqtree2";
}

// The arguments of one run of the program on the SNP columns at snps; the tree then stands in
// its standard output (FastTree) or in a file of the scratch folder (IQ-TREE).
std::vector<std::string> treeCommand(TreeProgram program, const std::string& executable,
                                     const std::string& snps, const std::string& scratch,
                                     const std::array<std::uint64_t, 4>& constant) {
  if (program == TreeProgram::fasttree) return {executable, "-nt", "-gtr", "-quiet", snps};
  const std::string counts = std::to_string(constant[0]) + "," + std::to_string(constant[1]) +
                             "," + std::to_string(constant[2]) + "," + std::to_string(constant[3]);
  return {executable, "-s",    snps, "-fconst", counts,   "-m",     "GTR",  "-nt",
          "1",        "-seed", "1",  "-pre",    scratch + "/tree", "-quiet", "-redo"};
}

}  // namespace

std::optional<TreeProgram> treeProgramNamed(std::string_view word) {
  const std::string lower = lowerCase(word);
  if (lower == "none" || lower == "0") return TreeProgram::none;
  if (lower == "fasttree") return TreeProgram::fasttree;
  if (lower == "iqtree") return TreeProgram::iqtree;
  return std::nullopt;
}

const char* treeProgramWord(TreeProgram program) {
  switch (program) {
    case TreeProgram::fasttree:
      return "fasttree";
    case TreeProgram::iqtree:
      return "iqtree";
    case TreeProgram::none:
      break;
  }
  return "none";
}

std::string treeProgramPath(TreeProgram program) {
  if (program == TreeProgram::none) return {};
  return programOnPath(programName(program));
}

std::string treeProgramPackage(TreeProgram program) {
  return program == TreeProgram::fasttree ? "FastTree (Debian's package fasttree)"
                                          : "IQ-TREE's iqtree2 (Debian's package iqtree)";
}

std::string scaledNewick(const std::string& newick, double factor) {
  std::string scaled;
  std::size_t at = 0;
  while (at < newick.size()) {
    const char letter = newick[at++];
    scaled += letter;
    if (letter != ':') continue;
    std::size_t end = at;
    while (end < newick.size() && std::string_view("0123456789.eE+-").find(newick[end]) !=
                                      std::string_view::npos) {
      ++end;
    }
    char* parsed = nullptr;
    const std::string number = newick.substr(at, end - at);
    const double length = std::strtod(number.c_str(), &parsed);
    if (parsed == number.c_str()) continue;  // no number after the colon: left as it is
    char text[40];
    std::snprintf(text, sizeof text, "%.8g", length * factor);
    scaled += text;
    at = end;
  }
  return scaled;
}

void writeTree(const CoreColumns& core, const std::vector<ColumnBases>& bases,
               TreeProgram program, const std::string& snpsPath, const std::string& scratch,
               const std::string& path) {
  if (program == TreeProgram::none) return;
  std::size_t snpColumns = 0;
  for (const ColumnBases column : bases) snpColumns += snpColumn(column) ? 1 : 0;
  const std::array<std::uint64_t, 4> constant = constantSites(bases);
  const std::uint64_t sites = snpColumns + constant[0] + constant[1] + constant[2] + constant[3];
  if (core.rowCount() < 3 || snpColumns == 0) {
    printWarning(std::string("WARNING: no tree (vorlyn.tree.nwk): ") +
                 (core.rowCount() < 3 ? "a tree needs three genomes or more"
                                      : "the core alignment holds no SNP column"));
    return;
  }
  std::error_code ignored;
  fs::create_directories(scratch);
  std::string snps = snpsPath;
  std::uint64_t columns = snpColumns;
  if (program == TreeProgram::fasttree) {
    snps = scratch + "/columns.fa";
    columns = writeFastTreeInput(core, bases, constant, snps);
  } else if (snps.empty()) {
    snps = scratch + "/snps.fa";
    writeSnpAlignment(core, bases, snps);
  }
  const std::string executable = treeProgramPath(program);
  const std::string output = scratch + "/tree.out";
  const std::string messages = scratch + "/tree.err";
  const int status =
      runProgram(treeCommand(program, executable, fs::absolute(snps).string(),
                             fs::absolute(scratch).string(), constant),
                 scratch, fs::absolute(output).string(), fs::absolute(messages).string());
  std::string tree = fileText(program == TreeProgram::fasttree ? output : scratch + "/tree.treefile");
  if (status != 0 || tree.find(';') == std::string::npos) {
    const std::string log = (fs::path(path).parent_path() / "vorlyn.tree.log").string();
    fs::copy_file(messages, log, fs::copy_options::overwrite_existing, ignored);
    printWarning(std::string("WARNING: no tree (vorlyn.tree.nwk): ") + programName(program) +
                 (status < 0 ? " could not be started"
                             : " ended with status " + std::to_string(status)) +
                 "; its messages are in vorlyn.tree.log");
    fs::remove_all(scratch, ignored);
    return;
  }
  // FastTree's lengths count changes per column it was given; per core column (the SNP columns
  // and the constant ones, as IQ-TREE counts them with -fconst) they are that much shorter.
  if (program == TreeProgram::fasttree) {
    tree = scaledNewick(tree, static_cast<double>(columns) / static_cast<double>(sites));
  }
  OutputFile out(path);
  out << tree;
  out.close();
  fs::remove_all(scratch, ignored);
}

}  // namespace vorlyn
