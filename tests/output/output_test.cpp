/*
 * Fills small Frameworks by hand, runs the output step on them and compares the resulting files,
 * mostly character for character. Data goes from frameworkOf through hand-set mums, anchors and
 * clusters into writeOutput, and comes back through dir.output, which reads from the output
 * directory. The writer works relative to the current directory, so a ScratchWorkingDir has to be
 * in place before writeOutput is called. The round-trip test also feeds a written MUM file back
 * through loadMumFile and the clustering steps. The last two tests exercise the line wrapping and
 * the buffered file alone, on plain temporary files.
 */
#include "output/output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "cluster/cluster.h"
#include "base/fatal.h"
#include "align/cluster_alignment.h"
#include "base/output_file.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;
using testing::mumAt;
using testing::ScratchWorkingDir;

// Two genomes of lengths 20 and 16. MUMs: m1 and m2 forward, m3 reverse in genome 1. Clusters:
// a region entry (positions 15..19 and 11..15), {m1, m2}, and {m3} alone.
struct SmallRun {
  Framework framework = frameworkOf({"ACGTTGCAAGGCTTAACCGA", "TTGCAACCGTAGGCAT"});
  Mum m1 = mumAt({1, 2}, 4);
  Mum m2 = mumAt({7, 8}, 3);
  // The second list holds one strand flag per genome: 1 is forward, 0 is reverse. The start stays
  // a forward-strand position, so in genome 1 this MUM covers 3..5 whatever its strand.
  Mum m3 = mumAt({12, 3}, 3, {1, 0});

  SmallRun() {
    // The matches need not agree in sequence (m1 is CGTT in one genome and GCAA in the other),
    // because the writer copies text by position and does not compare it.
    framework.mums = {m1, m2, m3};
    // m2 is left out on purpose, so that the anchors file can only come out right if it is written
    // from this list and not from mums.
    framework.anchors = {m1, m3};
    // The second argument is the entry's type: 0 for a region between clusters, 1 for a cluster
    // proper. One-base MUMs mark the two corners of the region, so 15 and 19 give a span of 5 in
    // genome 0, and 11 and 15 give 5 in genome 1.
    Cluster region(mumAt({15, 11}, 1), 0);
    region.addMum(mumAt({19, 15}, 1));
    Cluster pair(m1, 1);
    pair.addMum(m2);
    // The region comes first although it lies behind the others in the genomes. The expected files
    // keep this order, so the writer must follow the list and not sort by position.
    framework.clusters = {region, pair, Cluster(m3, 1)};
  }
};

// The two lines that open the files: the length of the first genome, then the lengths of all
// genomes, each followed by a comma. loadMumFile expects matches only after them.
constexpr const char* kHeader = "20\n20,16,\n";

