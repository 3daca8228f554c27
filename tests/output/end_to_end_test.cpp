// Runs of the real program in MUM-file mode, where Steps 5 to 7 do all the work.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <sys/wait.h>

#include "support/framework_builder.h"

namespace vorlyn {
namespace {

struct RunResult {
  int status;
  std::string console;
};

RunResult runProgram(const testing::ScratchWorkingDir& dir) {
  const std::string command =
      std::string(VORLYN_BINARY) + " settings.ini > console.txt 2> errors.txt";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1,
          testing::readWholeFile(dir.scratch().path() / "console.txt")};
}

struct MumFileRun {
  std::string reference;
  std::string query;
  std::string mums;  // a MUM file of the layout the program writes

  MumFileRun() {
    std::mt19937 random(5);
    reference = testing::randomBases(random, 300);
    query = testing::randomBases(random, 250);
    mums = "300\n300,250,\n";
    // Two collinear runs; the short lone match between them is dropped by c = 10. The query
    // holds the reference's text at every match.
    const std::vector<std::array<std::int64_t, 3>> matches = {
        {10, 5, 12}, {25, 20, 15}, {60, 150, 4}, {100, 60, 20}, {125, 84, 30}};
    for (const auto& [referenceStart, queryStart, length] : matches) {
      query.replace(static_cast<std::size_t>(queryStart), static_cast<std::size_t>(length),
                    reference, static_cast<std::size_t>(referenceStart),
                    static_cast<std::size_t>(length));
    }
    for (const auto& [referenceStart, queryStart, length] : matches) {
      mums += std::to_string(referenceStart) + "  " + std::to_string(queryStart) + "  " +
              std::to_string(length) + "\n" +
              reference.substr(static_cast<std::size_t>(referenceStart),
                               static_cast<std::size_t>(length)) +
              "\n" +
              query.substr(static_cast<std::size_t>(queryStart), static_cast<std::size_t>(length)) +
              "\n";
    }
  }

  // Runs the program on the genomes with the given MUM file.
  RunResult run(const testing::ScratchWorkingDir& dir, const std::string& mumFile) const {
    dir.scratch().write("ref.fa", ">reference genome\n" + reference + "\n");
    dir.scratch().write("query.fa", ">query genome\n" + query + "\n");
    dir.scratch().write("input.mums", mumFile);
    dir.scratch().write("settings.ini",
                        "[ClusterParams]\nc=10\nd=5\nq=12\n[MumParams]\nmumfile=input.mums\n"
                        "[Reference]\nfile=ref.fa\n[Query]\nfile1=query.fa\nreverse1=0\n");
    return runProgram(dir);
  }
};

TEST(EndToEnd, MumFileRunWritesEveryFile) {
  testing::ScratchWorkingDir dir(false);
  const MumFileRun run;
  const RunResult result = run.run(dir, run.mums);
  ASSERT_EQ(result.status, 0) << result.console;
  EXPECT_NE(result.console.find("VORLYN:: \".\\output\" directory does not exist, creating...\n"),
            std::string::npos);
  EXPECT_NE(result.console.find("Step 7: Writing output files...\n"), std::string::npos);

  // The lone short match is gone; the rest come back as they were read.
  std::string kept = run.mums;
  const std::size_t lone = kept.find("60  150  4\n");
  ASSERT_NE(lone, std::string::npos);
  kept.erase(lone, std::string("60  150  4\n").size() + 2 * 5);
  EXPECT_EQ(dir.output("vorlyn.mums"), kept);
  EXPECT_EQ(dir.output("vorlyn.anchors"), run.mums);

  const std::string framework = dir.output("vorlyn.vorlyn");
  // First the region between the clusters 10..39 / 5..34 and 100..154 / 60..113.
  EXPECT_EQ(framework.rfind("300\n300,250,\nCLUSTER \n40 35 60 25 \n", 0), 0u) << framework;
  EXPECT_NE(framework.find("CLUSTER \n10 5 30 30 \n"), std::string::npos);
  EXPECT_NE(framework.find("CLUSTER \n100 60 55 54 \n"), std::string::npos);
  const std::string log = dir.output("vorlyn.log");
  EXPECT_EQ(log.rfind("Number of sequences analyzed:         2\n\nSequence 1 : ref.fa\n", 0), 0u);
  EXPECT_NE(log.find("Number of MUMs filtered:   1 \nNumber of Clusters filtered:   1 \n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Number of clusters created:   2 \n"), std::string::npos) << log;
  EXPECT_EQ(dir.output("vorlyn.unalign").rfind(">1:0-9 + reference genome\n", 0), 0u);
}

// A MUM file of header lines alone is what a run that kept no MUM writes: nothing to restart
// from, and a run from it would end with no cluster as if all were well.
TEST(EndToEnd, MumFileWithoutMumsIsRefused) {
  testing::ScratchWorkingDir dir;
  const RunResult result = MumFileRun().run(dir, "300\n300,250,\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.console, "ERROR: input.mums line 3: no match follows the two header lines\n");
}

TEST(EndToEnd, BrokenMumFileEndsTheRunWithOneLine) {
  testing::ScratchWorkingDir dir;
  const MumFileRun run;
  // The first group as the program writes it, then a broken coordinate line.
  const std::string firstGroup = run.mums.substr(0, run.mums.find("25  20  15\n"));
  const RunResult result = run.run(dir, firstGroup + "10  x  3\nA\nA\n");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.console, "ERROR: input.mums line 6: a start is not an integer\n");
}

}  // namespace
}  // namespace vorlyn
