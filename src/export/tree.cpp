/*
 * Makes the tree of a core alignment by running external programs and saves it as Newick text.
 * writeTree drives the work: it checks that a tree is possible, runs FastTree first when that was
 * chosen, then IQ-TREE, and writes the result to its final path. The steps pass data on through
 * files in a scratch folder, so their order matters: FastTree's output is the topology IQ-TREE is
 * told to keep. A failed step skips the next one and ends in a warning and a kept log.
 * fastTreeRepeats thins the columns FastTree reads.
 */
#include "export/tree.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unordered_map>

#include "base/console.h"
#include "base/output_file.h"
#include "base/programs.h"
#include "export/formats.h"

namespace vorlyn {
namespace {

namespace fs = std::filesystem;

// The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
// char may hold.
std::string lowerCase(std::string_view word) {
  std::string lower(word);
  for (char& letter : lower) letter = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  return lower;
}

// A file that cannot be opened gives an empty string, not an error; writeTree counts on this when
// IQ-TREE left no tree file.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// IQ-TREE on the SNP columns with the constant sites counted (-fconst), GTR, one thread and a
// fixed seed; with a topology given, it keeps it and fits its branch lengths only. The tree goes
// to prefix.treefile.
std::vector<std::string> iqtreeCommand(const std::string& snps, const std::string& prefix,
                                       const std::array<std::uint64_t, 4>& constant,
                                       const std::string& topology = {}) {
  const std::string counts = std::to_string(constant[0]) + "," + std::to_string(constant[1]) +
                             "," + std::to_string(constant[2]) + "," + std::to_string(constant[3]);
  // -redo lets IQ-TREE overwrite what an earlier run left under the same prefix, where it would
  // otherwise stop.
  std::vector<std::string> command = {programOnPath("iqtree2"), "-s",    snps, "-fconst",
                                      counts,                   "-m",    "GTR", "-nt",
                                      "1",                      "-seed", "1",   "-pre",
                                      prefix,                   "-quiet", "-redo"};
  if (!topology.empty()) {
    command.push_back("-te");
    command.push_back(topology);
  }
  return command;
}

// The SNP columns FastTree is given (fastTreeRepeats), as FASTA at path.
void writeFastTreeColumns(const CoreColumns& core, const std::vector<ColumnBases>& bases,
                          const std::string& path) {
  std::vector<std::string> rows(core.rowCount());
  for (std::size_t g = 0; g < rows.size(); ++g) {
    const std::string text = core.row(g);
    for (std::size_t k = 0; k < text.size(); ++k) {
      // The letters are spelled anew from the capitals of "ACGT", because fastTreeRepeats compares
      // bytes and would take a difference of case for another pattern.
      if (snpColumn(bases[k])) rows[g] += "ACGT"[caseFreeBaseCode(text[k])];
    }
  }
  const std::vector<std::uint32_t> repeats = fastTreeRepeats(rows);
  OutputFile out(path);
  std::string given;
  for (std::size_t g = 0; g < rows.size(); ++g) {
    given.clear();
    // A repeat of 0 appends nothing. The same counts apply to each genome, so the rows stay
    // aligned: repeats 3, 0, 1 turn the row "ACG" into "AAAG".
    for (std::size_t k = 0; k < repeats.size(); ++k) given.append(repeats[k], rows[g][k]);
    writeFastaRow(out, core.names().at(g), given);
  }
  out.close();
}

// Runs one program of the tree in the scratch folder, its messages to messages (appended to
// what came before); returns its status.
int runInScratch(const std::vector<std::string>& command, const std::string& scratch,
                 const std::string& output, const std::string& messages) {
  const std::string these = messages + ".part";
  const int status = runProgram(command, scratch, output, these);
  // The stream is a temporary that closes at the end of this statement, so the messages are on
  // disk before writeTree copies them to the log.
  std::ofstream(messages, std::ios::app) << fileText(these);
  return status;
}

}  // namespace

// Groups equal columns by a hash of their bases, counts each group at its first column, then
// scales the counts down. All rows must be as long as the first, whose length sets the number of
// columns; no rows give an empty result.
std::vector<std::uint32_t> fastTreeRepeats(const std::vector<std::string>& rows,
                                           std::size_t most) {
  const std::size_t columns = rows.empty() ? 0 : rows.front().size();
  std::vector<std::uint32_t> repeats(columns, 1);
  if (columns <= most) return repeats;
  std::vector<std::uint64_t> hash(columns, 1469598103934665603ULL);
  // The hashes of all columns grow together, row by row, so each row is read straight through in
  // memory. Unsigned overflow wraps by definition, so the values are the same on every run.
  for (const std::string& row : rows) {
    for (std::size_t k = 0; k < columns; ++k) {
      hash[k] = (hash[k] ^ static_cast<unsigned char>(row[k])) * 1099511628211ULL;
    }
  }
  // Equal hashes only make two columns candidates; this comparison decides, so a collision cannot
  // merge different patterns.
  const auto sameColumn = [&](std::size_t one, std::size_t other) {
    for (const std::string& row : rows) {
      if (row[one] != row[other]) return false;
    }
    return true;
  };
  std::unordered_map<std::uint64_t, std::vector<std::size_t>> byHash;  // first columns of patterns
  std::vector<std::size_t> firstOf(columns);
  std::vector<std::uint64_t> count(columns, 0);
  for (std::size_t k = 0; k < columns; ++k) {
    // The list nearly always has one entry; it has more when different patterns share a hash.
    std::vector<std::size_t>& firsts = byHash[hash[k]];
    std::size_t first = k;
    for (const std::size_t candidate : firsts) {
      if (sameColumn(candidate, k)) {
        first = candidate;
        break;
      }
    }
    // Columns are visited in ascending order, so the column that stands for a pattern is its
    // leftmost one, and its count collects all later copies.
    if (first == k) firsts.push_back(k);
    firstOf[k] = first;
    ++count[first];
  }
  const double share = static_cast<double>(most) / static_cast<double>(columns);
  for (std::size_t k = 0; k < columns; ++k) {
    // With 50000 columns and most at 20000 the share is 0.4: a pattern of 10 columns is given 4
    // times, and one of a single column rounds to 0 but is raised to 1. Because of that minimum,
    // many rare patterns can bring the total above most.
    repeats[k] = firstOf[k] != k ? 0
                                 : static_cast<std::uint32_t>(std::max<long long>(
                                       1, std::llround(static_cast<double>(count[k]) * share)));
  }
  return repeats;
}

// TreeProgram::none is a valid answer, so a caller must test the optional itself to notice an
// unknown word.
std::optional<TreeProgram> treeProgramNamed(std::string_view word) {
  const std::string lower = lowerCase(word);
  if (lower == "none" || lower == "0") return TreeProgram::none;
  if (lower == "fasttree") return TreeProgram::fasttree;
  if (lower == "iqtree") return TreeProgram::iqtree;
  return std::nullopt;
}

// Gives the words treeProgramNamed reads back to the same value.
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

std::string missingTreeProgram(TreeProgram program) {
  const bool fastTree = program == TreeProgram::fasttree && programOnPath("FastTree").empty();
  // IQ-TREE is needed for fasttree too, since writeTree has it fit the branch lengths on
  // FastTree's topology.
  const bool iqTree = program != TreeProgram::none && programOnPath("iqtree2").empty();
  if (fastTree && iqTree) {
    return "FastTree and IQ-TREE's iqtree2 (Debian's packages fasttree and iqtree) are";
  }
  if (fastTree) return "FastTree (Debian's package fasttree) is";
  if (iqTree) return "IQ-TREE's iqtree2 (Debian's package iqtree) is";
  return {};
}

TreeOutcome writeTree(const CoreColumns& core, const std::vector<ColumnBases>& bases,
                      TreeProgram program, const std::string& snpsPath,
                      const std::string& scratchFolder, const std::string& path) {
  if (program == TreeProgram::none) return {};
  std::size_t snpColumns = 0;
  for (const ColumnBases column : bases) snpColumns += snpColumn(column) ? 1 : 0;
  // Unrooted trees of fewer than three genomes have no branching to find, and without a SNP column
  // there is nothing to tell the genomes apart.
  if (core.rowCount() < 3 || snpColumns == 0) {
    const std::string missing = core.rowCount() < 3 ? "a tree needs three genomes or more"
                                                    : "the core alignment holds no SNP column";
    printWarning("WARNING: no tree (vorlyn.tree.nwk): " + missing);
    return {"", missing};
  }
  // Takes the errors of the log copy and of the removals below, so that a failure there neither
  // throws nor changes the outcome.
  std::error_code ignored;
  fs::create_directories(scratchFolder);
  // The programs run inside the scratch folder, where a relative path would point somewhere else;
  // hence the absolute paths here and for the SNP file.
  const std::string scratch = fs::absolute(scratchFolder).string();
  std::string snps = snpsPath.empty() ? scratch + "/snps.fa" : fs::absolute(snpsPath).string();
  if (snpsPath.empty()) writeSnpAlignment(core, bases, snps);
  const std::array<std::uint64_t, 4> constant = constantSites(bases);
  const std::string messages = scratch + "/messages";
  // Names the program that failed; while it is empty the next step may run. status keeps the
  // result of the last program started, for the message.
  std::string failed;
  int status = 0;
  if (program == TreeProgram::fasttree) {
    // FastTree's topology and support values; its lengths, per SNP column (every column
    // varies), IQ-TREE fits again per core column on that topology.
    writeFastTreeColumns(core, bases, scratch + "/fasttree.fa");
    // FastTree prints its tree to standard output, which is caught in fasttree.nwk for IQ-TREE to
    // read.
    status = runInScratch({programOnPath("FastTree"), "-nt", "-gtr", "-quiet",
                           scratch + "/fasttree.fa"},
                          scratch, scratch + "/fasttree.nwk", messages);
    if (status != 0) failed = "FastTree";
  }
  if (failed.empty()) {
    status = runInScratch(
        iqtreeCommand(snps, scratch + "/tree", constant,
                      program == TreeProgram::fasttree ? scratch + "/fasttree.nwk" : ""),
        scratch, scratch + "/iqtree.out", messages);
    if (status != 0) failed = "IQ-TREE";
  }
  const std::string tree = fileText(scratch + "/tree.treefile");
  // Newick text ends with a semicolon, so a missing, empty or cut tree file counts as a failure
  // even when IQ-TREE returned 0.
  if (failed.empty() && tree.find(';') == std::string::npos) failed = "IQ-TREE";
  if (!failed.empty()) {
    const std::string log = (fs::path(path).parent_path() / "vorlyn.tree.log").string();
    // The log has to be copied out before the scratch folder, which holds the messages, is
    // removed.
    fs::copy_file(messages, log, fs::copy_options::overwrite_existing, ignored);
    // A negative status means the program never ran; otherwise the text reads, for example,
    // "IQ-TREE ended with status 2".
    const std::string missing = failed +
                                (status < 0 ? std::string(" could not be started")
                                            : " ended with status " + std::to_string(status)) +
                                "; its messages are in vorlyn.tree.log";
    printWarning("WARNING: no tree (vorlyn.tree.nwk): " + missing);
    fs::remove_all(scratchFolder, ignored);
    return {"", missing};
  }
  OutputFile out(path);
  out << tree;
  out.close();
  fs::remove_all(scratchFolder, ignored);
  return {tree, ""};
}

}  // namespace vorlyn
