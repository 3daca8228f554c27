#include "align/cluster_alignment.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <functional>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <spoa/spoa.hpp>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include "base/setting_names.h"
#include "output/output.h"
#include "align/region_aligner.h"
#include "support/framework_builder.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;
using testing::randomBases;
using testing::readFile;
using testing::WorkingDirectory;

std::string complementReversed(const std::string& text) {
  std::string result(text.rbegin(), text.rend());
  for (char& base : result) {
    base = base == 'A' ? 'T' : base == 'T' ? 'A' : base == 'C' ? 'G' : 'C';
  }
  return result;
}

// One cluster of a test layout: member texts shared by every genome and, between consecutive
// members, one region text per genome.
struct ClusterPlan {
  std::int32_t valid = 1;
  std::vector<std::string> members;
  std::vector<std::vector<std::string>> regions;  // [region][genome]
};

// Lays the clusters out one after another in every genome (a spacer before each); a genome
// marked reverse is stored as the reverse complement of its layout, its members on strand 0.
Framework frameworkFor(const std::vector<ClusterPlan>& plans, std::size_t genomes,
                       std::int32_t doalign, const std::vector<bool>& reverse = {}) {
  std::vector<std::string> layouts(genomes);
  std::vector<std::vector<std::vector<std::int64_t>>> starts;  // [cluster][member][genome]
  for (const ClusterPlan& plan : plans) {
    starts.emplace_back(plan.members.size(), std::vector<std::int64_t>(genomes));
    for (std::size_t genome = 0; genome < genomes; ++genome) {
      layouts[genome] += "GTTGCA";
      for (std::size_t member = 0; member < plan.members.size(); ++member) {
        starts.back()[member][genome] = static_cast<std::int64_t>(layouts[genome].size());
        layouts[genome] += plan.members[member];
        if (member + 1 < plan.members.size()) layouts[genome] += plan.regions[member][genome];
      }
    }
  }
  for (std::size_t genome = 0; genome < genomes; ++genome) {
    if (genome < reverse.size() && reverse[genome]) {
      layouts[genome] = complementReversed(layouts[genome]);
    }
  }
  Framework framework = frameworkOf(layouts);
  framework.doalign = doalign;
  for (std::size_t genome = 0; genome < genomes; ++genome) {
    framework.headers.at(genome) = ">genome " + std::to_string(genome) + " header";
  }
  for (std::size_t cluster = 0; cluster < plans.size(); ++cluster) {
    std::vector<Mum> members;
    for (std::size_t member = 0; member < plans[cluster].members.size(); ++member) {
      const auto length = static_cast<std::int64_t>(plans[cluster].members[member].size());
      std::vector<std::int64_t> positions = starts[cluster][member];
      for (std::size_t genome = 0; genome < genomes; ++genome) {
        if (genome < reverse.size() && reverse[genome]) {
          positions[genome] = framework.genomeLength(genome) - positions[genome] - length;
        }
      }
      Mum mum(positions, length);
      for (std::size_t genome = 0; genome < genomes; ++genome) {
        if (genome < reverse.size() && reverse[genome]) mum.strands[genome] = 0;
      }
      members.push_back(mum);
    }
    Cluster built(members.front(), plans[cluster].valid);
    for (std::size_t member = 1; member < members.size(); ++member) built.addMum(members[member]);
    framework.clusters.push_back(built);
  }
  return framework;
}

// The genome's stretch of a cluster as the data file shows it.
std::string clusterText(const Framework& framework, const Cluster& cluster, std::size_t genome) {
  const Mum& first = cluster.members.front();
  const Mum& last = cluster.members.back();
  const std::string& sequence = framework.sequences.at(genome);
  if (first.strands.at(genome) != 0) {
    return sequence.substr(cluster.starts.at(genome),
                           cluster.ends.at(genome) - cluster.starts.at(genome));
  }
  const std::int64_t length =
      std::abs(first.length + last.length + cluster.starts.at(genome) - cluster.ends.at(genome));
  return complementReversed(sequence.substr(cluster.ends.at(genome) - last.length, length));
}

// Calls the alignment at the writer's points, for every cluster of the list.
std::string alignAll(const Framework& framework, std::ostringstream& diagnostics,
                     std::vector<std::vector<std::string>>* rowsPerCluster = nullptr,
                     std::vector<AlignedCluster>* aligned = nullptr) {
  std::ostringstream console;
  ClusterAlignment alignment(framework, console, diagnostics);
  for (const Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0) continue;  // the writer hands over clusters proper only
    alignment.beforeCluster(cluster);
    for (std::size_t member = 0; member + 1 < cluster.members.size(); ++member) {
      alignment.afterRegion(cluster, cluster.members[member], cluster.members[member + 1]);
    }
    alignment.afterLastMember(cluster, cluster.members.back());
    alignment.afterCluster(cluster);
    if (rowsPerCluster != nullptr) rowsPerCluster->push_back(alignment.rows());
  }
  alignment.afterAllClusters();
  if (aligned != nullptr) *aligned = alignment.takeAlignedClusters();
  return console.str();
}

// The rows of an alignment file, after checking its headers and its 80-column lines.
std::vector<std::string> readRows(const std::string& path, const Framework& framework) {
  std::istringstream in(readFile(path));
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '>') {
      EXPECT_EQ(line, framework.headers.at(rows.size()));
      rows.emplace_back();
      continue;
    }
    EXPECT_LE(line.size(), 80u);
    EXPECT_FALSE(rows.empty());
    if (!rows.empty()) rows.back() += line;
  }
  EXPECT_EQ(rows.size(), framework.genomeCount) << path;
  return rows;
}

// The texts of the valid clusters as the data file gives them, one list per cluster.
std::vector<std::vector<std::string>> validClusterTexts(const std::string& data,
                                                        const Framework& framework) {
  std::vector<std::string> lines;
  std::istringstream in(data);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::vector<std::vector<std::string>> texts;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != "CLUSTER " || lines[i + 1].starts_with("0 ")) continue;
    texts.emplace_back();
    std::size_t next = i + 2;
    for (std::size_t genome = 0; genome < framework.genomeCount; ++genome) {
      EXPECT_EQ(lines.at(next++), framework.headers.at(genome));
      std::string text;
      while (next < lines.size() && !lines[next].empty() &&
             (genome + 1 == framework.genomeCount ||
              lines[next] != framework.headers.at(genome + 1))) {
        text += lines[next++];
      }
      texts.back().push_back(text);
    }
  }
  return texts;
}