TEST(WriteOutput, FilesOfASmallRun) {
  ScratchWorkingDir dir;
  SmallRun run;
  std::vector<float> history;
  writeOutput(run.framework, "vorlyn", history);

  // For a reverse member this file shows the reverse complement: m3 covers CAA at 3..5 of genome 1
  // and is written as TTG. The start is still printed as a plain 3.
  EXPECT_EQ(dir.output("vorlyn.mums"), std::string(kHeader) +
                                           "1  2  4\nCGTT\nGCAA\n"
                                           "7  8  3\nAAG\nGTA\n"
                                           "12  3  3\nTTA\nTTG\n");
  // Here the same m3 is written as CAA, the forward text of genome 1. The two files differ in this
  // point, so one routine cannot serve both without a switch.
  EXPECT_EQ(dir.output("vorlyn.anchors"), std::string(kHeader) +
                                              "1  2  4\nCGTT\nGCAA\n"
                                              "12  3  3\nTTA\nCAA\n");
  // The alignment file is created even when nothing is aligned, and stays empty, without the
  // header lines.
  EXPECT_TRUE(std::filesystem::exists(dir.scratch().path() / "output" / "vorlyn.align"));
  EXPECT_EQ(dir.output("vorlyn.align"), "");
  // Sequence text is replaced by x in this file. A REGION starts where the previous member ends
  // and runs to the next one: 15 + 1 = 16 and 19 - 16 = 3. Reverse genomes get negative numbers:
  // m3 covers 3..5, so its cluster line has -6, one past its last base, and size -3, while its MUM
  // line has the negated start, -3.
  EXPECT_EQ(dir.output("vorlyn.vorlyn"),
            std::string(kHeader) +
                // the region entry
                "CLUSTER \n15 11 5 5 \nx\nx\n{ \n"
                "MUM \n15  11  1\nx\nx\n"
                "REGION \n16  12  3  3  \nx\nx\n"
                "MUM \n19  15  1\nx\nx\n} \n"
                // m1 and m2
                "CLUSTER \n1 2 9 9 \nx\nx\n{ \n"
                "MUM \n1  2  4\nx\nx\n"
                "REGION \n5  6  2  2  \nx\nx\n"
                "MUM \n7  8  3\nx\nx\n} \n"
                // m3 alone, reverse in genome 1
                "CLUSTER \n12 -6 3 -3 \nx\nx\n{ \n"
                "MUM \n12  -3  3\nx\nx\n} \n");
  // The cluster line starts with the entry's type, 0 or 1, ahead of the starts and sizes. The
  // sequences span the whole entry, gaps included, and are read on the cluster's strand. MUMs and
  // regions are listed in two separate blocks, and REGIONS is printed even when it has no lines.
  EXPECT_EQ(dir.output("vorlyn.data"),
            std::string(kHeader) +
                "CLUSTER \n0 15 11 5 5 \n>genome1\nACCGA\n>genome2\nGGCAT\n\n"
                "MUMS \n15  11  1\n19  15  1\nREGIONS \n16  12  3  3  \n"
                "CLUSTER \n1 1 2 9 9 \n>genome1\nCGTTGCAAG\n>genome2\nGCAACCGTA\n\n"
                "MUMS \n1  2  4\n7  8  3\nREGIONS \n5  6  2  2  \n"
                "CLUSTER \n1 12 -6 3 -3 \n>genome1\nTTA\n>genome2\nTTG\n\n"
                "MUMS \n12  -3  3\nREGIONS \n");
  EXPECT_EQ(dir.output("vorlyn.log").rfind("Number of sequences analyzed:         2\n\n", 0), 0u);
  // One call adds exactly one entry to the caller's history.
  EXPECT_EQ(history.size(), 1u);
}

TEST(WriteOutput, ReverseClusterLines) {
  ScratchWorkingDir dir;
  Framework framework = frameworkOf({"ACGTTGCAAGGCTTAACCGA", "TTGCAACCGTAGGCAT"});
  // Genome 1 on the reverse strand: the second member lies before the first.
  const Mum first = mumAt({0, 10}, 3, {1, 0});
  // In genome 1 the first member covers 10..12 and the second 5..7, so the cluster spans 5..12:
  // start -13, size -8. The gap is 8..9, given as -10 with size 2, which counts from the end
  // nearer the first member.
  const Mum second = mumAt({4, 5}, 3, {1, 0});
  Cluster cluster(first, 1);
  cluster.addMum(second);
  framework.mums = {first, second};
  framework.clusters = {cluster};
  std::vector<float> history;
  writeOutput(framework, "vorlyn", history);
  EXPECT_EQ(dir.output("vorlyn.vorlyn"), std::string(kHeader) +
                                             "CLUSTER \n0 -13 7 -8 \nx\nx\n{ \n"
                                             "MUM \n0  -10  3\nx\nx\n"
                                             "REGION \n3  -10  1  2  \nx\nx\n"
                                             "MUM \n4  -5  3\nx\nx\n} \n");
  // Genome 1's cluster text: the reverse complement of positions 5..12.
  EXPECT_EQ(dir.output("vorlyn.data"), std::string(kHeader) +
                                           "CLUSTER \n1 0 -13 7 -8 \n"
                                           ">genome1\nACGTTGC\n>genome2\nCCTACGGT\n\n"
                                           "MUMS \n0  -10  3\n4  -5  3\n"
                                           "REGIONS \n3  -10  1  2  \n");
}

// What runs beside the files sees them all written, or their failure first.
TEST(WriteOutput, WorkBesideTheFilesFailsAfterThem) {
  ScratchWorkingDir dir;
  Framework framework = frameworkOf({"ACGTACGTAC", "ACGTACG"});
  std::vector<float> history;
  bool ran = false;
  // The callable passed last runs along with the writing. Its exception must reach the caller, but
  // only once the files are finished, which the checks below confirm.
  EXPECT_THROW(writeOutput(framework, "vorlyn", history,
                           [&] {
                             ran = true;
                             throw std::runtime_error("beside");
                           }),
               std::runtime_error);
  EXPECT_TRUE(ran);
  for (const char* name : {"vorlyn.mums", "vorlyn.anchors", "vorlyn.vorlyn", "vorlyn.data"}) {
    EXPECT_EQ(dir.output(name), "10\n10,7,\n") << name;
  }
  EXPECT_EQ(dir.output("vorlyn.log").rfind("Number of sequences analyzed:         2\n\n", 0), 0u);
}

