// Whole runs of the vorlyn binary on the bundled Klebsiella regions: the anchor and MUM files a
// run writes read back into the same anchors and the same framework.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace vorlyn {
namespace {

using testing::readFile;
using testing::runVorlynBinary;
using testing::TempDir;

const std::string kExample = std::string(VORLYN_SOURCE_DIR) + "/examples/klebsiella/";

std::string iniFor(const std::string& genomes, const std::string& mumParams) {
  return "[ClusterParams]\np=300000\nq=10\nd=500\nc=100\n"
         "[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n" +
         mumParams + genomes;
}

// Runs one configuration in its own directory and returns that directory's output folder.
class ExampleRun {
 public:
  ExampleRun(const std::string& genomes, const std::string& mumParams) {
    directory.write("run.ini", iniFor(genomes, mumParams));
    result = runVorlynBinary(directory.path().string(), "run.ini");
  }
  std::string output(const std::string& name) const {
    return readFile((directory.path() / "output" / name).string());
  }
  TempDir directory;
  testing::RunResult result;
};

// Three strains in the reference's orientation: every MUM between them lies on the forward
// strand.
const std::string kForwardGenomes = "[Reference]\nfile=" + kExample + "HS11286.fa\n" +
                                    "[Query]\nfile1=" + kExample + "NTUH-K2044.fa\nreverse1=0\n" +
                                    "file2=" + kExample + "MGH78578.fa\nreverse2=0\n";

TEST(RoundTrip, AnchorFileReadsBackIntoTheSameAnchors) {
  const ExampleRun searched(kForwardGenomes, "anchorsonly=1\n");
  ASSERT_EQ(searched.result.status, 0) << searched.result.out << searched.result.err;
  const std::string anchors = searched.output("vorlyn.anchors");
  ASSERT_GT(anchors.size(), 100u);

  TempDir files;
  const std::string path = files.write("first.anchors", anchors);
  const ExampleRun reread(kForwardGenomes, "anchorsonly=1\nanchorfile=" + path + "\n");
  ASSERT_EQ(reread.result.status, 0) << reread.result.out << reread.result.err;
  EXPECT_NE(reread.result.out.find("*Status: MUM anchor file found " + path + "\n"),
            std::string::npos);
  EXPECT_EQ(reread.output("vorlyn.anchors"), anchors);
  EXPECT_EQ(reread.output("vorlyn.mums"), searched.output("vorlyn.mums"));
}

TEST(RoundTrip, AnchorFileGivesTheSameRecursiveSearch) {
  const ExampleRun searched(kForwardGenomes, "");
  ASSERT_EQ(searched.result.status, 0) << searched.result.out << searched.result.err;
  TempDir files;
  const std::string path = files.write("first.anchors", searched.output("vorlyn.anchors"));
  const ExampleRun reread(kForwardGenomes, "anchorfile=" + path + "\n");
  ASSERT_EQ(reread.result.status, 0) << reread.result.out << reread.result.err;
  EXPECT_EQ(reread.output("vorlyn.vorlyn"), searched.output("vorlyn.vorlyn"));
  EXPECT_EQ(reread.output("vorlyn.mums"), searched.output("vorlyn.mums"));
}

TEST(RoundTrip, MumFileGivesTheSameFramework) {
  const ExampleRun searched(kForwardGenomes, "");
  ASSERT_EQ(searched.result.status, 0) << searched.result.out << searched.result.err;
  const std::string framework = searched.output("vorlyn.vorlyn");
  ASSERT_NE(framework.find("CLUSTER "), std::string::npos);

  TempDir files;
  const std::string path = files.write("first.mums", searched.output("vorlyn.mums"));
  const ExampleRun reread(kForwardGenomes, "mumfile=" + path + "\n");
  ASSERT_EQ(reread.result.status, 0) << reread.result.out << reread.result.err;
  EXPECT_EQ(reread.output("vorlyn.vorlyn"), framework);
  EXPECT_EQ(reread.output("vorlyn.data"), searched.output("vorlyn.data"));
  EXPECT_EQ(reread.output("vorlyn.mums"), searched.output("vorlyn.mums"));
}

// Neither match file writes the strands down; the reader recovers them from the genomes. With
// every combination of reverse flags over the four strains, matches lie on both strands in
// every genome, and a restart from either file of a run gives that run's files byte for byte:
// all of them from the anchor file; from the MUM file all but the anchor file, which then
// holds the MUMs read, and the log, which counts them as anchors.
TEST(RoundTrip, EitherMatchFileGivesTheRunsFilesOnBothStrands) {
  const std::vector<std::string> names = {"HS11286.fa", "NTUH-K2044.fa", "MGH78578.fa",
                                          "Kp1084.fa"};
  for (int flags = 0; flags < 16; ++flags) {
    std::string genomes;
    for (int g = 0; g < 4; ++g) {
      const std::string reversed = (flags >> g & 1) != 0 ? "1" : "0";
      const std::string number = g == 0 ? "" : std::to_string(g);
      if (g <= 1) genomes += g == 0 ? "[Reference]\n" : "[Query]\n";
      genomes += "file" + number + "=" + kExample + names[g] + "\nreverse" + number + "=" +
                 reversed + "\n";
    }
    SCOPED_TRACE(genomes);
    const ExampleRun searched(genomes, "");
    ASSERT_EQ(searched.result.status, 0) << searched.result.out << searched.result.err;
    // Kp1084 lies opposite the other strains: read as it is, its matches are reverse.
    if (flags == 0) {
      EXPECT_NE(searched.output("vorlyn.vorlyn").find("  -"), std::string::npos);
    }
    TempDir files;
    const std::string mums = files.write("first.mums", searched.output("vorlyn.mums"));
    const std::string anchors = files.write("first.anchors", searched.output("vorlyn.anchors"));
    const ExampleRun fromMums(genomes, "mumfile=" + mums + "\n");
    const ExampleRun fromAnchors(genomes, "anchorfile=" + anchors + "\n");
    ASSERT_EQ(fromMums.result.status, 0) << fromMums.result.out << fromMums.result.err;
    ASSERT_EQ(fromAnchors.result.status, 0) << fromAnchors.result.out << fromAnchors.result.err;
    for (const char* name : {"vorlyn.mums", "vorlyn.vorlyn", "vorlyn.data", "vorlyn.unalign"}) {
      EXPECT_EQ(fromMums.output(name), searched.output(name)) << name;
      EXPECT_EQ(fromAnchors.output(name), searched.output(name)) << name;
    }
    EXPECT_EQ(fromAnchors.output("vorlyn.anchors"), searched.output("vorlyn.anchors"));
  }
}

TEST(ExampleRun, FourStrainsGiveClustersOverMostOfEveryGenome) {
  const std::string genomes = kForwardGenomes + "file3=" + kExample + "Kp1084.fa\nreverse3=1\n";
  const ExampleRun run(genomes, "");
  ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
  EXPECT_TRUE(testing::withoutFittedDefaults(run.result.err).empty()) << run.result.err;
  const std::string log = run.output("vorlyn.log");
  EXPECT_NE(log.find("Number of sequences analyzed:         4\n"), std::string::npos);
  // Every genome is mostly covered by clusters.
  for (int genome = 1; genome <= 4; ++genome) {
    const std::string label = "Cluster coverage in sequence " + std::to_string(genome) + ":   ";
    const auto at = log.find(label);
    ASSERT_NE(at, std::string::npos) << label;
    EXPECT_GT(std::stod(log.substr(at + label.size())), 70.0) << label;
  }
  for (const char* name : {"vorlyn.mums", "vorlyn.anchors", "vorlyn.vorlyn", "vorlyn.data",
                           "vorlyn.unalign"}) {
    EXPECT_FALSE(run.output(name).empty()) << name;
  }
  EXPECT_TRUE(std::filesystem::exists(run.directory.path() / "output" / "vorlyn.align"));
}

}  // namespace
}  // namespace vorlyn