// The names in a directory, sorted.
std::vector<std::string> entriesOf(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string withoutGaps(std::string row) {
  row.erase(std::remove(row.begin(), row.end(), '-'), row.end());
  return row;
}

// Every valid cluster's file holds rows of one length that give back the cluster texts, and
// the all-clusters file holds them all, in order.
void expectSoundAlignment(const Framework& framework) {
  std::vector<std::string> together(framework.genomeCount);
  std::size_t number = 0;
  for (const Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0) continue;
    const std::string path = "output/cluster" + std::to_string(++number) + ".aln";
    SCOPED_TRACE(path);
    const auto rows = readRows(path, framework);
    for (std::size_t genome = 0; genome < rows.size(); ++genome) {
      EXPECT_EQ(rows[genome].size(), rows[0].size()) << "genome " << genome;
      EXPECT_EQ(withoutGaps(rows[genome]), clusterText(framework, cluster, genome))
          << "genome " << genome;
      together[genome] += rows[genome];
    }
  }
  EXPECT_FALSE(std::filesystem::exists("output/cluster" + std::to_string(number + 1) + ".aln"));
  EXPECT_EQ(readRows("output/vorlyn.alltogether.align", framework), together);
}

// A relative of text with a few substitutions, insertions and deletions.
std::string mutated(std::mt19937& random, const std::string& text) {
  std::string result;
  for (char base : text) {
    const auto roll = random() % 20;
    if (roll == 0) continue;
    result += roll == 1 ? randomBases(random, 1)[0] : base;
    if (roll == 2) result += randomBases(random, 1 + random() % 3);
  }
  return result;
}

// The members of the valid clusters as the run's MUMs and anchors, for a whole writer run.
void keepMembersAsMums(Framework& framework) {
  for (const Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0) continue;
    framework.mums.insert(framework.mums.end(), cluster.members.begin(), cluster.members.end());
  }
  framework.anchors = framework.mums;
}

class AlignmentDirectory : public WorkingDirectory {
 public:
  AlignmentDirectory() { std::filesystem::create_directory("output"); }

  // Puts an executable shell script into the working directory under name.
  void script(const std::string& name, const std::string& body) const {
    write(name, "#!/bin/sh\n" + body);
    std::filesystem::permissions(file(name), std::filesystem::perms::owner_all);
  }
};

// A variable of the environment set for the lifetime of the object.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) previous_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() {
    if (previous_) {
      ::setenv(name_, previous_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> previous_;
};

struct RealAligner {
  std::string name;  // "mafft", "muscle" or "builtin" (no program)
  std::int32_t doalign;
};

void PrintTo(const RealAligner& aligner, std::ostream* out) {
  *out << aligner.name << " (doalign " << aligner.doalign << ")";
}

class RealAlignerTest : public ::testing::TestWithParam<RealAligner> {
 protected:
  void SetUp() override {
    if (GetParam().doalign == kBuiltInAligner) return;
    const std::string installed = "/usr/bin/" + GetParam().name;
    if (!std::filesystem::exists(installed)) GTEST_SKIP() << installed << " is not installed";
    std::filesystem::create_symlink(installed, directory_.file(GetParam().name));
  }
  AlignmentDirectory directory_;
};

TEST_P(RealAlignerTest, RandomClustersGiveEqualRowsThatKeepEveryGenomeText) {
  std::mt19937 random(7);
  std::vector<ClusterPlan> plans;
  for (int cluster = 0; cluster < 3; ++cluster) {
    if (cluster > 0) plans.push_back({0, {"A", "C"}, {{"GATTACA", "GATCA", "GAATTACA"}}});
    ClusterPlan plan;
    for (int member = 0; member < 3; ++member) plan.members.push_back(randomBases(random, 15));
    for (int region = 0; region < 2; ++region) {
      const std::string common = randomBases(random, 30 + 50 * region);
      plan.regions.push_back({common, mutated(random, common), mutated(random, common)});
    }
    plans.push_back(plan);
  }
  const Framework framework = frameworkFor(plans, 3, GetParam().doalign, {false, true, false});
  std::ostringstream diagnostics;
  const std::string console = alignAll(framework, diagnostics);
  EXPECT_EQ(console,
            "Aligning cluster #    1 (out of 2)\rAligning cluster #    2 (out of 2)"
            "\rAligning cluster #    3 (out of 2)\n");
  EXPECT_EQ(diagnostics.str(), "");
  expectSoundAlignment(framework);
}

// The genome without a region text gets gaps as wide as the aligned records, wherever it
// stands among the genomes.
TEST_P(RealAlignerTest, GenomeWithoutRegionTextGetsGapsOfTheAlignedWidth) {
  const std::vector<std::vector<std::string>> regionSets = {
      {"", "ACGTTGCAAGT", "ACGTGCAAGTTT"},
      {"ACGTTGCAAGT", "", "ACGTGCAAGTTT"},
      {"ACGTTGCAAGT", "ACGTGCAAGTTT", ""},
  };
  for (const auto& regions : regionSets) {
    const Framework framework =
        frameworkFor({{1, {"TTTTTCCCCC", "GGGGGAAAAA"}, {regions}}}, 3, GetParam().doalign);
    std::ostringstream diagnostics;
    std::vector<std::vector<std::string>> rows;
    alignAll(framework, diagnostics, &rows);
    EXPECT_EQ(diagnostics.str(), "");
    expectSoundAlignment(framework);
    for (std::size_t genome = 0; genome < 3; ++genome) {
      if (!regions[genome].empty()) continue;
      const std::size_t width = rows.at(0).at(genome).size() - 20;
      EXPECT_EQ(rows[0][genome], "TTTTTCCCCC" + std::string(width, '-') + "GGGGGAAAAA");
      EXPECT_GE(width, 12u);
    }
  }
}

// The whole writer: its console lines, and alignment files whose rows give back the cluster
// texts of its data file.
TEST_P(RealAlignerTest, WriterAlignsTheClustersOfItsDataFile) {
  std::mt19937 random(11);
  std::vector<ClusterPlan> plans;
  for (int cluster = 0; cluster < 2; ++cluster) {
    if (cluster > 0) plans.push_back({0, {"A", "C"}, {{"GATTACA", "GATCA", "GAATTACA"}}});
    ClusterPlan plan{1, {randomBases(random, 20), randomBases(random, 20)}, {}};
    const std::string common = randomBases(random, 60);
    plan.regions.push_back({mutated(random, common), "", mutated(random, common)});
    plans.push_back(plan);
  }
  Framework framework = frameworkFor(plans, 3, GetParam().doalign, {false, false, true});
  keepMembersAsMums(framework);
  std::vector<float> coverageHistory;
  ::testing::internal::CaptureStdout();
  writeOutput(framework, "vorlyn", coverageHistory);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Step 7: Writing output files & Aligning VORLYN clusters...\n"
            "Aligning cluster #    1 (out of 1)\rAligning cluster #    2 (out of 1)\n");

  const auto texts = validClusterTexts(readFile("output/vorlyn.data"), framework);
  ASSERT_EQ(texts.size(), 2u);
  for (std::size_t cluster = 0; cluster < texts.size(); ++cluster) {
    const auto rows = readRows("output/cluster" + std::to_string(cluster + 1) + ".aln", framework);
    for (std::size_t genome = 0; genome < rows.size(); ++genome) {
      EXPECT_EQ(rows[genome].size(), rows[0].size());
      EXPECT_EQ(withoutGaps(rows[genome]), texts[cluster].at(genome));
    }
  }
  expectSoundAlignment(framework);
}