TEST(WriteOutput, HeaderOfGenomesOfLengthsTenAndSeven) {
  ScratchWorkingDir dir;
  Framework framework = frameworkOf({"ACGTACGTAC", "ACGTACG"});
  std::vector<float> history;
  writeOutput(framework, "other", history);
  // The second argument of writeOutput is the stem of the file names. With empty lists each of
  // these files consists of the header alone.
  for (const char* name : {"other.mums", "other.anchors", "other.vorlyn", "other.data"}) {
    EXPECT_EQ(dir.output(name), "10\n10,7,\n") << name;
  }
}

TEST(WriteOutput, ClusterTextsOfEightyAndOneHundredSixtyBases) {
  ScratchWorkingDir dir;
  std::mt19937 random(7);
  const std::string genome = testing::randomBases(random, 200);
  // The lengths are multiples of 80, where a careless wrap would add an empty line after the last
  // full one. With one genome, each line of numbers has a single start and size. Only clusters is
  // filled, so this file's MUMS lines must come from the cluster members.
  Framework framework = frameworkOf({genome});
  Cluster eighty(mumAt({0}, 80), 1);
  Cluster hundredSixty(mumAt({20}, 160), 1);
  framework.clusters = {eighty, hundredSixty};
  std::vector<float> history;
  writeOutput(framework, "vorlyn", history);
  EXPECT_EQ(dir.output("vorlyn.data"),
            "200\n200,\n"
            "CLUSTER \n1 0 80 \n>genome1\n" + genome.substr(0, 80) + "\n\nMUMS \n0  80\nREGIONS \n"
            "CLUSTER \n1 20 160 \n>genome1\n" + genome.substr(20, 80) + "\n" +
                genome.substr(100, 80) + "\n\nMUMS \n20  160\nREGIONS \n");
}

// The stretch between two members that the alignment will take, on the cluster's strand.
TEST(RegionText, StrandsAndOverlaps) {
  // The last argument tells whether the genome is read forward. Members are passed in cluster
  // order, so on the reverse strand the first one lies at the higher positions.
  const Framework framework = frameworkOf({"ACGTTGCAAGGCTTAACCGA", "TTGCAACCGTAGGCAT"});
  const Mum first = mumAt({0, 10}, 3, {1, 0});
  const Mum second = mumAt({4, 5}, 3, {1, 0});
  EXPECT_EQ(regionText(framework, 0, first, second, true), "T");
  EXPECT_EQ(regionText(framework, 1, first, second, false), "AC");  // rc of "GT" at 8..9
  EXPECT_EQ(memberText(framework, 1, second, false), "GGT");        // rc of "ACC" at 5..7
  // Overlapping members on the reverse strand: the region line shows -2, the text is empty.
  const Mum overlapping = mumAt({4, 9}, 3, {1, 0});
  EXPECT_EQ(regionText(framework, 1, first, overlapping, false), "");
  // Adjacent members leave a gap of zero in both genomes: 0..2 is followed by 3, and 7..9 by 10.
  const Mum touching = mumAt({3, 7}, 3, {1, 0});
  EXPECT_EQ(regionText(framework, 0, first, touching, true), "");
  EXPECT_EQ(regionText(framework, 1, first, touching, false), "");
}

// Logs each hook call in order, naming a MUM by its start in genome 0, so that the whole sequence
// can be compared as one list of strings.
struct RecordingAlignment : ClusterAlignmentHooks {
  std::vector<std::string> calls;
  static std::string at(const Mum& mum) { return std::to_string(mum.starts.at(0)); }
  void beforeCluster(const Cluster& c) override { calls.push_back("before " + at(c.members[0])); }
  void afterRegion(const Cluster&, const Mum& member, const Mum& next) override {
    calls.push_back("region " + at(member) + "-" + at(next));
  }
  void afterLastMember(const Cluster&, const Mum& last) override {
    calls.push_back("last " + at(last));
  }
  void afterCluster(const Cluster& c) override { calls.push_back("after " + at(c.members[0])); }
  void afterAllClusters() override { calls.push_back("all"); }
};

TEST(WriteOutput, HandsOnlyClustersProperToTheAlignment) {
  ScratchWorkingDir dir;
  SmallRun run;
  RecordingAlignment alignment;
  std::vector<float> history;
  writeOutputWith(run.framework, "vorlyn", history, alignment);
  // The region entry at 15 triggers no call at all. A cluster gets one region call per pair of
  // neighbouring members, so m3 on its own goes straight from "before" to "last".
  EXPECT_EQ(alignment.calls, (std::vector<std::string>{"before 1", "region 1-7", "last 7",
                                                        "after 1", "before 12", "last 12",
                                                        "after 12", "all"}));
}

