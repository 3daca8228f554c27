// What a run does with the folders and files it is given before any work: the output folder it
// may replace, the files it reads, where --write-ini writes, the output folder however it is
// spelt, and the words of its refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/framework_builder.h"
#include "support/genome_set.h"
#include "support/run_binary.h"

namespace vorlyn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::RunResult;
using testing::runVorlynBinary;
using testing::TempDir;

// Three related genomes a.fa, b.fa, c.fa in the working directory.
void writeGenomes(const TempDir& directory) {
  const testing::GenomeSet set = testing::makeGenomeSet(20270104, 9000);
  for (std::size_t g = 0; g < 3; ++g) {
    directory.write(std::string(1, static_cast<char>('a' + g)) + ".fa",
                    testing::fastaText(set.names[g], set.sequences[g]));
  }
}

std::set<std::string> namesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  }
  return names;
}

RunResult run(const TempDir& directory, const std::string& arguments) {
  return runVorlynBinary(directory.path().string(), arguments);
}

const char* const kCannotCreate = "VORLYN:: error creating output directory, exiting..\n";

// A folder the run is pointed at with -o: what it holds decides whether the run may replace it.
struct FolderCase {
  std::string name;
  std::function<void(const TempDir&)> prepare;
  std::string arguments;
  int status;
  std::string errContains;
  std::set<std::string> namesAfter;  // of "out"; empty: not checked
};

std::ostream& operator<<(std::ostream& stream, const FolderCase& row) { return stream << row.name; }

class OutputFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(OutputFolder, IsReplacedOnlyWhenARunMadeIt) {
  const FolderCase& row = GetParam();
  TempDir directory;
  writeGenomes(directory);
  row.prepare(directory);
  const RunResult result = run(directory, row.arguments);
  EXPECT_EQ(result.status, row.status) << result.out << result.err;
  EXPECT_NE(result.err.find(row.errContains), std::string::npos) << result.err;
  if (row.status != 0) {
    EXPECT_EQ(result.out, kCannotCreate) << "refused before any work";
  }
  if (!row.namesAfter.empty()) {
    EXPECT_EQ(namesIn(directory.path() / "out"), row.namesAfter);
  }
}

void userFolder(const TempDir& directory) {
  fs::create_directory(directory.path() / "out");
  directory.write("out/notes.txt", "notes\n");
  fs::create_directory(directory.path() / "out/sub");
  directory.write("out/sub/data.csv", "1,2\n");
}

const std::set<std::string> kUsersFiles = {"notes.txt", "sub/"};