// The whole writer under 1, 2 and 4 threads: every file, the console and the rows handed to
// later readers are the same bytes.
TEST_P(RealAlignerTest, EveryFileIsTheSameForAnyThreadCount) {
  std::mt19937 random(23);
  std::vector<ClusterPlan> plans;
  for (int cluster = 0; cluster < 3; ++cluster) {
    if (cluster > 0) plans.push_back({0, {"A", "C"}, {{"GATTACA", "GATCA", "GAATTACA"}}});
    ClusterPlan plan;
    for (int member = 0; member <= cluster; ++member) {
      plan.members.push_back(randomBases(random, 12));
    }
    for (int region = 0; region < cluster; ++region) {
      const std::string common = randomBases(random, 20 + 15 * region);
      plan.regions.push_back({mutated(random, common), region == 1 ? "" : mutated(random, common),
                              mutated(random, common)});
    }
    plans.push_back(plan);
  }
  Framework framework = frameworkFor(plans, 3, GetParam().doalign, {false, true, false});
  keepMembersAsMums(framework);

  std::map<std::string, std::string> firstFiles;
  std::vector<AlignedCluster> firstRows;
  std::string firstConsole;
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    std::filesystem::remove_all("output");
    std::filesystem::create_directory("output");
    Framework run = framework;
    std::vector<float> coverageHistory;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    writeOutput(run, "vorlyn", coverageHistory);
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    std::map<std::string, std::string> files;
    for (const std::string& name : entriesOf("output")) files[name] = readFile("output/" + name);
    EXPECT_EQ(files.size(), 10u);  // six of the writer, three clusters, all clusters together
    if (threads == 1) {
      expectSoundAlignment(run);
      firstFiles = files;
      firstRows = run.alignedClusters;
      firstConsole = console;
      continue;
    }
    EXPECT_EQ(console, firstConsole);
    EXPECT_EQ(files, firstFiles);
    ASSERT_EQ(run.alignedClusters.size(), firstRows.size());
    for (std::size_t index = 0; index < firstRows.size(); ++index) {
      EXPECT_EQ(run.alignedClusters[index].cluster, firstRows[index].cluster);
      EXPECT_EQ(run.alignedClusters[index].rows, firstRows[index].rows);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Aligners, RealAlignerTest,
                         ::testing::Values(RealAligner{"mafft", 1}, RealAligner{"muscle", 2},
                                           RealAligner{"muscle", -1}, RealAligner{"builtin", 3}),
                         [](const auto& info) {
                           return info.param.name + (info.param.doalign < 0 ? "Negative" : "");
                         });

TEST(ClusterAlignmentTest, RegionsNoAlignerIsNeededFor) {
  struct Case {
    const char* what;
    std::vector<std::string> regions;
    std::vector<std::string> expectedRegionRows;
  };
  const std::vector<Case> cases = {
      {"adjacent members", {"", "", ""}, {"", "", ""}},
      {"one character in genome 0", {"T", "", ""}, {"T", "-", "-"}},
      {"one character in every genome", {"T", "C", "A"}, {"T", "C", "A"}},
      {"only genome 2 has text", {"", "", "GATTACA"}, {"-------", "-------", "GATTACA"}},
      {"only genome 0 has text", {"GATTACA", "", ""}, {"GATTACA", "-------", "-------"}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    AlignmentDirectory directory;  // no aligner here: a run would show as a warning
    const Framework framework = frameworkFor({{1, {"CCCCC", "GGGGG"}, {test.regions}}}, 3, 1);
    std::ostringstream diagnostics;
    std::vector<std::vector<std::string>> rows;
    alignAll(framework, diagnostics, &rows);
    EXPECT_EQ(diagnostics.str(), "");
    for (std::size_t genome = 0; genome < 3; ++genome) {
      EXPECT_EQ(rows.at(0).at(genome), "CCCCC" + test.expectedRegionRows[genome] + "GGGGG");
    }
    // No aligner ran, and nothing was exchanged through the working directory.
    EXPECT_EQ(entriesOf("."), (std::vector<std::string>{"output"}));
    expectSoundAlignment(framework);
  }
}

TEST(ClusterAlignmentTest, SingleMemberAndReverseGenomeRowsAndTheirTextBlocks) {
  AlignmentDirectory directory;
  const std::string longMember(100, 'A');
  const std::string otherMember = "CCCCCGGGGGT";
  const Framework framework = frameworkFor(
      {{1, {longMember}, {}}, {1, {otherMember, "GG"}, {{"", ""}}}}, 2, 2, {false, true});
  std::ostringstream diagnostics;
  alignAll(framework, diagnostics);
  const std::string block = std::string(80, 'A') + "\n" + std::string(20, 'A') + "\n";
  EXPECT_EQ(readFile("output/cluster1.aln"),
            ">genome 0 header\n" + block + ">genome 1 header\n" + block);
  EXPECT_EQ(readFile("output/cluster2.aln"),
            ">genome 0 header\n" + otherMember + "GG\n>genome 1 header\n" + otherMember + "GG\n");
  expectSoundAlignment(framework);
}

// On the reverse strand consecutive members may overlap; nothing lies between them then.
TEST(ClusterAlignmentTest, OverlappingReverseMembersHaveNoRegionText) {
  AlignmentDirectory directory;
  Framework framework;
  framework.genomeCount = 2;
  framework.doalign = 1;
  framework.sequences = {"AAAACGGGGTTTTTT", "TTTTTCCCCGTTTTTTTT"};
  framework.headers = {">a", ">b"};
  Mum first({0, 6}, 4);
  first.strands = {1, 0};
  Mum second({5, 4}, 4);
  second.strands = {1, 0};
  Cluster cluster(first, 1);
  cluster.addMum(second);
  framework.clusters = {cluster};
  std::ostringstream diagnostics;
  std::vector<std::vector<std::string>> rows;
  alignAll(framework, diagnostics, &rows);
  EXPECT_EQ(rows.at(0), (std::vector<std::string>{"AAAACGGGG", "CGGG-GGGA"}));
}

TEST(ClusterAlignmentTest, ProgressCountsValidClustersAndTheFilesFollowTheCount) {
  AlignmentDirectory directory;
  std::vector<ClusterPlan> plans;
  for (int entry = 0; entry < 25; ++entry) {
    plans.push_back({entry % 2 == 0 ? 1 : 0, {"ACGTA", "TTGCA"}, {{"", ""}}});
  }
  const Framework framework = frameworkFor(plans, 2, 1);
  std::ostringstream diagnostics;
  const std::string console = alignAll(framework, diagnostics);
  std::string expected;
  for (int k = 1; k <= 13; ++k) {
    std::ostringstream line;
    line << (k > 1 ? "\r" : "") << "Aligning cluster #" << std::string(k < 10 ? 4 : 3, ' ') << k
         << " (out of 12)";
    expected += line.str();
  }
  EXPECT_EQ(console, expected + "\n");
  expectSoundAlignment(framework);
}

TEST(ClusterAlignmentTest, WithoutValidClustersTheAllClustersFileHoldsEmptyRows) {
  AlignmentDirectory directory;
  const Framework framework = frameworkFor({{0, {"A", "C"}, {{"GGG", "GG"}}}}, 2, 2);
  std::ostringstream diagnostics;
  EXPECT_EQ(alignAll(framework, diagnostics), "\n");
  EXPECT_EQ(readFile("output/vorlyn.alltogether.align"),
            ">genome 0 header\n\n>genome 1 header\n\n");
  EXPECT_FALSE(std::filesystem::exists("output/cluster1.aln"));
}

TEST(ClusterAlignmentTest, WithoutDoalignNothingHappens) {
  AlignmentDirectory directory;
  const Framework framework = frameworkFor({{1, {"A", "C"}, {{"GGG", "GG"}}}}, 2, 0);
  std::ostringstream diagnostics;
  EXPECT_EQ(alignAll(framework, diagnostics), "");
  EXPECT_TRUE(std::filesystem::is_empty("output"));
  EXPECT_FALSE(std::filesystem::exists("temp.seq"));
}

// An older MUSCLE gets the classic command line and the header lines, unchanged.
TEST(ClusterAlignmentTest, OlderMuscleGetsTheClassicCommandLine) {
  AlignmentDirectory directory;
  const std::string calls = directory.file("muscle.calls");
  const std::string sentPath = directory.file("sent.seq");
  directory.script("muscle",
                   "echo \"$*\" >> '" + calls + "'\n"
                   "if [ \"$1\" = -version ]; then echo 'MUSCLE v3.8.31'; exit 0; fi\n"
                   "[ \"$*\" = '-in temp.seq -out temp.aln -stable -quiet -gapopen -110' ] || "
                   "exit 2\n"
                   "cat temp.seq >> '" + sentPath + "'; cp temp.seq temp.aln\n");
  const Framework framework =
      frameworkFor({{1, {"AAAA", "CCCC", "GGGG"}, {{"ACG", "AGG"}, {"TTAT", "TTTT"}}}}, 2, 2);
  std::ostringstream diagnostics;
  std::vector<std::vector<std::string>> rows;
  alignAll(framework, diagnostics, &rows);
  EXPECT_EQ(diagnostics.str(), "");
  EXPECT_EQ(readFile("muscle.calls"),
            "-version\n"
            "-in temp.seq -out temp.aln -stable -quiet -gapopen -110\n"
            "-in temp.seq -out temp.aln -stable -quiet -gapopen -110\n");
  // The two regions may run in either order.
  const std::string first = ">genome 0 header\nACG\n>genome 1 header\nAGG\n";
  const std::string second = ">genome 0 header\nTTAT\n>genome 1 header\nTTTT\n";
  const std::string sent = readFile("sent.seq");
  EXPECT_TRUE(sent == first + second || sent == second + first) << sent;
  EXPECT_EQ(rows.at(0), (std::vector<std::string>{"AAAAACGCCCCTTATGGGG", "AAAAAGGCCCCTTTTGGGG"}));
}

TEST(ClusterAlignmentTest, ModernMuscleGetsUniqueLabels) {
  AlignmentDirectory directory;
  if (!std::filesystem::exists("/usr/bin/muscle")) GTEST_SKIP() << "/usr/bin/muscle missing";
  directory.script("muscle", "[ \"$1\" = -align ] && cp temp.seq '" +
                                 directory.file("sent.seq") + "'\nexec /usr/bin/muscle \"$@\"\n");
  // Two genomes with the same header line, as when one file is compared with itself.
  Framework framework =
      frameworkFor({{1, {"AAAA", "CCCC"}, {{"GATTACAGATTACA", "", "GATTCAGGATTACA"}}}}, 3, 2);
  framework.headers = {">same", ">same", ">same"};
  std::ostringstream diagnostics;
  alignAll(framework, diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
  EXPECT_EQ(readFile("sent.seq"), ">0\nGATTACAGATTACA\n>2\nGATTCAGGATTACA\n");
  expectSoundAlignment(framework);
}

// An aligner that fails, or leaves nothing usable, costs the alignment of its regions but
// never their text; the old "temp.aln" lying around is not taken for a new alignment.
TEST(ClusterAlignmentTest, FailingAlignerLeavesRegionsUnalignedAndWarnsOnce) {
  const std::string mafftLine = "/mafft --quiet temp.seq > temp.aln\"";
  const std::string muscleLine = "/muscle -in temp.seq -out temp.aln -stable -quiet -gapopen -110\"";
  const std::string oldMuscle = "[ \"$1\" = -version ] && echo 'MUSCLE v3.8.31'\n";
  struct Case {
    const char* what;
    std::string aligner;
    std::int32_t doalign;
    std::string script;
    std::string warning;
  };
  const std::vector<Case> cases = {
      {"fails", "mafft", 1, "exit 3\n", mafftLine + " ended with exit status 3"},
      {"writes nothing", "mafft", 1, "exit 0\n", mafftLine + " ended with exit status 0"},
      {"drops a record", "mafft", 1, "printf '>a\\nAC-GT\\n'\n",
       mafftLine + " ended with exit status 0"},
      {"changes a base", "mafft", 1, "sed 's/A/C/' temp.seq\n",
       mafftLine + " ended with exit status 0"},
      // Said once before the search by the driver (missingAligner), not here once more.
      {"is missing", "", 1, "", ""},
      {"leaves the old file", "muscle", 2, oldMuscle + "exit 0\n",
       muscleLine + " ended with exit status 0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    AlignmentDirectory directory;
    // A missing aligner is not found on the machine's PATH either.
    std::optional<ScopedEnvironment> path;
    if (test.aligner.empty()) path.emplace("PATH", directory.file("bin"));
    if (!test.aligner.empty()) directory.script(test.aligner, test.script);
    // What an earlier region's alignment would have left: it fits the first region here.
    directory.write("temp.aln", ">x\nAAAC\n>y\nAA-C\n");
    const Framework framework = frameworkFor(
        {{1, {"TTTTT", "CCCCC", "GGGGG"}, {{"AAAC", "AAC", ""}, {"ACAC", "", "ACACAA"}}}}, 3,
        test.doalign);
    std::ostringstream diagnostics;
    std::vector<std::vector<std::string>> rows;
    std::vector<AlignedCluster> aligned;
    alignAll(framework, diagnostics, &rows, &aligned);
    const std::string warning = diagnostics.str();
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), test.warning.empty() ? 0 : 1)
        << warning;
    EXPECT_NE(warning.find(test.warning), std::string::npos) << warning;
    EXPECT_EQ(rows.at(0),
              (std::vector<std::string>{"TTTTTAAACCCCCCACAC--GGGGG", "TTTTTAAC-CCCCC------GGGGG",
                                        "TTTTT----CCCCCACACAAGGGGG"}));
    // The exports know these columns for unaligned ones.
    ASSERT_EQ(aligned.size(), 1u);
    EXPECT_EQ(aligned[0].unaligned,
              (std::vector<std::pair<std::size_t, std::size_t>>{{5, 9}, {14, 20}}));
  }
}


// The outside aligner is found before any region is handed to it: a run of an INI file takes
// ./mafft (./muscle) of the working directory first, then the one on the PATH; a collection the
// one on the PATH only. What is missing is said with its reason; doalign 0 and the built-in
// aligner need none.
TEST(ClusterAlignmentTest, MissingAlignerIsFoundWithItsReason) {
  struct Case {
    const char* what;
    std::int32_t doalign;
    bool collection;
    std::function<void(const AlignmentDirectory&)> prepare;
    std::string reason;  // empty: nothing missing
    std::string found;   // the program's file name under the working directory, "" for none
  };
  const auto nothing = [](const AlignmentDirectory&) {};
  const auto onThePath = [](const AlignmentDirectory& d) {
    std::filesystem::create_directory(d.path() / "bin");
    d.script("bin/mafft", "exit 0\n");
  };
  const std::vector<Case> cases = {
      {"no mafft", 1, false, nothing,
       "doalign=1 aligns with mafft, found neither as ./mafft in the working directory (No such "
       "file or directory) nor on the PATH: the regions between the MUMs of every cluster are "
       "written unaligned and left out of the exports' aligned columns; install it (Debian's "
       "package mafft), link it there, or set doalign=3", ""},
      {"no muscle", 2, false, nothing, "doalign=2 aligns with muscle, found neither as ./muscle", ""},
      {"muscle for any other value", -1, false, nothing, "doalign=-1 aligns with muscle", ""},
      {"a directory", 1, false,
       [](const AlignmentDirectory& d) { std::filesystem::create_directory(d.path() / "mafft"); },
       "(not a file)", ""},
      {"not executable", 1, false, [](const AlignmentDirectory& d) { d.write("mafft", "exit 0\n"); },
       "(Permission denied)", ""},
      {"a dangling link", 2, false,
       [](const AlignmentDirectory& d) {
         std::filesystem::create_symlink(d.path() / "gone", d.path() / "muscle");
       },
       "(No such file or directory)", ""},
      {"there", 1, false, [](const AlignmentDirectory& d) { d.script("mafft", "exit 0\n"); }, "",
       "mafft"},
      {"on the PATH", 1, false, onThePath, "", "bin/mafft"},
      {"beside it before the PATH", 1, false,
       [&](const AlignmentDirectory& d) {
         onThePath(d);
         d.script("mafft", "exit 0\n");
       },
       "", "mafft"},
      {"a collection takes the PATH's", 1, true,
       [&](const AlignmentDirectory& d) {
         onThePath(d);
         d.script("mafft", "exit 0\n");
       },
       "", "bin/mafft"},
      {"a collection does not look beside it", 1, true,
       [](const AlignmentDirectory& d) { d.script("mafft", "exit 0\n"); },
       "--align mafft aligns with mafft, which is not on the PATH: the regions between the MUMs "
       "of every cluster are written unaligned and left out of the exports' aligned columns; "
       "install it (Debian's package mafft) or use --align builtin", ""},
      {"no alignment", 0, false, nothing, "", ""},
      {"built in", kBuiltInAligner, false, nothing, "", ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    AlignmentDirectory directory;
    test.prepare(directory);
    // A relative entry of the PATH is passed over: only the bin folder is searched.
    const ScopedEnvironment path("PATH", ".:" + directory.file("bin"));
    nameSettingsByOption(test.collection);
    const AlignerProgram program = findAligner(test.doalign);
    nameSettingsByOption(false);
    EXPECT_EQ(program.missing.empty(), test.reason.empty());
    EXPECT_NE(program.missing.find(test.reason), std::string::npos) << program.missing;
    EXPECT_EQ(program.path, test.found.empty() ? "" : directory.file(test.found));
  }
}

// Which region's aligner fails first in time does not matter: the warning names the first
// failing region in cluster order, whatever the number of threads.
TEST(ClusterAlignmentTest, WarningNamesTheFirstFailingRegionWhateverFinishesFirst) {
  for (const int threads : {1, 2, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    AlignmentDirectory directory;
    // The first region's aligner is slow and ends with 3; every later one fails at once. What
    // they say on standard error is shown with the warning, that of the first region only.
    directory.script("mafft",
                     "echo \"a note of every run\" >&2\n"
                     "if grep -q AAAAAAAA temp.seq; then sleep 1; printf 'first\\n\\nfailed\\n' >&2; "
                     "exit 3; fi\n"
                     "echo later >&2; exit $(( $(wc -c < temp.seq) % 7 + 4 ))\n");
    const Framework framework = frameworkFor(
        {{1, {"TTTTT", "CCCCC", "GGGGG"}, {{"AAAAAAAAC", "AAAAAAAAG", ""}, {"CCAG", "CAG", "CG"}}},
         {0, {"A", "C"}, {{"GATTACA", "GATCA", "GAATTACA"}}},
         {1, {"TTTTT", "CCCCC"}, {{"GGATCC", "GGTTCCA", "GGAATCC"}}}},
        3, 1);
    std::ostringstream diagnostics;
    std::vector<std::vector<std::string>> rows;
    const std::string console = alignAll(framework, diagnostics, &rows);
    EXPECT_EQ(console, "Aligning cluster #    1 (out of 1)\rAligning cluster #    2 (out of 1)\n");
    EXPECT_EQ(diagnostics.str(),
              "VORLYN:: warning: the aligner command \"" + directory.file("mafft") +
                  " --quiet temp.seq > temp.aln\" ended with exit status 3 and left no usable "
                  "alignment in temp.aln for a region of 2 genomes and at most 9 bases; it said: "
                  "\"a note of every run / first / failed\"; regions the aligner cannot align are "
                  "written unaligned\n");
    EXPECT_EQ(rows.at(0), (std::vector<std::string>{"TTTTTAAAAAAAACCCCCCCCAGGGGGG",
                                                    "TTTTTAAAAAAAAGCCCCCCAG-GGGGG",
                                                    "TTTTT---------CCCCCCG--GGGGG"}));
    EXPECT_EQ(rows.at(1), (std::vector<std::string>{"TTTTTGGATCC-CCCCC", "TTTTTGGTTCCACCCCC",
                                                    "TTTTTGGAATCCCCCCC"}));
  }
}

// Two regions, two threads: both aligners run at once (each waits until the other has
// started), each in an exchange directory of its own under the temporary directory, and
// nothing of the exchange is left after the run.
TEST(ClusterAlignmentTest, AlignerJobsRunAtOnceInExchangeDirectoriesOfTheirOwn) {
  // The workers run on the CPUs the process may use: with one, the two cannot meet.
  cpu_set_t usable;
  if (::sched_getaffinity(0, sizeof usable, &usable) == 0 && CPU_COUNT(&usable) < 2) {
    GTEST_SKIP() << "one CPU: the two aligner jobs cannot run at once";
  }
  AlignmentDirectory directory;
  std::filesystem::create_directory("tmp");
  std::filesystem::create_directory("log");
  const ScopedEnvironment temporary("TMPDIR", directory.file("tmp"));
  const std::string log = directory.file("log");
  directory.script("mafft",
                   "pwd >> '" + log + "/directories'\n"
                   "touch '" + log + "/started.'$$\n"
                   "waited=0\n"
                   "while [ $(ls '" + log + "' | grep -c started) -lt 2 ]; do\n"
                   "  [ $waited -ge 300 ] && exit 9\n"
                   "  sleep 0.1; waited=$((waited + 1))\n"
                   "done\n"
                   "cat temp.seq > temp.aln\n");
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 2);
  const Framework framework = frameworkFor(
      {{1, {"TTTTT", "CCCCC", "GGGGG"}, {{"ACGT", "ACGA", "ACGC"}, {"GGTTA", "GGTCA", "GATTA"}}}},
      3, 1);
  std::ostringstream diagnostics;
  std::vector<std::vector<std::string>> rows;
  alignAll(framework, diagnostics, &rows);
  EXPECT_EQ(diagnostics.str(), "");
  EXPECT_EQ(rows.at(0).at(0), "TTTTTACGTCCCCCGGTTAGGGGG");

  std::istringstream used(readFile(log + "/directories"));
  std::vector<std::string> directories;
  for (std::string line; std::getline(used, line);) directories.push_back(line);
  ASSERT_EQ(directories.size(), 2u);
  EXPECT_NE(directories[0], directories[1]);
  for (const std::string& path : directories) {
    EXPECT_EQ(path.rfind(directory.file("tmp") + "/", 0), 0u) << path;
  }
  EXPECT_TRUE(std::filesystem::is_empty("tmp"));
  EXPECT_EQ(entriesOf("."), (std::vector<std::string>{"log", "mafft", "output", "tmp"}));
}

// The built-in aligner: no program, no exchange file, and rows that keep every text.
TEST(ClusterAlignmentTest, BuiltInAlignerNeedsNoProgramAndLeavesNoFile) {
  AlignmentDirectory directory;
  std::mt19937 random(5);
  std::vector<ClusterPlan> plans;
  for (int cluster = 0; cluster < 3; ++cluster) {
    ClusterPlan plan{1, {randomBases(random, 10), randomBases(random, 10), randomBases(random, 10)},
                     {}};
    for (int region = 0; region < 2; ++region) {
      const std::string common = randomBases(random, 40);
      plan.regions.push_back({common, mutated(random, common), "", mutated(random, common)});
    }
    plans.push_back(plan);
  }
  const Framework framework = frameworkFor(plans, 4, kBuiltInAligner, {false, false, true, true});
  std::ostringstream diagnostics;
  alignAll(framework, diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
  expectSoundAlignment(framework);
  EXPECT_EQ(entriesOf("."), (std::vector<std::string>{"output"}));
}

// Hooks called with a cluster that is not in the framework's list still get its alignment.
TEST(ClusterAlignmentTest, ClusterOutsideTheListIsAlignedOnTheSpot) {
  AlignmentDirectory directory;
  const Framework framework = frameworkFor(
      {{1, {"TTTTT", "CCCCC"}, {{"GATTACAGATTACA", "GATTCAGGATTACA"}}}}, 2, kBuiltInAligner);
  std::ostringstream diagnostics;
  std::vector<std::vector<std::string>> listed;
  alignAll(framework, diagnostics, &listed);

  std::ostringstream console;
  ClusterAlignment alignment(framework, console, diagnostics);
  const Cluster copy = framework.clusters.at(0);
  alignment.beforeCluster(copy);
  alignment.afterRegion(copy, copy.members[0], copy.members[1]);
  alignment.afterLastMember(copy, copy.members[1]);
  EXPECT_EQ(alignment.rows(), listed.at(0));
  EXPECT_EQ(diagnostics.str(), "");
}

std::vector<std::string> builtInHeaders(std::size_t genomes) {
  std::vector<std::string> headers;
  for (std::size_t genome = 0; genome < genomes; ++genome) {
    headers.push_back(">genome " + std::to_string(genome));
  }
  return headers;
}

// Many random regions of two to five genomes, some texts empty, some with other letters, and in
// every eighth the later genomes gained a segment of a few hundred bases between far relatives:
// every row without its gaps is its text, every row has one width, an empty text is all gaps;
// and the rows are the same whether the regions are aligned one by one or four at once.
TEST(RegionAlignerTest, BuiltInRowsKeepEveryTextWhateverTheThreads) {
  std::mt19937 random(31);
  std::vector<std::vector<std::string>> regions;
  for (int trial = 0; trial < 400; ++trial) {
    const std::size_t genomes = 2 + trial % 4;
    const std::string common = randomBases(random, random() % 90);
    const std::string gain = trial % 8 == 3 ? randomBases(random, 200 + random() % 300) : "";
    std::vector<std::string> texts;
    for (std::size_t genome = 0; genome < genomes; ++genome) {
      std::string text = random() % 6 == 0 ? "" : mutated(random, common);
      // Their flanks twice as far apart, so that few words are found in every text.
      if (!gain.empty() && !text.empty()) text = mutated(random, text);
      if (!text.empty() && 2 * genome >= genomes) text.insert(text.size() / 2, mutated(random, gain));
      if (!text.empty() && random() % 5 == 0) text[random() % text.size()] = 'N';
      texts.push_back(text);
    }
    regions.push_back(texts);
  }
  const RegionAligner aligner(kBuiltInAligner, builtInHeaders(5));
  std::vector<RegionRows> serial;
  {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    for (const auto& texts : regions) serial.push_back(aligner.align(texts));
  }
  std::vector<RegionRows> parallel(regions.size());
  {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 4);
    tbb::parallel_for(std::size_t{0}, regions.size(),
                      [&](std::size_t index) { parallel[index] = aligner.align(regions[index]); });
  }
  for (std::size_t index = 0; index < regions.size(); ++index) {
    SCOPED_TRACE("region " + std::to_string(index));
    const auto& texts = regions[index];
    const RegionRows& rows = serial[index];
    EXPECT_EQ(rows.fault, "");
    ASSERT_EQ(rows.rows.size(), texts.size());
    for (std::size_t genome = 0; genome < texts.size(); ++genome) {
      EXPECT_EQ(rows.rows[genome].size(), rows.rows[0].size());
      EXPECT_EQ(withoutGaps(rows.rows[genome]), texts[genome]);
    }
    EXPECT_EQ(parallel[index].rows, rows.rows);
  }
}

TEST(RegionAlignerTest, BuiltInLeavesEqualTextsWithoutGaps) {
  const RegionAligner aligner(kBuiltInAligner, builtInHeaders(3));
  const std::vector<std::string> texts(3, "GATTACAGATTACACCGT");
  EXPECT_EQ(aligner.align(texts).rows, texts);
  const std::vector<std::string> withEmpty = {"GATTACA", "", "GATTACA"};
  EXPECT_EQ(aligner.align(withEmpty).rows,
            (std::vector<std::string>{"GATTACA", "-------", "GATTACA"}));
}

// Texts of one length a few substitutions apart are given back as the rows without the
// partial-order aligner; cross-checked on many random small regions (some of a repeated motif,
// where a shifted alignment scores close, and some with more substitutions than the shortcut
// takes) against the aligner's own rows with their indels centred.
TEST(RegionAlignerTest, BuiltInGivesTheAlignersRowsForTextsOfOneLength) {
  std::mt19937 random(7);
  const RegionAligner aligner(kBuiltInAligner, builtInHeaders(6));
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    const std::size_t genomes = 2 + trial % 5;
    const std::size_t length = 2 + random() % 40;
    std::string first = randomBases(random, length);
    if (trial % 3 == 0) {
      const std::string motif = randomBases(random, 1 + random() % 3);
      for (std::size_t at = 0; at < length; ++at) first[at] = motif[at % motif.size()];
    }
    std::vector<std::string> texts;
    for (std::size_t genome = 0; genome < genomes; ++genome) {
      std::string text = first;
      for (unsigned change = random() % 6; change > 0; --change) {
        text[random() % length] = "ACGT"[random() % 4];
      }
      texts.push_back(genome > 0 && random() % 7 == 0 ? "" : text);
    }
    auto engine = spoa::AlignmentEngine::Create(spoa::AlignmentType::kNW, kMatchScore,
                                                kMismatchScore, kGapOpenScore, kGapExtendScore);
    spoa::Graph graph;
    for (const std::string& text : texts) {
      if (text.empty()) continue;
      graph.AddAlignment(engine->Align(text, graph), text);
    }
    std::vector<std::string> records = graph.GenerateMultipleSequenceAlignment();
    centreIndels(records);
    std::vector<std::string> expected;
    std::size_t record = 0;
    for (const std::string& text : texts) {
      expected.push_back(text.empty() ? std::string(records.front().size(), '-')
                                      : records[record++]);
    }
    if (record < 2) continue;
    EXPECT_EQ(aligner.align(texts).rows, expected);
  }
}

// A region too large for the built-in aligner's score matrices, with no run its texts share to
// pin it at, is written unaligned, with the warning's text, instead of taking gigabytes.
TEST(RegionAlignerTest, BuiltInWritesARegionTooLargeForItUnaligned) {
  std::mt19937 random(3);
  const std::vector<std::string> texts = {randomBases(random, 6000), randomBases(random, 5990),
                                          randomBases(random, 6000)};
  const RegionAligner aligner(kBuiltInAligner, builtInHeaders(3));
  const RegionRows rows = aligner.align(texts);
  EXPECT_EQ(rows.rows, (std::vector<std::string>{texts[0], texts[1] + std::string(10, '-'),
                                                 texts[2]}));
  EXPECT_EQ(rows.fault.rfind("the built-in aligner left no usable alignment for a region of 6000 "
                             "bases; regions it cannot align are written unaligned",
                             0),
            0u)
      << rows.fault;
}

// Texts descended from one ancestor, each base's ancestral position known: the share of the
// true base pairs the built-in aligner puts in one column. Long regions are pinned at the runs
// their texts share, so even one far beyond the score matrices' limit is aligned; a segment
// copied within every text (each word of it twice) is aligned too, and so is a region where one
// genome kept only the last few bases (a deletion of what the others hold), and one where half
// the genomes gained a long segment the others' few dozen bases lie on either side of.
TEST(RegionAlignerTest, BuiltInAlignsLongRegionsAsTheirHistoryHasThem) {
  struct Case {
    const char* name;
    std::size_t length;
    std::size_t genomes;
    unsigned changeOneIn;  // a substitution, and a tenth as often an indel, per this many bases
    bool copied;           // the ancestor's first 800 bases stand twice
    std::size_t kept;      // genome 0 keeps only this many of the ancestor's last bases (0: all)
    double sensitivity;    // the least share of the true pairs aligned
    double precision;      // the least share of the aligned pairs that are true
    std::size_t lost = 0;  // genomes below this one keep only the ancestor's first and last 30
  };
  const std::vector<Case> cases = {
      {"close", 3000, 5, 200, false, 0, 0.99, 0.99},
      {"divergent", 3000, 6, 15, false, 0, 0.95, 0.97},
      {"with a copied segment", 3000, 4, 100, true, 0, 0.97, 0.98},
      {"beyond the limit unpinned", 30000, 4, 300, false, 0, 0.99, 0.99},
      {"one genome kept the last bases", 20000, 4, 300, false, 9, 0.99, 0.99},
      {"half the genomes gained a segment", 3060, 6, 15, false, 0, 0.95, 0.95, 3},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    std::mt19937 random(41);
    std::string ancestor = randomBases(random, one.length);
    if (one.copied) ancestor = ancestor.substr(0, 800) + ancestor;
    std::vector<std::string> texts(one.genomes);
    std::vector<std::vector<int>> origins(one.genomes);  // ancestral position, -1 when inserted
    for (std::size_t g = 0; g < one.genomes; ++g) {
      const std::size_t from = g == 0 && one.kept > 0 ? ancestor.size() - one.kept : 0;
      for (std::size_t at = from; at < ancestor.size(); ++at) {
        if (g < one.lost && at >= 30 && at + 30 < ancestor.size()) continue;
        const unsigned roll = at + 20 >= ancestor.size() ? 20 : random() % (one.changeOneIn * 10);
        if (roll == 0) continue;  // deleted
        if (roll == 1) {
          for (unsigned extra = 0; extra < 1 + random() % 4; ++extra) {
            texts[g] += randomBases(random, 1);
            origins[g].push_back(-1);
          }
        }
        char base = ancestor[at];
        if (roll >= 10 && roll < 20) base = "ACGT"[(std::string("ACGT").find(base) + 1 + random() % 3) % 4];
        texts[g] += base;
        origins[g].push_back(static_cast<int>(at));
      }
    }
    const RegionAligner aligner(kBuiltInAligner, builtInHeaders(one.genomes));
    const RegionRows rows = aligner.align(texts);
    EXPECT_EQ(rows.fault, "");
    ASSERT_EQ(rows.rows.size(), one.genomes);
    std::size_t truePairs = 0;
    std::size_t found = 0;
    std::size_t wrong = 0;
    std::vector<std::vector<int>> columnOrigin(one.genomes);
    for (std::size_t g = 0; g < one.genomes; ++g) {
      EXPECT_EQ(withoutGaps(rows.rows[g]), texts[g]);
      std::size_t next = 0;
      for (char column : rows.rows[g]) {
        columnOrigin[g].push_back(column == '-' ? -2 : origins[g][next++]);
      }
    }
    std::vector<std::vector<int>> counts(one.genomes, std::vector<int>(ancestor.size(), 0));
    for (std::size_t g = 0; g < one.genomes; ++g) {
      for (int origin : origins[g]) counts[g][origin < 0 ? 0 : origin] += origin < 0 ? 0 : 1;
    }
    for (std::size_t at = 0; at < ancestor.size(); ++at) {
      for (std::size_t g = 0; g < one.genomes; ++g) {
        for (std::size_t h = g + 1; h < one.genomes; ++h) truePairs += counts[g][at] * counts[h][at];
      }
    }
    for (std::size_t column = 0; column < rows.rows[0].size(); ++column) {
      for (std::size_t g = 0; g < one.genomes; ++g) {
        for (std::size_t h = g + 1; h < one.genomes; ++h) {
          const int a = columnOrigin[g][column];
          const int b = columnOrigin[h][column];
          if (a == -2 || b == -2) continue;
          if (a >= 0 && a == b) {
            ++found;
          } else {
            ++wrong;
          }
        }
      }
    }
    EXPECT_GE(static_cast<double>(found), one.sensitivity * static_cast<double>(truePairs))
        << found << " of " << truePairs;
    EXPECT_GE(static_cast<double>(found), one.precision * static_cast<double>(found + wrong))
        << wrong << " wrong pairs";
  }
}

}  // namespace
}  // namespace vorlyn
