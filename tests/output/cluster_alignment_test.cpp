/*
 * Builds small genomes with known clusters, runs the cluster alignment on them and checks the
 * files and rows it leaves. A ClusterPlan is laid out as sequences and clusters by frameworkFor,
 * and alignAll then makes the alignment's calls in the writer's order. The main check,
 * expectSoundAlignment, reads the files back and compares them, gaps removed, with text cut
 * straight from the sequences. Files and aligner programs are found relative to the working
 * directory, so an AlignmentDirectory must exist before anything is aligned. The aligner is a real
 * program, a shell script standing in for one, or absent on purpose.
 */
#include "output/cluster_alignment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "output/output.h"
#include "support/framework_builder.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;
using testing::randomBases;
using testing::readFile;
using testing::WorkingDirectory;

// Reads the text backwards while copying, then complements in place, so "AAC" becomes "GTT". Only
// upper-case A, C, G and T are meant: whatever is not A, T or C comes out as C.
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
  // 0 marks a cluster that gets no alignment and no file number; the tests put such clusters
  // between valid ones to show that they are passed over.
  std::int32_t valid = 1;
  // At least one is needed, as the cluster is built from the first. There is one region fewer than
  // there are members.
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
      // Keeps clusters apart and off the start of the genome: the first member of the first
      // cluster begins at position 6.
      layouts[genome] += "GTTGCA";
      for (std::size_t member = 0; member < plan.members.size(); ++member) {
        // Taken before the member is appended, so it is the member's start in the forward layout;
        // reversed genomes have it converted further down.
        starts.back()[member][genome] = static_cast<std::int64_t>(layouts[genome].size());
        layouts[genome] += plan.members[member];
        // No region follows the last member, and plan.regions has no entry for it.
        if (member + 1 < plan.members.size()) layouts[genome] += plan.regions[member][genome];
      }
    }
  }
  for (std::size_t genome = 0; genome < genomes; ++genome) {
    // The list may be shorter than the number of genomes, or empty as by default; genomes beyond
    // its end are forward.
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
          // Reversing a genome of length L moves a member of length n from p to L - p - n. For
          // example, a member of 5 at 6 in a genome of 20 covers 6 to 10 and then 9 to 13. Later
          // members so get smaller positions than earlier ones.
          positions[genome] = framework.genomeLength(genome) - positions[genome] - length;
        }
      }
      Mum mum(positions, length);
      for (std::size_t genome = 0; genome < genomes; ++genome) {
        if (genome < reverse.size() && reverse[genome]) mum.strands[genome] = 0;
      }
      members.push_back(mum);
    }
    // Members are added in layout order, on reversed genomes too, since a cluster is read from its
    // first member to its last.
    Cluster built(members.front(), plans[cluster].valid);
    for (std::size_t member = 1; member < members.size(); ++member) built.addMum(members[member]);
    framework.clusters.push_back(built);
  }
  return framework;
}

// The genome's stretch of a cluster as the data file shows it.
std::string clusterText(const Framework& framework, const Cluster& cluster, std::size_t genome) {
  // On the reverse strand the first member stands highest in the sequence and the last one lowest.
  // The stretch therefore begins at the last member's start, ends - last.length, and runs to the
  // first member's end, starts + first.length; the difference of the two is the length computed
  // below. For a single member it comes to the member's own length.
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
                     std::vector<std::vector<std::string>>* rowsPerCluster = nullptr) {
  // The order of calls matters: beforeCluster, afterRegion for each pair of neighbouring members,
  // afterLastMember, then afterCluster. A cluster with one member has no pairs and goes straight
  // to afterLastMember. The progress text is returned, while warnings go to the caller's stream so
  // that tests can check the two apart.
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
    // Has to be read before the next cluster begins, while the rows are still those of this one.
    if (rowsPerCluster != nullptr) rowsPerCluster->push_back(alignment.rows());
  }
  // Called even when no cluster was valid; it ends the progress line, and the file of all clusters
  // is expected after it.
  alignment.afterAllClusters();
  return console.str();
}