INSTANTIATE_TEST_SUITE_P(
    Rows, OutputFolder,
    ::testing::Values(
        FolderCase{"UsersFolderIsRefused", userFolder, "-r a.fa b.fa -o out", 1,
                   "ERROR: out holds what no run made (notes.txt, sub/), and a run replaces its "
                   "output folder whole: name a new or empty folder with -o, or add --force",
                   kUsersFiles},
        FolderCase{"ManyEntriesAreCounted",
                   [](const TempDir& d) {
                     fs::create_directory(d.path() / "out");
                     for (const char* name : {"e", "d", "c", "b", "a"}) {
                       d.write("out/" + std::string(name), "");
                     }
                   },
                   "-r a.fa b.fa -o out", 1, "holds what no run made (a, b, c and 2 more)",
                   {"a", "b", "c", "d", "e"}},
        FolderCase{"AFileBesideARunsFilesIsRefused",
                   [](const TempDir& d) {
                     fs::create_directory(d.path() / "out");
                     d.write("out/vorlyn.log", "NO MUMS FOUND\n");
                     d.write("out/vorlyn.mums.bak", "");
                   },
                   "-r a.fa b.fa -o out", 1, "(vorlyn.mums.bak)",
                   {"vorlyn.log", "vorlyn.mums.bak"}},
        FolderCase{"ALinkInsideIsRefused",
                   [](const TempDir& d) {
                     fs::create_directory(d.path() / "out");
                     fs::create_symlink("../a.fa", d.path() / "out/vorlyn.log");
                   },
                   "-r a.fa b.fa -o out", 1, "(vorlyn.log)", {"vorlyn.log"}},
        FolderCase{"ForceReplacesIt", userFolder, "-r a.fa b.fa -o out --force --export none", 0,
                   "", {}},
        FolderCase{"AnEmptyFolderIsTaken",
                   [](const TempDir& d) { fs::create_directory(d.path() / "out"); },
                   "-r a.fa b.fa -o out --align none", 0, "", {}},
        FolderCase{"TheIniFormsOutputToo",
                   [](const TempDir& d) {
                     fs::create_directory(d.path() / "output");
                     d.write("output/notes.txt", "");
                     d.write("run.ini",
                             "[ClusterParams]\np=9000\nq=10\nd=500\nc=100\n[MumParams]\n"
                             "anchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n[Reference]\n"
                             "file=a.fa\nreverse=0\n[Query]\nfile1=b.fa\nreverse1=0\n");
                   },
                   "run.ini", 1, "ERROR: ./output holds what no run made (notes.txt)", {}},
        // A list, a MUM file or an anchor file inside the folder is read by the run: no --force
        // gives it away with the folder.
        FolderCase{"AListInsideIsKeptEvenWithForce",
                   [](const TempDir& d) {
                     fs::create_directory(d.path() / "out");
                     d.write("out/genomes.txt", "a.fa\nb.fa\n");
                   },
                   "--list out/genomes.txt -o out --force", 1,
                   "ERROR: out holds out/genomes.txt, which this run reads", {"genomes.txt"}},
        FolderCase{"AMumFileOfTheUsersInsideIsKept",
                   [](const TempDir& d) {
                     fs::create_directory(d.path() / "out");
                     d.write("out/mine.mums", "");
                   },
                   "-r a.fa b.fa --mum-file out/mine.mums -o out --force", 1,
                   "ERROR: out holds out/mine.mums, which this run reads", {"mine.mums"}}));

// Every file any run writes is one the next run may replace: each setting's set is replaced by
// the same run again without --force.
TEST(OutputFolder, EveryRunsOwnSetIsReplacedByTheNext) {
  for (const std::string options : {"", "--align none", "--align builtin --export none"}) {
    SCOPED_TRACE(options);
    TempDir directory;
    writeGenomes(directory);
    const std::string arguments = "-r a.fa b.fa c.fa -o out " + options;
    ASSERT_EQ(run(directory, arguments).status, 0);
    const std::set<std::string> first = namesIn(directory.path() / "out");
    const RunResult again = run(directory, arguments);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(namesIn(directory.path() / "out"), first);
  }
}

// A run restarted from the MUM file of its own earlier set reads it before the set is replaced.
TEST(OutputFolder, ARestartFromItsOwnMumFileReadsItFirst) {
  TempDir directory;
  writeGenomes(directory);
  ASSERT_EQ(run(directory, "-r a.fa b.fa -o out --align none").status, 0);
  const std::string mums = readFile(directory.file("out/vorlyn.mums"));
  const RunResult again =
      run(directory, "-r a.fa b.fa -o out --align none --mum-file out/vorlyn.mums");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(readFile(directory.file("out/vorlyn.mums")), mums);
}

// "-o out/", "out/." and "./out//" are "out", whether it exists or not; missing folders above it
// are made.
TEST(OutputFolder, TrailingSlashesAndMissingParentsAreTaken) {
  TempDir directory;
  writeGenomes(directory);
  for (const std::string folder : {"out/", "out/.", "./out//", "deep/er/out"}) {
    SCOPED_TRACE(folder);
    for (int round = 0; round < 2; ++round) {  // missing, then an earlier set
      const RunResult result = run(directory, "-r a.fa b.fa --align none -o '" + folder + "'");
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err.find("ERROR"), std::string::npos) << result.err;
    }
  }
  EXPECT_TRUE(fs::exists(directory.path() / "out/vorlyn.mums"));
  EXPECT_TRUE(fs::exists(directory.path() / "deep/er/out/vorlyn.mums"));
  EXPECT_FALSE(fs::exists(directory.path() / "out.partial"));
  EXPECT_FALSE(fs::exists(directory.path() / "out/.partial"));
}

