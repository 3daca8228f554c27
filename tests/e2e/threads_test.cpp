// The vorlyn binary with --threads: the same files and the same console for every thread count,
// and a clear answer to a command line it cannot use.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <sstream>

#include "base/machine.h"
#include "export/gubbins.h"
#include "export/newick.h"
#include "support/run_binary.h"

namespace vorlyn {
namespace {

using testing::readFile;
using testing::runVorlynBinary;
using testing::TempDir;

// Runs the real binary in temporary directories and checks what comes out: exit status, both
// console streams and the files in the output folder. The comparison tests treat a one-thread run
// as the baseline, gather each run into a ThreadedRun and hand pairs of them to expectSameRun,
// which drops timing lines before comparing. Their inputs are either the bundled strains or small
// genomes generated from a seed, written beside the ini file. The command-line tests skip that
// path and inspect the result of a single run directly.
const std::string kExample = std::string(VORLYN_SOURCE_DIR) + "/examples/klebsiella/";

// Every file of a run's output folder, by name.
std::map<std::string, std::string> outputFiles(const std::filesystem::path& directory) {
  // Directory iteration has no fixed order; keying by bare file name lets two runs in different
  // directories be matched file by file. The iterator throws if the output folder is absent, so
  // callers check for it first.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory / "output")) {
    files[entry.path().filename().string()] = readFile(entry.path().string());
  }
  return files;
}

// The console without the elapsed-time lines, the only ones that may differ between runs.
std::string withoutTimes(const std::string& console) {
  // getline strips the line ending and the loop puts one back, so a last line without a newline
  // gains one on both sides of a comparison.
  std::istringstream lines(console);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("elapsed time") == std::string::npos &&
        line.find("Total processing time") == std::string::npos) {
      kept += line + "\n";
    }
  }
  return kept;
}

struct ThreadedRun {
  testing::RunResult result;
  std::map<std::string, std::string> files;
};

ThreadedRun runWithThreads(const std::string& ini, int threads,
                           const std::map<std::string, std::string>& genomes = {},
                           const std::string& options = "") {
  ThreadedRun run;
  TempDir directory;
  for (const auto& [name, text] : genomes) directory.write(name, text);
  // Without an INI the options name the genomes: the collection form.
  if (!ini.empty()) directory.write("run.ini", ini);
  run.result = runVorlynBinary(directory.path().string(),
                               "--threads " + std::to_string(threads) + " " + options +
                                   (ini.empty() ? "" : " run.ini"));
  if (std::filesystem::exists(directory.path() / "output")) {
    run.files = outputFiles(directory.path());
  }
  return run;
}

void expectSameRun(const ThreadedRun& one, const ThreadedRun& other, int threads) {
  SCOPED_TRACE("threads " + std::to_string(threads));
  EXPECT_EQ(other.result.status, one.result.status);
  EXPECT_EQ(withoutTimes(other.result.out), withoutTimes(one.result.out));
  EXPECT_EQ(other.result.err, one.result.err);
  ASSERT_EQ(other.files.size(), one.files.size());
  for (const auto& [name, bytes] : one.files) {
    ASSERT_TRUE(other.files.contains(name)) << name;
    EXPECT_TRUE(testing::runIndependent(name, other.files.at(name)) ==
                testing::runIndependent(name, bytes))
        << name << " differs";
  }
}

TEST(Threads, ExampleGivesTheSameFilesForOneTwoAndFourThreads) {
  const std::string ini = "[ClusterParams]\np=300000\nq=10\nd=500\nc=100\n"
                          "[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n"
                          "[Reference]\nfile=" + kExample + "HS11286.fa\n"
                          "[Query]\nfile1=" + kExample + "NTUH-K2044.fa\nreverse1=0\n"
                          "file2=" + kExample + "MGH78578.fa\nreverse2=0\n"
                          "file3=" + kExample + "Kp1084.fa\nreverse3=1\n";
  const ThreadedRun one = runWithThreads(ini, 1);
  ASSERT_EQ(one.result.status, 0) << one.result.err;
  // Without this, runs that wrote nothing at all would compare as equal.
  ASSERT_FALSE(one.files.empty());
  for (int threads : {2, 4}) expectSameRun(one, runWithThreads(ini, threads), threads);
}