// The rows of an alignment file, after checking its headers and its 80-column lines.
std::vector<std::string> readRows(const std::string& path, const Framework& framework) {
  std::istringstream in(readFile(path));
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(in, line)) {
    // A header opens a new row, and rows.size() is at that moment the index of the genome it must
    // belong to. A header too many makes at() throw.
    if (!line.empty() && line.front() == '>') {
      EXPECT_EQ(line, framework.headers.at(rows.size()));
      rows.emplace_back();
      continue;
    }
    EXPECT_LE(line.size(), 80u);
    EXPECT_FALSE(rows.empty());
    // Joins the wrapped lines again. The guard keeps back() off an empty list when sequence text
    // comes before the first header. Blank lines add nothing, so an empty row reads as an empty
    // string.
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
    // The line after "CLUSTER " begins with "0 " for a cluster that is not valid. The loop stops
    // one line early so that this look ahead stays inside the list.
    if (lines[i] != "CLUSTER " || lines[i + 1].starts_with("0 ")) continue;
    texts.emplace_back();
    std::size_t next = i + 2;
    for (std::size_t genome = 0; genome < framework.genomeCount; ++genome) {
      EXPECT_EQ(lines.at(next++), framework.headers.at(genome));
      std::string text;
      // A genome's text runs until the next genome's header; the last genome has no such header
      // and ends at a blank line or the end of the file. Testing for the last genome first keeps
      // headers.at from being asked for one too many.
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

std::string withoutGaps(std::string row) {
  row.erase(std::remove(row.begin(), row.end(), '-'), row.end());
  return row;
}

// Every valid cluster's file holds rows of one length that give back the cluster texts, and
// the all-clusters file holds them all, in order.
void expectSoundAlignment(const Framework& framework) {
  // Collects each genome's rows over the valid clusters, in order, for comparison with the file of
  // all clusters at the end.
  std::vector<std::string> together(framework.genomeCount);
  std::size_t number = 0;
  for (const Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0) continue;
    // Only valid clusters are counted, so with valid, invalid, valid the third cluster is in
    // cluster2.aln.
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
  // No file may exist past the last number, which would mean that an invalid cluster had been
  // written as well.
  EXPECT_FALSE(std::filesystem::exists("output/cluster" + std::to_string(number + 1) + ".aln"));
  EXPECT_EQ(readRows("output/vorlyn.alltogether.align", framework), together);
}

// A relative of text with a few substitutions, insertions and deletions.
std::string mutated(std::mt19937& random, const std::string& text) {
  // Of 20 equally likely rolls, 0 drops the base, 1 puts a random base in its place (perhaps the
  // same one), and 2 keeps it and inserts 1 to 3 more after it. The other 17 copy it unchanged.
  std::string result;
  for (char base : text) {
    const auto roll = random() % 20;
    if (roll == 0) continue;
    result += roll == 1 ? randomBases(random, 1)[0] : base;
    if (roll == 2) result += randomBases(random, 1 + random() % 3);
  }
  return result;
}

class AlignmentDirectory : public WorkingDirectory {
 public:
  // The path is relative, so this counts on the base class, constructed first, having made its own
  // directory the current one.
  AlignmentDirectory() { std::filesystem::create_directory("output"); }

  // Puts an executable shell script into the working directory under name.
  void script(const std::string& name, const std::string& body) const {
    write(name, "#!/bin/sh\n" + body);
    // The alignment starts "./mafft" or "./muscle" through a shell, which needs the execute
    // permission.
    std::filesystem::permissions(file(name), std::filesystem::perms::owner_all);
  }
};

struct RealAligner {
  std::string name;  // "mafft" or "muscle"
  // 1 runs mafft, while 2 and -1 both run muscle; 0, used in a test further down, turns alignment
  // off.
  std::int32_t doalign;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter in its
// messages, so it must stay in the namespace of RealAligner.
void PrintTo(const RealAligner& aligner, std::ostream* out) {
  *out << aligner.name << " (doalign " << aligner.doalign << ")";
}

class RealAlignerTest : public ::testing::TestWithParam<RealAligner> {
 protected:
  // Skipping here also keeps the test body from running. The program is linked into the working
  // directory because the alignment calls it as "./" and its name.
  void SetUp() override {
    const std::string installed = "/usr/bin/" + GetParam().name;
    if (!std::filesystem::exists(installed)) GTEST_SKIP() << installed << " is not installed";
    std::filesystem::create_symlink(installed, directory_.file(GetParam().name));
  }
  // Built with the fixture, before SetUp, and anew for each test, so no alignment file is carried
  // over from one to the next.
  AlignmentDirectory directory_;
};

TEST_P(RealAlignerTest, RandomClustersGiveEqualRowsThatKeepEveryGenomeText) {
  std::mt19937 random(7);
  std::vector<ClusterPlan> plans;
  for (int cluster = 0; cluster < 3; ++cluster) {
    // Puts an invalid cluster between valid ones, giving five clusters of which three are aligned.
    // It has region texts too, so it would show if it were not passed over.
    if (cluster > 0) plans.push_back({0, {"A", "C"}, {{"GATTACA", "GATCA", "GAATTACA"}}});
    ClusterPlan plan;
    for (int member = 0; member < 3; ++member) plan.members.push_back(randomBases(random, 15));
    for (int region = 0; region < 2; ++region) {
      // Regions of about 30 and 80 bases, with three members of 15, make rows longer than 80
      // columns, so the wrapping of lines is tested as well.
      const std::string common = randomBases(random, 30 + 50 * region);
      plan.regions.push_back({common, mutated(random, common), mutated(random, common)});
    }
    plans.push_back(plan);
  }
  const Framework framework = frameworkFor(plans, 3, GetParam().doalign, {false, true, false});
  std::ostringstream diagnostics;
  const std::string console = alignAll(framework, diagnostics);
  // Each progress line but the first starts with a carriage return and overwrites the one before;
  // the newline comes only at the very end.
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
      // The two members take 10 columns each, so 20 are taken off to get the region's width. The
      // longest region text has 12 bases, and an alignment cannot be narrower than that.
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
    // Genome 1 has no text here, so gap filling and a reversed genome, number 2, are tested
    // together through the real writer.
    plan.regions.push_back({mutated(random, common), "", mutated(random, common)});
    plans.push_back(plan);
  }
  Framework framework = frameworkFor(plans, 3, GetParam().doalign, {false, false, true});
  for (const Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0) continue;
    framework.mums.insert(framework.mums.end(), cluster.members.begin(), cluster.members.end());
  }
  framework.anchors = framework.mums;
  std::vector<float> coverageHistory;
  ::testing::internal::CaptureStdout();
  writeOutput(framework, "vorlyn", coverageHistory);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Step 7: Writing output files & Aligning VORLYN clusters...\n"
            "Aligning cluster #    1 (out of 1)\rAligning cluster #    2 (out of 1)\n");

  const auto texts = validClusterTexts(readFile("output/vorlyn.data"), framework);
  // Stops here on a wrong count, since the loop below would pass without checking anything if the
  // list were empty.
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

// The last function makes the test names, which must be unique: muscle is listed twice, so its run
// with -1 becomes "muscleNegative".
INSTANTIATE_TEST_SUITE_P(Aligners, RealAlignerTest,
                         ::testing::Values(RealAligner{"mafft", 1}, RealAligner{"muscle", 2},
                                           RealAligner{"muscle", -1}),
                         [](const auto& info) {
                           return info.param.name + (info.param.doalign < 0 ? "Negative" : "");
                         });

TEST(ClusterAlignmentTest, RegionsNoAlignerIsNeededFor) {
  struct Case {
    const char* what;
    std::vector<std::string> regions;
    std::vector<std::string> expectedRegionRows;
  };
  // An aligner is not needed when no genome has more than one character, or when only one genome
  // has text. A lone character lines up as a single column even when the bases differ, and genomes
  // without text get gaps as wide as the text.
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
    // The input file is there although no region was sent to an aligner, and it must be empty.
    EXPECT_TRUE(std::filesystem::exists("temp.seq"));
    EXPECT_EQ(readFile("temp.seq"), "");
    expectSoundAlignment(framework);
  }
}

