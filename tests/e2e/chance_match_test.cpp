// Unrelated genomes that share one short segment: the framework keeps its last cluster, however
// short, while the exports hold no block of it and the run says so, exiting as a finished run.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace vorlyn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runVorlynBinary;
using testing::TempDir;

constexpr std::size_t kGenomeLength = 20000;
constexpr std::size_t kSharedLength = 40;

// Random genomes a.fa, b.fa, ... of 20 kb, each holding one segment of 40 bases in common at a
// place of its own.
std::vector<std::string> writeGenomes(const TempDir& directory, std::size_t count,
                                      unsigned seed) {
  std::mt19937 random(seed);
  const auto bases = [&](std::size_t length) {
    std::string text(length, 'A');
    for (char& base : text) base = "ACGT"[random() % 4];
    return text;
  };
  const std::string shared = bases(kSharedLength);
  std::vector<std::string> names;
  for (std::size_t g = 0; g < count; ++g) {
    std::string genome = bases(kGenomeLength);
    genome.replace(1000 + random() % 18000, kSharedLength, shared);
    const std::string name(1, static_cast<char>('a' + g));
    std::string text = ">" + name + "\n";
    for (std::size_t at = 0; at < genome.size(); at += 80) text += genome.substr(at, 80) + "\n";
    directory.write(name + ".fa", text);
    names.push_back(name);
  }
  return names;
}

std::string iniFor(const std::vector<std::string>& names) {
  std::string ini =
      "[ClusterParams]\np=20000\nq=10\nd=500\nc=100\ndoalign=3\n"
      "[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n"
      "[Reference]\nfile=" + names[0] + ".fa\nreverse=0\n[Query]\n";
  for (std::size_t g = 1; g < names.size(); ++g) {
    ini += "file" + std::to_string(g) + "=" + names[g] + ".fa\nreverse" + std::to_string(g) +
           "=0\n";
  }
  return ini + "[Export]\nxmfa=1\nmaf=1\ncore=1\nvcf=1\npicture=1\n";
}

std::size_t linesStarting(const std::string& text, const std::string& start) {
  std::size_t count = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (text.compare(at, start.size(), start) == 0) ++count;
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return count;
}

TEST(ChanceMatch, FrameworkKeepsItsClusterAndTheExportsSayTheyAreEmpty) {
  struct Case {
    const char* name;
    std::size_t genomes;
    unsigned seed;
    bool collection;  // the collection form, else an INI of the same settings
    const char* empty;  // the files the warning names as empty (the collection's defaults)
  };
  // Of the two genomes, the cluster left is a chance match of a few bases; of the three, it is
  // the shared segment itself.
  for (const Case& one :
       {Case{"two genomes, collection form", 2, 6, true,
             "vorlyn.core.fa, vorlyn.vcf, vorlyn.snps.fa, vorlyn.constant-sites.txt and "
             "vorlyn.distances.tsv are empty"},
        Case{"three genomes, INI", 3, 5, false, "vorlyn.core.fa and vorlyn.vcf are empty"}}) {
    SCOPED_TRACE(one.name);
    TempDir directory;
    const std::vector<std::string> names = writeGenomes(directory, one.genomes, one.seed);
    std::string arguments;
    if (one.collection) {
      arguments = "-r";
      for (const std::string& name : names) arguments += " " + name + ".fa";
      // Unrelated genomes are kept for this test: a collection leaves them out by default.
      arguments += " -o out --max-distance 1";
    } else {
      directory.write("run.ini", iniFor(names));
      arguments = "-o out run.ini";
    }
    const testing::RunResult result = runVorlynBinary(directory.path().string(), arguments);
    ASSERT_EQ(result.status, 0) << result.err;
    const fs::path out = directory.path() / "out";

    // The framework files keep the one cluster left, short as it is.
    EXPECT_EQ(linesStarting(readFile((out / "vorlyn.vorlyn").string()), "CLUSTER"), 1u);
    EXPECT_FALSE(readFile((out / "cluster1.aln").string()).empty());

    std::string nameLines;
    for (const std::string& name : names) nameLines += ">" + name + "\n";
    EXPECT_EQ(readFile((out / "vorlyn.core.fa").string()), nameLines);
    const std::string vcf = readFile((out / "vorlyn.vcf").string());
    EXPECT_EQ(linesStarting(vcf, "#"), linesStarting(vcf, ""));
    EXPECT_NE(result.err.find("no cluster of more than c=100 matched bases is shared by"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find(one.empty), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace vorlyn