// A small related set: a random root, each genome a copy with substitutions, an inversion, a
// moved piece and a novel insertion of its own.
std::map<std::string, std::string> relatedGenomes(std::uint32_t seed, int count, int length) {
  // One generator feeds the root and then each genome in turn, so adding, removing or reordering a
  // draw changes all the text generated after it.
  std::mt19937 random(seed);
  const auto randomText = [&](int size) {
    std::string text(static_cast<std::size_t>(size), 'A');
    for (char& base : text) base = "ACGT"[random() % 4];
    return text;
  };
  // Gives the reverse complement, so that an inverted piece reads as the opposite strand: AACG is
  // reversed to GCAA and becomes CGTT.
  const auto complemented = [](std::string text) {
    std::reverse(text.begin(), text.end());
    for (char& base : text) base = base == 'A' ? 'T' : base == 'C' ? 'G' : base == 'G' ? 'C' : 'A';
    return text;
  };
  const std::string root = randomText(length);
  std::map<std::string, std::string> genomes;
  for (int g = 0; g < count; ++g) {
    std::string genome = root;
    // A draw may hit an earlier position or pick the base already there, so length / 150 is an
    // upper limit: at most 13 changes for 2000 bases.
    for (int s = 0; s < length / 150; ++s) genome[random() % genome.size()] = "ACGT"[random() % 4];
    // The inversion starts in the first half and is under 50 bases plus an eighth of the genome,
    // so it fits: for 2000 bases it ends at 999 + 299 = 1298 at the latest.
    const std::size_t from = random() % (genome.size() / 2);
    const std::size_t size = 50 + random() % (genome.size() / 8);
    genome.replace(from, size, complemented(genome.substr(from, size)));
    // Halving both numbers places the moved piece mostly ahead of the inversion: from 600 and size
    // 200 invert [600, 800) and move [300, 400). When size exceeds from, the piece also takes in
    // some inverted bases.
    const std::string moved = genome.substr(from / 2, size / 2);
    genome.erase(from / 2, size / 2);
    // The position is drawn after the erase, against the shortened genome, so it is within range.
    genome.insert(random() % genome.size(), moved);
    genome.insert(random() % genome.size(), randomText(40 + static_cast<int>(random() % 200)));
    std::string fasta = ">g" + std::to_string(g) + " related\n";
    // substr stops at the end of the text, so the last line may be shorter than 60 bases.
    for (std::size_t i = 0; i < genome.size(); i += 60) fasta += genome.substr(i, 60) + "\n";
    genomes["g" + std::to_string(g) + ".fa"] = fasta;
  }
  return genomes;
}

TEST(Threads, RandomRelatedSetsGiveTheSameFilesForOneTwoAndFourThreads) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const int count = 2 + static_cast<int>(random() % 6);
    const int length = 2000 + static_cast<int>(random() % 6000);
    // Some sets in one window, some in several, so that Step 2 also meets windows in turn.
    const int p = seed % 3 == 0 ? 1500 : 20000;
    std::string ini = "[ClusterParams]\np=" + std::to_string(p) +
                      "\nq=5\nd=500\nc=30\n[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\n"
                      "factor=3\nfilter=12\n[Reference]\nfile=g0.fa\n[Query]\n";
    for (int k = 1; k < count; ++k) {
      ini += "file" + std::to_string(k) + "=g" + std::to_string(k) + ".fa\nreverse" +
             std::to_string(k) + "=" + (k % 3 == 2 ? "1" : "0") + "\n";
    }
    // Every other set aligned by the built-in aligner, with the exports that hold its whole
    // blocks and the files made of the core's columns.
    if (seed % 2 == 0) {
      ini.replace(ini.find("c=30\n"), 5, "c=30\ndoalign=3\n");
      ini += "[Export]\nxmfa=1\nmaf=1\ncore=1\nrecombination=1\nvcf=1\nsnps=1\ndistances=1\n"
             "summary=1\ntree=fasttree\n";
    }
    const auto genomes = relatedGenomes(seed, count, length);
    const ThreadedRun one = runWithThreads(ini, 1, genomes);
    ASSERT_EQ(one.result.status, 0) << one.result.out << one.result.err;
    for (const char* name : {"vorlyn.recombination.fa", "vorlyn.snps.fa",
                             "vorlyn.constant-sites.txt", "vorlyn.distances.tsv"}) {
      EXPECT_EQ(one.files.contains(name), seed % 2 == 0) << name;
    }
    for (int threads : {2, 4}) expectSameRun(one, runWithThreads(ini, threads, genomes), threads);
    // A scan memory of 1 MiB admits a genome or two at a time instead of one per worker.
    expectSameRun(one, runWithThreads(ini, 2, genomes, "--scan-memory 1"), 2);
  }
}