// The Step 7 line names the folder the run was given.
TEST(OutputFolder, TheLineOfANewFolderNamesIt) {
  TempDir directory;
  writeGenomes(directory);
  const RunResult result = run(directory, "-r a.fa b.fa --align none -o results");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("VORLYN:: \"results\" directory does not exist, creating..."),
            std::string::npos)
      << result.out;
}

// --write-ini writes a regular file, or the file a link leads to; never a file the run reads,
// a device, a pipe or a folder.
TEST(WriteIni, RefusesWhatItWouldReplace) {
  struct Row {
    const char* name;
    std::function<void(const TempDir&)> prepare;
    std::string arguments;
    std::string errContains;
    std::function<void(const TempDir&)> checkAfter;
  };
  const std::vector<Row> rows = {
      {"TheList", [](const TempDir& d) { d.write("l1.txt", "a.fa\nb.fa\n"); },
       "--list l1.txt --write-ini l1.txt",
       "ERROR: --write-ini l1.txt is l1.txt, which the run reads",
       [](const TempDir& d) { EXPECT_EQ(readFile(d.file("l1.txt")), "a.fa\nb.fa\n"); }},
      {"AGenomeThroughALink",
       [](const TempDir& d) { fs::create_symlink("a.fa", d.path() / "link.ini"); },
       "-r a.fa b.fa --write-ini link.ini", "which the run reads",
       [](const TempDir& d) { EXPECT_TRUE(fs::is_symlink(d.path() / "link.ini")); }},
      {"APipe", [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("pipe").c_str(), 0644), 0); },
       "-r a.fa b.fa --write-ini pipe", "ERROR: --write-ini pipe is not a regular file",
       [](const TempDir& d) { EXPECT_TRUE(fs::is_fifo(d.path() / "pipe")); }},
      {"ADevice", [](const TempDir&) {}, "-r a.fa b.fa --write-ini /dev/null",
       "ERROR: --write-ini /dev/null is not a regular file",
       [](const TempDir&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
      {"AFolder", [](const TempDir& d) { fs::create_directory(d.path() / "settings"); },
       "-r a.fa b.fa --write-ini settings", "ERROR: --write-ini settings is a folder",
       [](const TempDir& d) { EXPECT_TRUE(fs::is_directory(d.path() / "settings")); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir directory;
    writeGenomes(directory);
    row.prepare(directory);
    const RunResult result = run(directory, row.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(row.errContains), std::string::npos) << result.err;
    row.checkAfter(directory);
  }
}

TEST(WriteIni, WritesThroughALinkAndKeepsIt) {
  TempDir directory;
  writeGenomes(directory);
  fs::create_directory(directory.path() / "kept");
  directory.write("kept/run.ini", "old\n");
  fs::create_symlink("kept/run.ini", directory.path() / "run.ini");
  const RunResult result = run(directory, "-r a.fa b.fa --write-ini run.ini");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(fs::is_symlink(directory.path() / "run.ini"));
  EXPECT_NE(readFile(directory.file("kept/run.ini")).find("[Reference]\nfile=a.fa"),
            std::string::npos);
}

// The words of a refusal: usage where the command line is wrong, the option where the user
// named one.
TEST(Refusals, SayWhatIsWrongInTheUsersTerms) {
  struct Row {
    const char* name;
    std::string arguments;
    std::string out;  // exactly
    std::vector<std::string> errContains;
  };
  const std::string usage = "usage: vorlyn [options] config.ini, or vorlyn [options] -r REF.fa";
  const std::vector<Row> rows = {
      {"NothingGiven", "", "ERROR: No ini file specified!\n", {usage}},
      {"AMissingIni", "run.in", " Cannot open reference file ! \n",
       {"ERROR: Cannot open ini file: run.in (No such file or directory)", usage}},
      {"AGenomeForTheIni", "a.fa", " Cannot open reference file ! \n",
       {"ERROR: a.fa is a genome file, not an INI file: name the genomes with -r", usage}},
      {"OneGenome", "-r a.fa", "",
       {"ERROR: a comparison needs two genomes at least, and only a.fa was given"}},
      {"FactorBelowOne", "-r a.fa b.fa --factor 0.5",
       "ERROR: --factor must be at least 1\n", {}},
      {"WindowTooShort", "-r a.fa b.fa --window 10",
       "ERROR: --window must be at least 50\n", {}},
      {"ExpressionOfAnOption", "-r a.fa b.fa --anchor-length '2*(L(s)'", "",
       {"ERROR: malformed expression in --anchor-length: \"2*(L(s)\" (unmatched opening bracket "
        "at character 3)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir directory;
    writeGenomes(directory);
    const RunResult result = run(directory, row.arguments);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, row.out);
    for (const std::string& wanted : row.errContains) {
      EXPECT_NE(result.err.find(wanted), std::string::npos) << result.err;
    }
    EXPECT_EQ(result.err.find("section"), std::string::npos) << "no INI terms: " << result.err;
    EXPECT_FALSE(fs::exists(directory.path() / "output"));
  }
}

// The warnings of a collection name its options, as its user never saw an INI.
TEST(Refusals, WarningsOfACollectionNameItsOptions) {
  TempDir directory;
  writeGenomes(directory);
  const RunResult exports =
      run(directory, "-r a.fa b.fa --align none --export xmfa,snps,distances,picture -o x");
  EXPECT_EQ(exports.status, 0);
  EXPECT_NE(exports.err.find("WARNING: --export xmfa, snps, distances need(s) aligned clusters, "
                             "and --align is none: these files are not written"),
            std::string::npos)
      << exports.err;
  // A collection looks for its aligner on the PATH alone; here it finds none, though the
  // working directory holds one.
  RunResult aligner;
  {
    fs::create_directory(directory.path() / "empty");
    directory.write("mafft", "#!/bin/sh\nexit 0\n");
    fs::permissions(directory.path() / "mafft", fs::perms::owner_all);
    const std::string kept = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", directory.file("empty").c_str(), 1);
    aligner = run(directory, "-r a.fa b.fa --align mafft --export none -o y");
    ::setenv("PATH", kept.c_str(), 1);
  }
  EXPECT_EQ(aligner.status, 0);
  EXPECT_NE(aligner.err.find("WARNING: --align mafft aligns with mafft, which is not on the PATH"),
            std::string::npos)
      << aligner.err;
  for (const std::string& err : {exports.err, aligner.err}) {
    EXPECT_EQ(err.find("section"), std::string::npos) << err;
    EXPECT_EQ(err.find("doalign"), std::string::npos) << err;
  }
}

// No MUM found: the console and the log stay as they are, standard error says why and what
// would help.
TEST(Refusals, NoMumsFoundSaysWhy) {
  TempDir directory;
  writeGenomes(directory);
  const RunResult result = run(directory, "-r a.fa b.fa c.fa --anchor-length 5000 -o out");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.find("Finished recursive MUM search"), std::string::npos);
  EXPECT_NE(result.err.find("VORLYN: NO MUMS FOUND; the run ends without output files: no match "
                            "of 5000 bases or more (--anchor-length \"5000\" for the 9000 bases "
                            "of the reference) occurs once, and only once, in each of the 3 "
                            "genomes. Lower the anchor length (--anchor-length)"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace vorlyn

namespace vorlyn {
namespace {

// A genome of another species (here: unrelated bases) and one 12 % away are left out of a
// collection with a warning each and a line of the log; the files are those of the collection
// without them. --max-distance 1 keeps them; an INI run only warns.
TEST(DistantGenomes, AreLeftOutOfACollectionAndNamed) {
  TempDir directory;
  writeGenomes(directory);
  std::mt19937 random(17);
  const std::string a = testing::makeGenomeSet(20270104, 9000).sequences[0];
  std::string far = a;
  for (char& base : far) {
    if (std::uniform_real_distribution<double>(0, 1)(random) < 0.12) base = base == 'A' ? 'C' : 'A';
  }
  directory.write("far.fa", testing::fastaText("far", far));
  directory.write("stray.fa", testing::fastaText("stray", testing::randomBases(random, 9000)));

  const RunResult left = run(directory, "-r a.fa b.fa stray.fa c.fa far.fa -o left --align none");
  ASSERT_EQ(left.status, 0) << left.err;
  EXPECT_NE(left.err.find("WARNING: genome stray.fa is left out: it shares no sampled k-mer with "
                          "the reference (estimated from shared k-mers), above --max-distance "
                          "5.0 %; --max-distance 1 keeps every genome"),
            std::string::npos)
      << left.err;
  EXPECT_NE(left.err.find("WARNING: genome far.fa is left out: it differs from the reference in "
                          "about 1"),
            std::string::npos)
      << left.err;
  ASSERT_EQ(run(directory, "-r a.fa b.fa c.fa -o kept --align none").status, 0);
  for (const std::string name : {"vorlyn.mums", "vorlyn.vorlyn", "vorlyn.svg"}) {
    EXPECT_EQ(readFile(directory.file("left/" + name)), readFile(directory.file("kept/" + name)))
        << name;
  }
  const std::string log = readFile(directory.file("left/vorlyn.log"));
  EXPECT_NE(log.find("Number of sequences analyzed:         3"), std::string::npos) << log;
  EXPECT_NE(log.find("\nLeft out: stray.fa shares no sampled k-mer with the reference"),
            std::string::npos)
      << log;
  // The summary has a row for every genome given: those compared with their estimates (and
  // without alignment no aligned counts), those left out after them with the reason.
  const std::string summary = readFile(directory.file("left/vorlyn.summary.tsv"));
  std::vector<std::string> rows;
  std::istringstream lines(summary);
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 6u) << summary;
  EXPECT_EQ(rows[1], "a\ta.fa\t1\t9000\t9000\t\t\t\t\treference\t");
  EXPECT_TRUE(rows[2].starts_with("b\tb.fa\t1\t")) << rows[2];
  EXPECT_TRUE(rows[2].ends_with("\t\t\t\tcompared\t")) << rows[2];
  EXPECT_TRUE(rows[4].starts_with("stray\tstray.fa\t1\t9000\t9000\t1.000000\t\t\t\tleft out\t"
                                  "shares no sampled k-mer with the reference (estimated from "
                                  "shared k-mers), above --max-distance 5.0 %"))
      << rows[4];
  EXPECT_TRUE(rows[5].starts_with("far\tfar.fa\t1\t9000\t9000\t0.1")) << rows[5];

  const RunResult all = run(directory, "-r a.fa b.fa far.fa -o all --align none --max-distance 1");
  EXPECT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.err.find("left out"), std::string::npos) << all.err;
  EXPECT_NE(readFile(directory.file("all/vorlyn.log")).find("Sequence 3 : far.fa"),
            std::string::npos);

  // The INI that --write-ini writes names the genomes kept, and those left out in a comment.
  ASSERT_EQ(run(directory, "-r a.fa b.fa stray.fa --write-ini run.ini").status, 0);
  const std::string ini = readFile(directory.file("run.ini"));
  EXPECT_NE(ini.find("\n; Left out: stray.fa shares no sampled k-mer"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("file2="), std::string::npos) << ini;

  // The INI form compares what its file names, and says what it sees.
  directory.write("stray.ini", "[ClusterParams]\np=9000\nq=10\nd=500\nc=100\n[MumParams]\n"
                               "anchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n[Reference]\n"
                               "file=a.fa\nreverse=0\n[Query]\nfile1=b.fa\nreverse1=0\n"
                               "file2=stray.fa\nreverse2=0\n");
  const RunResult warned = run(directory, "stray.ini");
  EXPECT_NE(warned.err.find("WARNING: genome stray.fa (file2 in section [Query]) shares no "
                            "sampled k-mer with the reference"),
            std::string::npos)
      << warned.err;

  const RunResult none = run(directory, "-r stray.fa a.fa b.fa -o none");
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("ERROR: every genome is farther from the reference stray.fa than "
                          "--max-distance 5.0 %"),
            std::string::npos)
      << none.err;
}

}  // namespace
}  // namespace vorlyn