TEST(WriteOutput, CreatesAMissingOutputDirectory) {
  // Passing false leaves the output directory out, so that the writer has to make it.
  ScratchWorkingDir dir(false);
  SmallRun run;
  run.framework.doalign = 1;
  std::vector<float> history;
  ::testing::internal::CaptureStdout();
  writeOutput(run.framework, "vorlyn", history);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Step 7: Writing output files & Aligning VORLYN clusters...\n"
            "VORLYN:: \".\\output\" directory does not exist, creating...\n"
            "Aligning cluster #    1 (out of 1)\rAligning cluster #    2 (out of 1)\n");
  EXPECT_EQ(dir.output("vorlyn.mums").rfind(kHeader, 0), 0u);
}

TEST(WriteOutput, EndsTheRunWhenTheDirectoryCannotBeMade) {
  ScratchWorkingDir dir(false);
  // A plain file with the name of the directory makes its creation fail.
  dir.scratch().write("output", "a file where the directory should be");
  SmallRun run;
  std::vector<float> history;
  ::testing::internal::CaptureStdout();
  try {
    writeOutput(run.framework, "vorlyn", history);
    // Non-fatal, so the test goes on to GetCapturedStdout below and the capture is ended on this
    // path too.
    ADD_FAILURE() << "went on without an output directory";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.consoleLine, "VORLYN:: error creating output directory, exiting..");
    EXPECT_EQ(error.status, 1);
  }
  // The error line is carried by the FatalError and is not printed here, so the captured text has
  // just the notice about the missing directory.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "VORLYN:: \".\\output\" directory does not exist, creating...\n");
}

TEST(WriteOutput, RunWithoutMumsWritesEveryFile) {
  ScratchWorkingDir dir;
  Framework framework = frameworkOf({"ACGTACGTAC", "ACGTACG"});
  // Clustering runs once to find the clusters to drop and again on what is left. Each of these
  // steps has to accept empty lists.
  clusterMums(framework);
  dropShortClusters(framework);
  clusterMums(framework);
  buildInterClusterRegions(framework);
  std::vector<float> history;
  writeOutput(framework, "vorlyn", history);
  EXPECT_EQ(writeUnaligned(framework), 0);
  for (const char* name : {"vorlyn.mums", "vorlyn.anchors", "vorlyn.vorlyn", "vorlyn.data"}) {
    EXPECT_EQ(dir.output(name), "10\n10,7,\n") << name;
  }
  EXPECT_NE(dir.output("vorlyn.log").find("Number of clusters created:   NONE\n"),
            std::string::npos);
  EXPECT_EQ(dir.output("vorlyn.unalign"),
            ">1:0-9 + genome1\nACGTACGTA\n=\n>2:0-6 + genome2\nACGTAC\n=\n");
}

