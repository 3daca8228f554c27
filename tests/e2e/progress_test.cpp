// Progress on a terminal: the steps of the search, the exports and Gubbins show a line on
// standard error that is rewritten as they go, and nothing of it reaches a standard error that is
// a file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/genome_set.h"
#include "support/run_binary.h"

namespace vorlyn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::TempDir;

TEST(Progress, ExportsShowTheirsOnATerminalOnly) {
  if (std::system("command -v script > /dev/null") != 0) GTEST_SKIP() << "no script(1)";
  TempDir directory;
  const testing::GenomeSet set = testing::makeGenomeSet(20270105, 20000);
  for (std::size_t g = 0; g < 4; ++g) {
    directory.write(set.names[g] + ".fa", testing::fastaText(set.names[g], set.sequences[g]));
  }
  // A Gubbins that writes its three files at once stands in for the real one, whose RAxML would
  // only make the test slower.
  fs::create_directory(directory.path() / "bin");
  const std::string gubbins = directory.write(
      "bin/run_gubbins", "#!/bin/sh\nfor name in filtered_polymorphic_sites.fasta final_tree.tre "
                         "recombination_predictions.gff; do echo > vorlyn.gubbins.$name; done\n");
  fs::permissions(gubbins, fs::perms::owner_all);
  const std::string arguments = "-r A.fa B.fa C.fa D.fa --recombination gubbins --threads 2 -o ";
  const std::string path = "PATH=\"" + directory.file("bin") + ":$PATH\"";
  // script(1) gives the run a terminal; what the run writes there lands in its log file.
  const std::string command = "cd '" + directory.path().string() + "' && " + path +
                              " script -qec \"'" + std::string(VORLYN_BINARY) + "' " + arguments +
                              "shown > /dev/null\" terminal.txt > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string terminal = readFile(directory.file("terminal.txt"));
  for (const char* line : {"Step 3: regions searched: ", "Exports: clusters in whole blocks: ",
                           "Exports: files written: 8/8",
                           "Gubbins: run on vorlyn.recombination.fa: 1/1"}) {
    EXPECT_NE(terminal.find(line), std::string::npos) << line << "\n" << terminal;
  }
  const testing::RunResult piped =
      testing::runVorlynBinary(directory.path().string(), arguments + "piped", {}, path);
  ASSERT_EQ(piped.status, 0) << piped.err;
  // Nothing but, inside a cpuset of one CPU, the warning that Gubbins' RAxML wants two.
  std::string said = testing::withoutFittedDefaults(piped.err);
  const std::string slowGubbins = "WARNING: --recombination gubbins: Gubbins builds its trees";
  if (said.starts_with(slowGubbins)) said.erase(0, said.find('\n') + 1);
  EXPECT_EQ(said, "");
  for (const char* name : {"vorlyn.xmfa", "vorlyn.core.fa", "vorlyn.vcf", "vorlyn.snps.fa",
                           "vorlyn.distances.tsv"}) {
    EXPECT_EQ(readFile(directory.file(std::string("shown/") + name)),
              readFile(directory.file(std::string("piped/") + name)))
        << name;
  }
}

}  // namespace
}  // namespace vorlyn