TEST(ClusterAlignmentTest, SingleMemberAndReverseGenomeRowsAndTheirTextBlocks) {
  AlignmentDirectory directory;
  const std::string longMember(100, 'A');
  const std::string otherMember = "CCCCCGGGGGT";
  // The 100-base member has to wrap as 80 and 20. Genome 1 is stored reversed, yet its rows must
  // read exactly like those of genome 0.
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
  // Built by hand, because frameworkFor sets members one after another and cannot make them
  // overlap. On genome 1 the first member covers 6 to 9 and the second 4 to 7, so they share two
  // positions.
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
  // Genome 0 has the single base C between its members and genome 1 has nothing, hence one gap.
  // The shared bases appear in both members, so genome 1's row holds 8 bases for a stretch of 6;
  // that is why expectSoundAlignment is not used here.
  EXPECT_EQ(rows.at(0), (std::vector<std::string>{"AAAACGGGG", "CGGG-GGGA"}));
}

TEST(ClusterAlignmentTest, ProgressCountsValidClustersAndTheFilesFollowTheCount) {
  AlignmentDirectory directory;
  std::vector<ClusterPlan> plans;
  for (int entry = 0; entry < 25; ++entry) {
    // Entries 0, 2, up to 24 are valid, which makes 13 of the 25.
    plans.push_back({entry % 2 == 0 ? 1 : 0, {"ACGTA", "TTGCA"}, {{"", ""}}});
  }
  const Framework framework = frameworkFor(plans, 2, 1);
  std::ostringstream diagnostics;
  const std::string console = alignAll(framework, diagnostics);
  std::string expected;
  for (int k = 1; k <= 13; ++k) {
    std::ostringstream line;
    // The number is right-aligned in five columns, so from 10 on there is one space less.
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
  // Just the closing newline, with no progress line before it. In the file each header is followed
  // by an empty line in place of a row.
  EXPECT_EQ(alignAll(framework, diagnostics), "\n");
  EXPECT_EQ(readFile("output/vorlyn.alltogether.align"),
            ">genome 0 header\n\n>genome 1 header\n\n");
  EXPECT_FALSE(std::filesystem::exists("output/cluster1.aln"));
}

TEST(ClusterAlignmentTest, WithoutDoalignNothingHappens) {
  AlignmentDirectory directory;
  const Framework framework = frameworkFor({{1, {"A", "C"}, {{"GGG", "GG"}}}}, 2, 0);
  std::ostringstream diagnostics;
  // The calls are made as usual, yet there must be no console text, no output file and not even
  // the aligner's input file.
  EXPECT_EQ(alignAll(framework, diagnostics), "");
  EXPECT_TRUE(std::filesystem::is_empty("output"));
  EXPECT_FALSE(std::filesystem::exists("temp.seq"));
}

// An older MUSCLE gets the classic command line and the header lines, unchanged.
TEST(ClusterAlignmentTest, OlderMuscleGetsTheClassicCommandLine) {
  AlignmentDirectory directory;
  directory.script("muscle",
                   "echo \"$*\" >> muscle.calls\n"
                   "if [ \"$1\" = -version ]; then echo 'MUSCLE v3.8.31'; exit 0; fi\n"
                   "[ \"$*\" = '-in temp.seq -out temp.aln -stable -quiet -gapopen -110' ] || "
                   "exit 2\n"
                   "cp temp.seq sent.seq; cp temp.seq temp.aln\n");
  // The script logs its arguments, accepts only the exact classic command and returns its input as
  // the alignment. That works because the two texts of each region are equally long and need no
  // gaps.
  const Framework framework =
      frameworkFor({{1, {"AAAA", "CCCC", "GGGG"}, {{"ACG", "AGG"}, {"TTAT", "TTTT"}}}}, 2, 2);
  std::ostringstream diagnostics;
  std::vector<std::vector<std::string>> rows;
  alignAll(framework, diagnostics, &rows);
  EXPECT_EQ(diagnostics.str(), "");
  // The version is asked for once, before the first of the two regions, and not again. The copy in
  // sent.seq is overwritten by each run, so it shows the second region.
  EXPECT_EQ(readFile("muscle.calls"),
            "-version\n"
            "-in temp.seq -out temp.aln -stable -quiet -gapopen -110\n"
            "-in temp.seq -out temp.aln -stable -quiet -gapopen -110\n");
  EXPECT_EQ(readFile("sent.seq"), ">genome 0 header\nTTAT\n>genome 1 header\nTTTT\n");
  EXPECT_EQ(rows.at(0), (std::vector<std::string>{"AAAAACGCCCCTTATGGGG", "AAAAAGGCCCCTTTTGGGG"}));
}

TEST(ClusterAlignmentTest, ModernMuscleGetsUniqueLabels) {
  AlignmentDirectory directory;
  if (!std::filesystem::exists("/usr/bin/muscle")) GTEST_SKIP() << "/usr/bin/muscle missing";
  std::filesystem::create_symlink("/usr/bin/muscle", "muscle");
  // Two genomes with the same header line, as when one file is compared with itself.
  Framework framework =
      frameworkFor({{1, {"AAAA", "CCCC"}, {{"GATTACAGATTACA", "", "GATTCAGGATTACA"}}}}, 3, 2);
  framework.headers = {">same", ">same", ">same"};
  std::ostringstream diagnostics;
  alignAll(framework, diagnostics);
  EXPECT_EQ(diagnostics.str(), "");
  // The labels are genome numbers instead of the identical headers. Genome 1 has no text and is
  // left out, but genome 2 keeps its number.
  EXPECT_EQ(readFile("temp.seq"), ">0\nGATTACAGATTACA\n>2\nGATTCAGGATTACA\n");
  expectSoundAlignment(framework);
}

// An aligner that fails, or leaves nothing usable, costs the alignment of its regions but
// never their text; the old "temp.aln" lying around is not taken for a new alignment.
TEST(ClusterAlignmentTest, FailingAlignerLeavesRegionsUnalignedAndWarnsOnce) {
  const std::string mafftLine = "\"./mafft --quiet temp.seq > temp.aln\"";
  const std::string muscleLine =
      "\"./muscle -in temp.seq -out temp.aln -stable -quiet -gapopen -110\"";
  const std::string oldMuscle = "[ \"$1\" = -version ] && echo 'MUSCLE v3.8.31'\n";
  struct Case {
    const char* what;
    std::string aligner;
    std::int32_t doalign;
    std::string script;
    std::string warning;
  };
  // An exit status of 0 is not enough. With mafft the shell empties temp.aln before the program
  // starts, so a silent run leaves an empty file; muscle writes the file itself, so a silent run
  // leaves the old one. A lost record or a changed base must be noticed by comparing with the
  // texts sent. Status 127 is the shell's answer for a command it cannot find.
  const std::vector<Case> cases = {
      {"fails", "mafft", 1, "exit 3\n", mafftLine + " ended with exit status 3"},
      {"writes nothing", "mafft", 1, "exit 0\n", mafftLine + " ended with exit status 0"},
      {"drops a record", "mafft", 1, "printf '>a\\nAC-GT\\n'\n",
       mafftLine + " ended with exit status 0"},
      {"changes a base", "mafft", 1, "sed 's/A/C/' temp.seq\n",
       mafftLine + " ended with exit status 0"},
      {"is missing", "", 1, "", mafftLine + " ended with exit status 127"},
      {"leaves the old file", "muscle", 2, oldMuscle + "exit 0\n",
       muscleLine + " ended with exit status 0"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    AlignmentDirectory directory;
    if (!test.aligner.empty()) directory.script(test.aligner, test.script);
    // What an earlier region's alignment would have left: it fits the first region here.
    directory.write("temp.aln", ">x\nAAAC\n>y\nAA-C\n");
    const Framework framework = frameworkFor(
        {{1, {"TTTTT", "CCCCC", "GGGGG"}, {{"AAAC", "AAC", ""}, {"ACAC", "", "ACACAA"}}}}, 3,
        test.doalign);
    std::ostringstream diagnostics;
    std::vector<std::vector<std::string>> rows;
    alignAll(framework, diagnostics, &rows);
    const std::string warning = diagnostics.str();
    // Two regions fail, but only one line of warning may appear.
    EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;
    EXPECT_NE(warning.find(test.warning), std::string::npos) << warning;
    // Unaligned texts are filled with gaps at the right up to the longest: the first region is 4
    // wide (AAAC, AAC-, ----) and the second 6 (ACAC--, ------, ACACAA).
    EXPECT_EQ(rows.at(0),
              (std::vector<std::string>{"TTTTTAAACCCCCCACAC--GGGGG", "TTTTTAAC-CCCCC------GGGGG",
                                        "TTTTT----CCCCCACACAAGGGGG"}));
  }
}

}  // namespace
}  // namespace vorlyn