// A MUM file written from one Framework and read into a fresh one over the same genomes gives
// the same MUMs and the same framework file.
TEST(WriteOutput, MumFileRoundTrip) {
  // The fixed seed makes a failure repeatable.
  std::mt19937 random(99);
  std::vector<std::string> genomes;
  for (int g = 0; g < 3; ++g) genomes.push_back(testing::randomBases(random, 400));
  // Collinear runs of forward MUMs, broken now and then in genome 2; each MUM's text is copied
  // from genome 0 into the others, as a file of matches holds only matches.
  std::vector<Mum> mums;
  std::vector<std::int64_t> next = {0, 0, 0};
  while (true) {
    const std::int64_t length = 2 + random() % 8;
    std::vector<std::int64_t> starts;
    // Starts lie 0 to 5 past the previous end. About one time in five genome 2 jumps 15 further,
    // which shifts it against genome 0 by at least 15 - 5 = 10, more than the d of 6 set below.
    for (std::size_t g = 0; g < 3; ++g) {
      starts.push_back(next[g] + random() % 6 + (g == 2 && random() % 5 == 0 ? 15 : 0));
    }
    if (starts[0] + length > 380 || starts[1] + length > 380 || starts[2] + length > 380) break;
    mums.push_back(mumAt(starts, length));
    for (std::size_t g = 0; g < 3; ++g) {
      genomes[g].replace(static_cast<std::size_t>(starts[g]), static_cast<std::size_t>(length),
                         genomes[0], static_cast<std::size_t>(starts[0]),
                         static_cast<std::size_t>(length));
      next[g] = mums.back().ends[g];
    }
  }
  Framework original = frameworkOf(genomes);
  original.d = 6;
  original.c = 8;
  for (const Mum& mum : mums) testing::keepMums(original, {mum});
  // The steps both runs share. dropShortClusters needs clusters to judge, so original is clustered
  // once before this, while for reread loadMumFile takes the place of both keepMums and that first
  // clustering.
  auto runSteps = [](Framework& framework) {
    dropShortClusters(framework);
    clusterMums(framework);
    buildInterClusterRegions(framework);
  };
  clusterMums(original);
  runSteps(original);
  // Guards against a run with hardly any clusters, which would make the comparison below say
  // little.
  ASSERT_GT(original.clusters.size(), 3u);

  ScratchWorkingDir dir;
  std::vector<float> history;
  writeOutput(original, "vorlyn", history);
  // Both results are put aside now, because the second writeOutput uses the same stem and replaces
  // these files.
  const std::string firstFramework = dir.output("vorlyn.vorlyn");
  const std::string mumFile = dir.scratch().write("read.mums", dir.output("vorlyn.mums"));

  Framework reread = frameworkOf(genomes);
  reread.d = original.d;
  reread.c = original.c;
  loadMumFile(reread, mumFile);
  runSteps(reread);
  // Fatal on a mismatch, since the loop indexes both lists with the same k.
  ASSERT_EQ(reread.mums.size(), original.mums.size());
  for (std::size_t k = 0; k < reread.mums.size(); ++k) {
    EXPECT_EQ(reread.mums[k].starts, original.mums[k].starts);
    EXPECT_EQ(reread.mums[k].ends, original.mums[k].ends);
    EXPECT_EQ(reread.mums[k].length, original.mums[k].length);
    EXPECT_EQ(reread.mums[k].strands, original.mums[k].strands);
  }
  writeOutput(reread, "vorlyn", history);
  EXPECT_EQ(dir.output("vorlyn.vorlyn"), firstFramework);
  EXPECT_EQ(dir.output("vorlyn.mums"), testing::readWholeFile(mumFile));
}

// ---- the text-block writer and the buffered file ----

TEST(TextBlock, LinesOfEightyCharacters) {
  testing::TempDir dir;
  const std::string text(200, 'G');
  const std::string line(80, 'G');
  struct Case {
    std::size_t length;
    std::size_t minLastPiece;
    std::string expected;
  };
  // A last piece shorter than minLastPiece is dropped: with 2, 81 characters lose their final G
  // and 82 keep both. With 0, empty text still gives one newline, but 80 characters give no extra
  // empty line.
  const std::vector<Case> cases = {
      {0, 0, "\n"},
      {1, 0, "G\n"},
      {80, 0, line + "\n"},
      {81, 0, line + "\nG\n"},
      {160, 0, line + "\n" + line + "\n"},
      {0, 2, ""},
      {1, 2, ""},
      {2, 2, "GG\n"},
      {81, 2, line + "\n"},
      {82, 2, line + "\nGG\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + " characters, last piece at least " +
                 std::to_string(c.minLastPiece));
    const auto path = dir.path() / "block.txt";
    {
      // The inner scope destroys the OutputFile, and so writes out what it still buffers, before
      // the file is read back.
      OutputFile out(path.string());
      writeTextBlock(out, std::string_view(text).substr(0, c.length), c.minLastPiece);
    }
    EXPECT_EQ(testing::readWholeFile(path), c.expected);
  }
}

TEST(OutputFileTest, ManyMegabytesArriveWhole) {
  testing::TempDir dir;
  const auto path = dir.path() / "big.txt";
  std::string expected;
  {
    OutputFile out(path.string());
    // A single piece of 3 MiB, written in the middle of the short lines, must land in order
    // between what was buffered before it and what follows.
    const std::string longPiece(3 << 20, 'T');
    for (std::int64_t k = -200000; k < 200000; ++k) {
      out << k << ' ' << "line" << '\n';
      expected += std::to_string(k) + " line\n";
      if (k == 0) {
        out << longPiece;
        expected += longPiece;
      }
    }
    // The largest 64-bit unsigned value would come out as -1 if it were formatted as signed.
    out << std::uint64_t{18446744073709551615u} << '\n';
    expected += "18446744073709551615\n";
  }
  EXPECT_EQ(testing::readWholeFile(path), expected);
}

}  // namespace
}  // namespace vorlyn
