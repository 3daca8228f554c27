// The collection form of the binary: genomes from a folder of gzip files into an output folder
// of one's choosing, the INI it stands for, and its errors before any work.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/genome_set.h"
#include "support/run_binary.h"

namespace vorlyn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runVorlynBinary;
using testing::TempDir;

// Every file of two output folders, byte for byte but what tells the runs apart (the log's times,
// the summary's command line and date).
void expectSameFiles(const fs::path& expected, const fs::path& actual) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(expected)) {
    names.push_back(entry.path().filename().string());
  }
  std::size_t actualCount = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(actual)) ++actualCount;
  EXPECT_EQ(names.size(), actualCount);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string left = readFile((expected / name).string());
    const std::string right = readFile((actual / name).string());
    EXPECT_TRUE(testing::runIndependent(name, left) == testing::runIndependent(name, right));
  }
}

// Four related genomes, gzip-compressed, in a folder; the reference is not the first by name.
void writeGenomeFolder(const TempDir& directory) {
  const testing::GenomeSet set = testing::makeGenomeSet(20261217, 12000);
  fs::create_directory(directory.path() / "genomes");
  for (std::size_t g = 0; g < 4; ++g) {
    directory.write("genomes/" + set.names[g] + ".fasta", testing::fastaText(set.names[g], set.sequences[g]));
  }
  ASSERT_EQ(std::system(("gzip '" + directory.file("genomes") + "'/*.fasta").c_str()), 0);
}

TEST(Collection, OneCommandGivesTheFilesOfTheIniItWrites) {
  TempDir directory;
  writeGenomeFolder(directory);
  const std::string dir = directory.path().string();
  const auto run =
      runVorlynBinary(dir, "-r genomes/C.fasta.gz -d genomes -o results --threads 2");
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("VORLYN: Finished constructing global alignment framework"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(directory.path() / "output"));
  // The defaults align with the built-in aligner and export everything.
  for (const char* name : {"vorlyn.xmfa", "vorlyn.maf", "vorlyn.core.fa", "vorlyn.vcf",
                           "vorlyn.snps.fa", "vorlyn.constant-sites.txt", "vorlyn.distances.tsv",
                           "vorlyn.svg", "cluster1.aln"}) {
    EXPECT_TRUE(fs::exists(directory.path() / "results" / name)) << name;
  }

  const auto written = runVorlynBinary(dir, "-d genomes -r genomes/C.fasta.gz -o results "
                                            "--write-ini settings.ini");
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  const std::string ini = readFile(directory.file("settings.ini"));
  EXPECT_NE(ini.find("file=genomes/C.fasta.gz\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("file3=genomes/D.fasta.gz\n"), std::string::npos) << ini;
  EXPECT_NE(ini.find("p=11970\n"), std::string::npos) << ini;  // C lost 30 bases
  const auto fromIni = runVorlynBinary(dir, "settings.ini --threads 1");
  ASSERT_EQ(fromIni.status, 0) << fromIni.err;
  expectSameFiles(directory.path() / "results", directory.path() / "output");
}

// No INI entry holds --recombination: the settings it writes keep the recombination alignment,
// and the run says that Gubbins stays out.
TEST(Collection, SettingsOfARunWithGubbinsSayThatGubbinsStaysOut) {
  TempDir directory;
  writeGenomeFolder(directory);
  const auto written = runVorlynBinary(directory.path().string(),
                                       "-d genomes --export core --recombination gubbins "
                                       "--write-ini settings.ini");
  ASSERT_EQ(written.status, 0) << written.err;
  EXPECT_NE(written.err.find("WARNING: --recombination gubbins is an option of the collection "
                             "form and no INI entry holds it: vorlyn settings.ini writes "
                             "vorlyn.recombination.fa and runs no Gubbins"),
            std::string::npos)
      << written.err;
  const std::string ini = readFile(directory.file("settings.ini"));
  EXPECT_NE(ini.find("core=1\nrecombination=1\nvcf=0\n"), std::string::npos) << ini;
}

TEST(Collection, ErrorsComeBeforeAnyWork) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string diagnostic;
  };
  const std::vector<Case> cases = {
      {"a genome named twice", "-r genomes/A.fasta.gz genomes/B.fasta.gz genomes/B.fasta.gz",
       "ERROR: genome genomes/B.fasta.gz (the command line) is named twice"},
      {"a folder without genome files", "-d empty", "holds no genome file"},
      {"a list line that is no file", "--list list.txt", "list.txt line 2 is not a readable"},
      {"an unreadable list", "--list gone.txt", "cannot read the genome list gone.txt"},
      {"a setting option with an INI", "--max-gap 5 run.ini", "--max-gap belongs"},
      {"settings written over a genome", "-d genomes --write-ini genomes/B.fasta.gz",
       "ERROR: --write-ini genomes/B.fasta.gz is genomes/B.fasta.gz, which the run reads"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir directory;
    writeGenomeFolder(directory);
    fs::create_directory(directory.path() / "empty");
    directory.write("list.txt", "genomes/A.fasta.gz\ngenomes/Z.fasta.gz\n");
    directory.write("run.ini", "[Reference]\nfile=genomes/A.fasta.gz\n");
    const auto result = runVorlynBinary(directory.path().string(), c.arguments + " -o results");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find(c.diagnostic), std::string::npos) << result.err;
    EXPECT_FALSE(fs::exists(directory.path() / "results"));
    EXPECT_FALSE(fs::exists(directory.path() / "results.lock"));
  }
}