// Gubbins' files as well: they are made of the recombination alignment alone, Gubbins running on
// two threads from a fixed seed whatever --threads says, so they need no exemption.
TEST(Threads, GubbinsOnACollectionGivesTheSameFilesForOneAndFourThreads) {
  if (machineShare().usableCpus < kGubbinsThreads) {
    GTEST_SKIP() << "Gubbins' RAxML spins two threads: on one CPU a run takes minutes";
  }
  const auto genomes = relatedGenomes(5, 5, 6000);
  const std::string options =
      "--max-distance 1 --recombination gubbins -r g0.fa g1.fa g2.fa g3.fa g4.fa";
  const ThreadedRun one = runWithThreads("", 1, genomes, options);
  ASSERT_EQ(one.result.status, 0) << one.result.out << one.result.err;
  for (const char* name : {"vorlyn.recombination.fa", "vorlyn.gubbins.final_tree.tre",
                           "vorlyn.gubbins.filtered_polymorphic_sites.fasta",
                           "vorlyn.gubbins.recombination_predictions.gff"}) {
    EXPECT_TRUE(one.files.contains(name)) << name;
  }
  expectSameRun(one, runWithThreads("", 4, genomes, options), 4);
}

// The sequence of a FASTA text of one record.
std::string basesOf(const std::string& fasta) {
  std::istringstream lines(fasta);
  std::string bases;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '>') bases += line;
  }
  return bases;
}

std::string reverseComplement(std::string bases) {
  std::reverse(bases.begin(), bases.end());
  for (char& base : bases) base = base == 'A' ? 'T' : base == 'C' ? 'G' : base == 'G' ? 'C' : 'A';
  return bases;
}

// A set with a draft (a genome cut into records, two of them reverse-complemented, out of
// order), the tree of its core and its pictures: the same files for one and four threads, the
// tracks in the tree's order from the reference on.
TEST(Threads, ADraftWithItsTreeAndPicturesGivesTheSameFilesForOneAndFourThreads) {
  std::map<std::string, std::string> genomes = relatedGenomes(5, 5, 8000);
  const std::string whole = basesOf(genomes.at("g3.fa"));
  const std::size_t quarter = whole.size() / 4;
  std::string draft;
  for (const std::size_t piece : {2u, 0u, 3u, 1u}) {
    std::string bases = whole.substr(piece * quarter, piece == 3 ? std::string::npos : quarter);
    if (piece % 2 == 1) bases = reverseComplement(bases);
    draft += ">g3_piece" + std::to_string(piece) + "\n" + bases + "\n";
  }
  genomes["g3.fa"] = draft;
  std::string ini = "[ClusterParams]\np=20000\nq=5\nd=500\nc=30\ndoalign=3\n[MumParams]\n"
                    "anchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=12\n[Reference]\nfile=g0.fa\n"
                    "[Query]\n";
  for (int k = 1; k < 5; ++k) {
    ini += "file" + std::to_string(k) + "=g" + std::to_string(k) + ".fa\nreverse" + std::to_string(k) + "=0\n";
  }
  ini += "[Export]\ncore=1\ntree=fasttree\npicture=1\n";
  const ThreadedRun one = runWithThreads(ini, 1, genomes);
  ASSERT_EQ(one.result.status, 0) << one.result.out << one.result.err;
  ASSERT_TRUE(one.files.contains("vorlyn.tree.nwk"));
  const std::string& svg = one.files.at("vorlyn.svg");
  EXPECT_NE(svg.find("class=\"record-boundary\""), std::string::npos);
  EXPECT_NE(svg.find(" flipped</text>"), std::string::npos) << "no record of g3 drawn flipped";
  std::vector<std::string> leaves = newickLeafNames(one.files.at("vorlyn.tree.nwk"));
  std::rotate(leaves.begin(), std::find(leaves.begin(), leaves.end(), "g0"), leaves.end());
  std::vector<std::string> tracks;
  const std::regex name("font-weight=\"bold\" fill=\"#222222\">(g[0-9])</text>");
  for (auto at = std::sregex_iterator(svg.begin(), svg.end(), name); at != std::sregex_iterator(); ++at) {
    tracks.push_back((*at)[1].str());
  }
  EXPECT_EQ(tracks, leaves);
  expectSameRun(one, runWithThreads(ini, 4, genomes), 4);
}