// [Export] values say on or off in the words users write; anything else is refused before any
// work rather than read as off.
TEST(Collection, ExportSwitchesOfAnIni) {
  struct Case {
    const char* value;
    int status;  // 0: the picture is drawn or not as expected
    bool drawn;
  };
  // Words count in any letter case and with blanks around them, and 2 is on like 1. The refused
  // numbers are those a careless conversion would turn into off: 0.5 cut to an integer is 0, and
  // 4294967296 is 2 to the power 32, which is 0 in 32 bits.
  const std::vector<Case> cases = {
      {"1", 0, true},   {"yes", 0, true},  {"TRUE", 0, true},   {" on ", 0, true},
      {"2", 0, true},   {"0", 0, false},   {"off", 0, false},   {"No", 0, false},
      {"0.5", 1, false}, {"", 1, false},   {"4294967296", 1, false}, {"maybe", 1, false},
  };
  TempDir directory;
  writeGenomeFolder(directory);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("picture=") + c.value);
    // The misspelt entry picturs stands in every INI, so its warning is expected from refused runs
    // as well as from good ones.
    directory.write("run.ini",
                    "[ClusterParams]\np=20000\nq=10\nd=500\nc=100\n[MumParams]\nanchors=L(s)*1.5\n"
                    "mums=L(s)\nfactor=3\nfilter=15\n[Reference]\nfile=genomes/A.fasta.gz\n"
                    "[Query]\nfile1=genomes/B.fasta.gz\nreverse1=0\n[Export]\npicturs=1\n"
                    "picture=" + std::string(c.value) + "\n");
    // The cases share one scratch folder; a picture drawn by an earlier case would otherwise pass
    // for this one's.
    fs::remove_all(directory.path() / "output");
    const auto result = runVorlynBinary(directory.path().string(), "run.ini");
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE(result.err.find("WARNING: entry picturs of section [Export] is not read"),
              std::string::npos) << result.err;
    if (c.status != 0) {
      EXPECT_NE(result.err.find("ERROR: Export/picture = \"" + std::string(c.value) +
                                "\" is not a switch"),
                std::string::npos) << result.err;
      EXPECT_EQ(result.out, "");
    }
    // Refused values have drawn set to false, so this also checks that they leave no picture.
    EXPECT_EQ(fs::exists(directory.path() / "output" / "vorlyn.svg"), c.drawn);
  }
}

}  // namespace
}  // namespace vorlyn