struct BadCommandLine {
  // Becomes the suffix of the test's name, so it must be unique among the rows and hold only
  // characters GoogleTest accepts there.
  const char* name;
  const char* arguments;
  const char* diagnostic;  // a part of what standard error must say
};

class BadCommandLineRun : public ::testing::TestWithParam<BadCommandLine> {};

TEST_P(BadCommandLineRun, EndsWithTheUsageLine) {
  TempDir directory;
  // The ini file exists but names an absent genome. The expected diagnostic, the usage line and
  // the lack of an output folder together show that the run ended over its arguments.
  directory.write("run.ini", "[Reference]\nfile=absent.fa\n");
  const auto result = runVorlynBinary(directory.path().string(), GetParam().arguments);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find(GetParam().diagnostic), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("usage: vorlyn [options] config.ini"), std::string::npos)
      << result.err;
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "output"));
}

// The rows cover values out of range, values that are not wholly a number, an empty or absent
// value, and options placed after the ini path. "-2" after --threads is expected to be reported as
// a bad value, not as an unknown option.
INSTANTIATE_TEST_SUITE_P(
    Rows, BadCommandLineRun,
    ::testing::Values(
        BadCommandLine{"UnknownOption", "--fast run.ini", "unknown option --fast"},
        BadCommandLine{"ShortOption", "-t 2 run.ini", "unknown option -t"},
        BadCommandLine{"ZeroThreads", "--threads 0 run.ini", "not \"0\""},
        BadCommandLine{"NegativeThreads", "--threads -2 run.ini", "not \"-2\""},
        BadCommandLine{"WordForThreads", "--threads many run.ini", "not \"many\""},
        BadCommandLine{"TrailingText", "--threads=3x run.ini", "not \"3x\""},
        BadCommandLine{"TooMany", "--threads 100000 run.ini", "not \"100000\""},
        BadCommandLine{"EmptyValue", "--threads= run.ini", "not \"\""},
        BadCommandLine{"MissingValue", "run.ini --threads", "--threads needs a number"},
        BadCommandLine{"OptionAfterPath", "run.ini --quiet", "unknown option --quiet"},
        BadCommandLine{"ZeroScanMemory", "--scan-memory 0 run.ini",
                       "--scan-memory takes a whole number of MiB"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Threads, ThreadsWithoutIniIsTheMissingIniError) {
  TempDir directory;
  const auto result = runVorlynBinary(directory.path().string(), "--threads 2");
  EXPECT_EQ(result.status, 1);
  // This error is expected on standard output, whereas the rejected command lines above must leave
  // that stream empty and write to standard error.
  EXPECT_EQ(result.out, "ERROR: No ini file specified!\n");
}

TEST(Threads, BothSpellingsRunAndProgressStaysOffAPipe) {
  const std::string ini = "[ClusterParams]\np=300000\nq=10\nd=500\nc=100\n"
                          "[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\n"
                          "[Reference]\nfile=" + kExample + "HS11286.fa\n"
                          "[Query]\nfile1=" + kExample + "NTUH-K2044.fa\nreverse1=0\n";
  for (const char* arguments : {"--threads=2 run.ini", "run.ini --threads 3", "run.ini"}) {
    TempDir directory;
    directory.write("run.ini", ini);
    const auto result = runVorlynBinary(directory.path().string(), arguments);
    EXPECT_EQ(result.status, 0) << arguments << result.err;
    // Standard error is a file here, not a terminal: no progress lines.
    EXPECT_EQ(testing::withoutFittedDefaults(result.err), "") << arguments;
  }
}

}  // namespace
}  // namespace vorlyn
