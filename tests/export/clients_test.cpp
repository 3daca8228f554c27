// End to end with the real tools that read the exports: VORLYN aligns a seeded genome set with
// a known tree (MUSCLE as ./muscle), writes every export, and snp-sites, IQ-TREE, Biopython,
// pandas, maffilter, bcftools and ClonalFrameML each take the file they are meant for. The trees
// IQ-TREE builds from the core alignment, and from its SNP columns with the constant sites,
// must have the generator's splits.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <string_view>
#include <tuple>

#include "genome/genome.h"
#include "align/region_aligner.h"
#include "base/machine.h"
#include "export/gubbins.h"
#include "support/framework_builder.h"
#include "support/genome_set.h"
#include "support/run_binary.h"

namespace vorlyn {
namespace {

using testing::GenomeSet;
using testing::readFile;
using testing::runVorlynBinary;
using testing::TempDir;

// The records of a FASTA file, in file order: each name (the header line's first word) and its
// bases joined.
struct FastaRows {
  std::vector<std::string> names;
  std::vector<std::string> rows;
};

FastaRows fastaRows(const std::string& text) {
  FastaRows records;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    if (line.starts_with(">")) {
      records.names.push_back(line.substr(1, line.find(' ') - 1));
      records.rows.emplace_back();
    } else if (!records.rows.empty()) {
      records.rows.back() += line;
    }
    at = end + 1;
  }
  return records;
}

constexpr const char* kPython = "/usr/bin/python3";  // Debian's, with python3-biopython

int shell(const std::string& directory, const std::string& command) {
  const int raw = std::system(("cd '" + directory + "' && " + command).c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

std::string fasta(const std::string& name, const std::string& sequence) {
  std::string text = ">" + name + " generated\n";
  for (std::size_t at = 0; at < sequence.size(); at += 70) text += sequence.substr(at, 70) + "\n";
  return text;
}

std::string settings(const std::vector<std::string>& files, const std::vector<int>& reversed,
                     int doalign) {
  std::string ini =
      "[ClusterParams]\np=100000\nq=10\nd=500\nc=100\ndoalign=" + std::to_string(doalign) +
      "\n[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n"
      "[Export]\nxmfa=1\nmaf=1\ncore=1\nvcf=1\nsnps=1\ndistances=1\nsummary=1\npicture=1\n"
      "[Reference]\nfile=" +
      files[0] + "\nreverse=" + std::to_string(reversed[0]) + "\n[Query]\n";
  for (std::size_t k = 1; k < files.size(); ++k) {
    ini += "file" + std::to_string(k) + "=" + files[k] + "\nreverse" + std::to_string(k) + "=" +
           std::to_string(reversed[k]) + "\n";
  }
  return ini;
}

// The check script's arguments: label=file for every genome, reference first.
std::string labelledFiles(const std::vector<std::string>& labels,
                          const std::vector<std::string>& files) {
  std::string arguments;
  for (std::size_t g = 0; g < files.size(); ++g) arguments += " " + labels[g] + "=" + files[g];
  return arguments;
}

// maffilter's parameters: the block lengths of output/vorlyn.maf into blocks.csv, and a copy of
// the file as maffilter reads it into copy.maf.
void writeMaffilterParameters(const TempDir& directory, const std::string& referenceLabel) {
  directory.write("maffilter.bpp",
                  "input.file=output/vorlyn.maf\ninput.file.compression=none\n"
                  "input.format=Maf\noutput.log=maffilter.log\n"
                  "maf.filter=SequenceStatistics(statistics=(BlockLength),ref_species=" +
                      referenceLabel +
                      ",file=blocks.csv),Output(file=copy.maf,compression=none,mask=no)\n");
}

// One aligned run of the six genomes; every tool then reads the file it is meant for. (One test,
// not one per tool: each test runs in a process of its own, and the aligned run is the slow part.)
TEST(ExportClients, EveryToolReadsItsFile) {
  TempDir directory;
  const std::string dir = directory.path().string();
  const auto output = [&](const std::string& name) { return dir + "/output/" + name; };
  const GenomeSet set = testing::makeGenomeSet(20261217, 24000);
  std::vector<std::string> files;
  for (std::size_t g = 0; g < set.names.size(); ++g) {
    files.push_back(set.names[g] + ".fa");
    directory.write(files.back(), fasta(set.names[g], set.sequences[g]));
  }
  directory.write("run.ini", settings(files, std::vector<int>(files.size(), 0), 2));
  std::filesystem::create_symlink("/usr/bin/muscle", directory.path() / "muscle");
  const auto result = runVorlynBinary(dir, "run.ini");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  for (const char* name : {"vorlyn.xmfa", "vorlyn.maf", "vorlyn.core.fa", "vorlyn.vcf",
                           "vorlyn.snps.fa", "vorlyn.constant-sites.txt",
                           "vorlyn.distances.tsv"}) {
    EXPECT_TRUE(std::filesystem::file_size(output(name)) > 0) << name;
  }
  const FastaRows core = fastaRows(readFile(output("vorlyn.core.fa")));
  ASSERT_EQ(core.names, set.names);

  {
    SCOPED_TRACE("IQ-TREE finds the generator's tree in the core alignment");
    ASSERT_EQ(shell(dir, "iqtree2 -s output/vorlyn.core.fa -m JC -nt 1 -seed 1 -redo -quiet "
                         "-pre core > iqtree.txt 2>&1"),
              0)
        << readFile(dir + "/iqtree.txt");
    const std::string tree = readFile(dir + "/core.treefile");
    EXPECT_EQ(testing::newickSplits(tree, set.names), set.splits) << tree;
  }
  {
    SCOPED_TRACE("IQ-TREE finds it in the SNP columns with the constant sites");
    const std::string constantSites = readFile(output("vorlyn.constant-sites.txt"));
    ASSERT_TRUE(std::regex_match(constantSites, std::regex(R"(\d+,\d+,\d+,\d+\n)")))
        << constantSites;
    ASSERT_EQ(shell(dir, "iqtree2 -s output/vorlyn.snps.fa -fconst $(cat "
                         "output/vorlyn.constant-sites.txt) -m JC -nt 1 -seed 1 -redo -quiet "
                         "-pre snps > iqtree-snps.txt 2>&1"),
              0)
        << readFile(dir + "/iqtree-snps.txt");
    const std::string tree = readFile(dir + "/snps.treefile");
    EXPECT_EQ(testing::newickSplits(tree, set.names), set.splits) << tree;
    // Every core column is a SNP column, a constant one or neither (it holds another letter).
    const FastaRows snps = fastaRows(readFile(output("vorlyn.snps.fa")));
    ASSERT_EQ(snps.names, set.names);
    std::uint64_t constant = 0;
    for (std::size_t at = 0; at < constantSites.size();) {
      const std::size_t end = constantSites.find_first_of(",\n", at);
      constant += std::stoull(constantSites.substr(at, end - at));
      at = end + 1;
    }
    // About 100 substitutions on each of the tree's 10 branches.
    EXPECT_GT(snps.rows.front().size(), 500u);
    EXPECT_LE(constant + snps.rows.front().size(), core.rows.front().size());
  }
  {
    SCOPED_TRACE("snp-sites -c gives the SNP columns");
    ASSERT_EQ(shell(dir, "snp-sites -c -o sites.fa output/vorlyn.core.fa 2> snp-sites-c.txt"), 0)
        << readFile(dir + "/snp-sites-c.txt");
    const FastaRows sites = fastaRows(readFile(dir + "/sites.fa"));
    const FastaRows snps = fastaRows(readFile(output("vorlyn.snps.fa")));
    EXPECT_EQ(snps.names, sites.names);
    EXPECT_EQ(snps.rows, sites.rows);
  }
  {
    SCOPED_TRACE("the distances are the pairwise counts of the core alignment");
    // Columns where both rows hold one of A, C, G, T and the two differ, counted pair by pair.
    const auto isBase = [](char base) { return std::string_view("ACGTacgt").find(base) !=
                                               std::string_view::npos; };
    std::string expected = "genome";
    for (const std::string& name : core.names) expected += "\t" + name;
    expected += "\n";
    for (std::size_t g = 0; g < core.rows.size(); ++g) {
      expected += core.names[g];
      for (std::size_t h = 0; h < core.rows.size(); ++h) {
        std::size_t differ = 0;
        for (std::size_t k = 0; k < core.rows[g].size(); ++k) {
          const char one = core.rows[g][k];
          const char other = core.rows[h][k];
          if (isBase(one) && isBase(other) && std::toupper(one) != std::toupper(other)) ++differ;
        }
        expected += "\t" + std::to_string(differ);
      }
      expected += "\n";
    }
    const std::string distances = readFile(output("vorlyn.distances.tsv"));
    EXPECT_EQ(distances, expected);
    // pandas reads the matrix as it is: genome names as index and columns, whole numbers.
    const std::string command =
        std::string(kPython) +
        " -c 'import sys, pandas; frame = pandas.read_csv(sys.argv[1], sep=\"\\t\", "
        "index_col=0); assert list(frame.index) == list(frame.columns), frame; "
        "assert all(str(kind) == \"int64\" for kind in frame.dtypes), frame.dtypes; "
        "frame.to_csv(sys.stdout, sep=\"\\t\")' output/vorlyn.distances.tsv > pandas.tsv "
        "2> pandas.txt";
    ASSERT_EQ(shell(dir, command), 0) << readFile(dir + "/pandas.txt");
    EXPECT_EQ(readFile(dir + "/pandas.tsv"), distances);
  }
  {
    SCOPED_TRACE("pandas and csvkit read the summary, whose SNPs are the distances' first row");
    // Every genome a row, every column named and of one kind; a SNP count against the
    // reference is the matrix's distance to it, and every genome's core is the core's width.
    const std::string command =
        std::string(kPython) +
        " -c 'import sys, pandas\n"
        "frame = pandas.read_csv(sys.argv[1], sep=\"\\t\")\n"
        "matrix = pandas.read_csv(sys.argv[2], sep=\"\\t\", index_col=0)\n"
        "assert list(frame[\"genome\"]) == list(matrix.index), frame\n"
        "assert list(frame[\"snps_to_reference\"]) == list(matrix.iloc[0]), frame\n"
        "assert list(frame[\"status\"]) == [\"reference\"] + [\"compared\"] * (len(frame) - 1)\n"
        "assert (frame[\"core_columns\"] == int(sys.argv[3])).all(), frame\n"
        "assert (frame[\"records\"] == 1).all() and (frame[\"n50\"] == frame[\"bases\"]).all()\n"
        "assert frame[\"distance\"].iloc[1:].between(0, 0.05).all(), frame\n"
        "assert (frame[\"aligned_with_reference\"] > 0.9 * frame[\"bases\"]).all(), frame\n"
        "' output/vorlyn.summary.tsv output/vorlyn.distances.tsv " +
        std::to_string(core.rows.front().size()) + " > summary.txt 2>&1";
    ASSERT_EQ(shell(dir, command), 0) << readFile(dir + "/summary.txt");
    ASSERT_EQ(shell(dir, "csvstat --tabs --count output/vorlyn.summary.tsv > csvstat.txt 2>&1"), 0)
        << readFile(dir + "/csvstat.txt");
    EXPECT_EQ(readFile(dir + "/csvstat.txt"), std::to_string(set.names.size()) + "\n");
    ASSERT_EQ(
        shell(dir, "csvcut --tabs -c genome,status output/vorlyn.summary.tsv > csvcut.txt 2>&1"),
        0)
        << readFile(dir + "/csvcut.txt");
    std::string rows = "genome,status\n";
    for (std::size_t g = 0; g < set.names.size(); ++g) {
      rows += set.names[g] + (g == 0 ? ",reference\n" : ",compared\n");
    }
    EXPECT_EQ(readFile(dir + "/csvcut.txt"), rows);
  }
  {
    SCOPED_TRACE("snp-sites reads the core alignment");
    ASSERT_EQ(shell(dir, "snp-sites -v -o snps.vcf output/vorlyn.core.fa 2> snp-sites.txt"), 0)
        << readFile(dir + "/snp-sites.txt");
    const std::string snps = readFile(dir + "/snps.vcf");
    // About 100 substitutions on each of the tree's 10 branches.
    EXPECT_GT(std::count(snps.begin(), snps.end(), '\n'), 500);
  }
  {
    SCOPED_TRACE("Biopython reads XMFA and MAF, and every row is its genome's stretch");
    const std::string command = std::string(kPython) + " '" VORLYN_SOURCE_DIR
                                "/tests/export/check_exports.py' output" +
                                labelledFiles(set.names, files) + " > check.txt 2>&1";
    EXPECT_EQ(shell(dir, command), 0) << readFile(dir + "/check.txt");
  }
  {
    SCOPED_TRACE("maffilter reads the MAF");
    writeMaffilterParameters(directory, "A");
    ASSERT_EQ(shell(dir, "maffilter param=maffilter.bpp > maffilter.txt 2>&1"), 0)
        << readFile(dir + "/maffilter.txt");
    const std::string maf = readFile(output("vorlyn.maf"));
    long blocks = 0;
    for (auto at = maf.find("\na\n"); at != std::string::npos; at = maf.find("\na\n", at + 1)) {
      ++blocks;
    }
    const std::string statistics = readFile(dir + "/blocks.csv");
    // One line per block after the column names.
    EXPECT_GT(blocks, 0);
    EXPECT_EQ(std::count(statistics.begin(), statistics.end(), '\n') - 1, blocks);
  }
  {
    SCOPED_TRACE("bcftools reads the VCF without complaint");
    ASSERT_EQ(shell(dir, "bcftools view output/vorlyn.vcf > view.vcf 2> bcftools.txt"), 0)
        << readFile(dir + "/bcftools.txt");
    EXPECT_EQ(readFile(dir + "/bcftools.txt"), "");
    ASSERT_EQ(shell(dir, "bcftools view -H output/vorlyn.vcf | wc -l > count.txt"), 0);
    EXPECT_GT(std::stol(readFile(dir + "/count.txt")), 500);
  }
  {
    SCOPED_TRACE("ClonalFrameML reads the XMFA");
    // ClonalFrameML names the sequences of an XMFA file by their numbers 1..n.
    directory.write("numbers.tree",
                    "(((1:0.01,2:0.01):0.01,3:0.01):0.01,((4:0.01,5:0.01):0.01,6:0.01):0.01);\n");
    ASSERT_EQ(shell(dir, "ClonalFrameML numbers.tree output/vorlyn.xmfa cfml -xmfa_file true "
                         "-imputation_only true > cfml.txt 2>&1"),
              0)
        << readFile(dir + "/cfml.txt");
    EXPECT_NE(readFile(dir + "/cfml.txt").find("Read 6 sequences"), std::string::npos);
  }
}

// Names the formats do not allow: a reference file whose label holds a dot, a record named with
// a comma and an equals sign, a query whose file name holds a blank. bcftools reads the VCF,
// maffilter takes the reference's label whole, and each file keeps the originals where it has a
// place for them.
TEST(ExportNames, EveryToolReadsTheNamesItsFormatAllows) {
  TempDir directory;
  const std::string dir = directory.path().string();
  const GenomeSet set = testing::makeGenomeSet(11, 12000);
  const std::vector<std::string> files = {"GCF_000240185.1.fa", "B.fa", "C d.fa"};
  directory.write(files[0], fasta("chr1,len=5", set.sequences[0].substr(0, 6000)) +
                                fasta("chr2<x>", set.sequences[0].substr(6000)));
  directory.write(files[1], fasta("B1", set.sequences[1]));
  directory.write(files[2], fasta("C1", set.sequences[2]));
  directory.write("run.ini", settings(files, {0, 0, 0}, 3));
  const auto result = runVorlynBinary(dir, "run.ini");
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  const std::string vcf = readFile(dir + "/output/vorlyn.vcf");
  EXPECT_NE(vcf.find("##contig=<ID=chr1_len_5,length=6000,original=\"chr1,len=5\">\n"),
            std::string::npos)
      << vcf.substr(0, 600);
  EXPECT_NE(vcf.find("##contig=<ID=chr2_x_,length=" +
                     std::to_string(set.sequences[0].size() - 6000) +
                     ",original=\"chr2<x>\">\n"),
            std::string::npos);
  EXPECT_NE(vcf.find("##SAMPLE=<ID=C_d,original=\"C d\">\n"), std::string::npos);
  EXPECT_NE(vcf.find("\tFORMAT\tB\tC_d\n"), std::string::npos);
  ASSERT_EQ(shell(dir, "bcftools view output/vorlyn.vcf > view.vcf 2> bcftools.txt"), 0)
      << readFile(dir + "/bcftools.txt");
  EXPECT_EQ(readFile(dir + "/bcftools.txt"), "");
  ASSERT_EQ(shell(dir, "bcftools view -H output/vorlyn.vcf | cut -f1 | sort -u > chroms.txt"), 0);
  EXPECT_NE(readFile(dir + "/chroms.txt").find("chr1_len_5\n"), std::string::npos);
  ASSERT_EQ(shell(dir, "bcftools query -l output/vorlyn.vcf > samples.txt 2>&1"), 0);
  EXPECT_EQ(readFile(dir + "/samples.txt"), "B\nC_d\n");

  const std::string maf = readFile(dir + "/output/vorlyn.maf");
  EXPECT_NE(maf.find("# label GCF_000240185_1 stands for GCF_000240185.1\n"), std::string::npos)
      << maf.substr(0, 300);
  EXPECT_NE(maf.find("# label C_d stands for C d\n"), std::string::npos);
  EXPECT_NE(maf.find("\ns GCF_000240185_1.chr1,len=5 "), std::string::npos);
  writeMaffilterParameters(directory, "GCF_000240185_1");
  ASSERT_EQ(shell(dir, "maffilter param=maffilter.bpp > maffilter.txt 2>&1"), 0)
      << readFile(dir + "/maffilter.txt");
  // maffilter's copy names the species by the whole label.
  const std::string copy = readFile(dir + "/copy.maf");
  EXPECT_NE(copy.find("s GCF_000240185_1.chr1,len=5"), std::string::npos) << copy.substr(0, 400);
  EXPECT_EQ(copy.find("s GCF_000240185."), std::string::npos);
}

// A draft: the reference in two records, query B in three and reversed, query C in two, some
// of them with runs of N and other ambiguity letters inside, as scaffolds have. Every exported
// block stays inside one record of each genome, and its positions are the file's own.
TEST(ExportDrafts, BlocksSplitAtRecordBoundariesWithRecordPositions) {
  TempDir directory;
  const GenomeSet set = testing::makeGenomeSet(7, 12000);
  const std::vector<std::string> names = {"A", "B", "C"};
  const std::vector<std::vector<std::size_t>> cuts = {{5000}, {2500, 7000}, {9000}};
  // Letters the loader drops, put in the middle of a contig: {genome, contig, letters}.
  const std::vector<std::tuple<std::size_t, std::size_t, std::string>> unknown = {
      {0, 1, "NNNNNNNNNN"}, {1, 1, "NRYnn"}, {2, 0, "N"}};
  std::vector<std::string> files;
  for (std::size_t g = 0; g < names.size(); ++g) {
    std::string text;
    std::size_t from = 0;
    std::vector<std::size_t> ends = cuts[g];
    ends.push_back(set.sequences[g].size());
    for (std::size_t k = 0; k < ends.size(); ++k) {
      std::string contig = set.sequences[g].substr(from, ends[k] - from);
      for (const auto& [genome, record, letters] : unknown) {
        if (genome == g && record == k) contig.insert(contig.size() / 2, letters);
      }
      text += fasta(names[g] + "_contig" + std::to_string(k + 1), contig);
      from = ends[k];
    }
    files.push_back(names[g] + ".fa");
    directory.write(files.back(), text);
  }
  directory.write("run.ini", settings(files, {0, 1, 0}, 2));
  std::filesystem::create_symlink("/usr/bin/muscle", directory.path() / "muscle");
  const auto result = runVorlynBinary(directory.path().string(), "run.ini");
  ASSERT_EQ(result.status, 0) << result.out << result.err;

  const std::string command = std::string(kPython) + " '" VORLYN_SOURCE_DIR
                              "/tests/export/check_exports.py' output" +
                              labelledFiles(names, files) + " > check.txt 2>&1";
  EXPECT_EQ(shell(directory.path().string(), command), 0)
      << readFile(directory.file("check.txt"));

  // Every record name shows up, and a block ends where the reference's first record ends.
  const std::string maf = readFile(directory.file("output/vorlyn.maf"));
  for (const char* source : {"A.A_contig1 ", "A.A_contig2 ", "B.B_contig1 ", "B.B_contig2 ",
                             "B.B_contig3 ", "C.C_contig1 ", "C.C_contig2 "}) {
    EXPECT_NE(maf.find(std::string("s ") + source), std::string::npos) << source;
  }
  const std::regex referenceLine(R"(s A\.A_contig1 (\d+) (\d+) \+ 5000 )");
  bool endsAtBoundary = false;
  for (std::sregex_iterator it(maf.begin(), maf.end(), referenceLine), end; it != end; ++it) {
    endsAtBoundary = endsAtBoundary || std::stol((*it)[1]) + std::stol((*it)[2]) == 5000;
  }
  EXPECT_TRUE(endsAtBoundary);
  // The core alignment and the VCF name the reference's records.
  const std::string vcf = readFile(directory.file("output/vorlyn.vcf"));
  EXPECT_NE(vcf.find("##contig=<ID=A_contig1,length=5000>"), std::string::npos);
  EXPECT_NE(vcf.find("##contig=<ID=A_contig2,length=7010>"), std::string::npos);
  EXPECT_NE(vcf.find("\nA_contig2\t"), std::string::npos);
}

// A segment that three of six genomes share at their ends, one of them on its reverse strand,
// after the homology of all six: the XMFA and MAF hold it as blocks of those three rows, Biopython reads
// them and every row is its genome's stretch; the core alignment, the VCF and the framework
// files are those of the run without the subset search.
TEST(ExportSubsets, BlocksOfSomeGenomesReadAndLeaveTheCoreAsItIs) {
  const GenomeSet set = testing::makeGenomeSet(31, 16000);
  std::mt19937 random(31);
  const std::string segment = testing::randomBases(random, 900);
  std::vector<std::string> files;
  std::vector<std::string> sequences = set.sequences;
  for (const std::size_t g : {0, 1, 3}) {
    std::string copy = segment;
    for (std::size_t at = g; at < copy.size(); at += 23) copy[at] = copy[at] == 'A' ? 'C' : 'A';
    sequences[g] += g == 3 ? reverseComplement(copy) : copy;
  }
  // On when not given; a value that is no switch is refused before any work.
  std::vector<std::string> outputs;
  for (const std::string subsets : {"1", "0", "", "maybe"}) {
    SCOPED_TRACE("subsets=" + subsets);
    TempDir directory;
    const std::string dir = directory.path().string();
    files.clear();
    for (std::size_t g = 0; g < set.names.size(); ++g) {
      files.push_back(set.names[g] + ".fa");
      directory.write(files.back(), fasta(set.names[g], sequences[g]));
    }
    std::string ini = settings(files, std::vector<int>(files.size(), 0), kBuiltInAligner);
    ini.replace(ini.find("picture=1\n"), 10,
                subsets.empty() ? "picture=0\n" : "picture=0\nsubsets=" + subsets + "\n");
    directory.write("run.ini", ini);
    const auto result = runVorlynBinary(dir, "run.ini");
    if (subsets == "maybe") {
      EXPECT_EQ(result.status, 1);
      EXPECT_NE(result.err.find("ERROR: Export/subsets = \"maybe\" is not a switch"),
                std::string::npos)
          << result.err;
      continue;
    }
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::string command = std::string(kPython) + " '" VORLYN_SOURCE_DIR
                                "/tests/export/check_exports.py' output" +
                                labelledFiles(set.names, files) + " > check.txt 2>&1";
    EXPECT_EQ(shell(dir, command), 0) << readFile(dir + "/check.txt");
    // The genomes of each XMFA block, by their numbers.
    const std::string xmfa = readFile(dir + "/output/vorlyn.xmfa");
    std::set<std::string> blockGenomes;
    std::string genomes;
    for (std::size_t at = 0; at < xmfa.size();) {
      const std::size_t end = xmfa.find('\n', at);
      const std::string line = xmfa.substr(at, end - at);
      if (line.starts_with("> ")) genomes += line.substr(2, line.find(':') - 2) + " ";
      if (line == "=") {
        blockGenomes.insert(genomes);
        genomes.clear();
      }
      at = end + 1;
    }
    std::string listed;
    for (const std::string& rows : blockGenomes) listed += "[" + rows + "]";
    EXPECT_EQ(blockGenomes.contains("1 2 4 "), subsets != "0") << listed;
    outputs.push_back(readFile(dir + "/output/vorlyn.core.fa") +
                      readFile(dir + "/output/vorlyn.vcf"));
    for (const char* name : {"vorlyn.mums", "vorlyn.vorlyn", "vorlyn.data", "vorlyn.unalign"}) {
      outputs.back() += readFile(dir + "/output/" + name);
    }
  }
  EXPECT_EQ(outputs[0], outputs[1]);
  EXPECT_EQ(outputs[0], outputs[2]);
}

// The lines of a text.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The fields of a tab-separated line.
std::vector<std::string> fieldsOf(const std::string& line) {
  std::vector<std::string> fields;
  for (std::size_t at = 0; at <= line.size();) {
    const std::size_t end = std::min(line.find('\t', at), line.size());
    fields.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return fields;
}

// The six genomes, D with 1,000 bases from a lineage outside the set at [4000, 5000) (one site
// in 20 differs), where its bases and the reference's share their positions. A collection run
// with --recombination gubbins keeps Gubbins' files; Gubbins run by hand on the recombination
// alignment gives them alike, and it and ClonalFrameML both place the import on D's branch in the
// reference's coordinates, Gubbins' tree with the generator's splits. The recombination alignment
// is checked against the core alignment and the VCF, which read the blocks by code of their own.
TEST(ExportRecombination, GubbinsAndClonalFrameMLFindTheImportInReferenceCoordinates) {
  if (machineShare().usableCpus < kGubbinsThreads) {
    GTEST_SKIP() << "Gubbins' RAxML spins two threads: on one CPU a run takes minutes";
  }
  TempDir directory;
  const std::string dir = directory.path().string();
  const auto output = [&](const std::string& name) { return dir + "/results/" + name; };
  GenomeSet set = testing::makeGenomeSet(20261217, 24000);
  std::mt19937 random(4);
  for (std::size_t at = 4000; at < 5000; ++at) {
    char& base = set.sequences[3][at];
    if (random() % 20 == 0) base = base == 'A' ? 'G' : base == 'G' ? 'T' : base == 'T' ? 'C' : 'A';
  }
  std::string files;
  for (std::size_t g = 0; g < set.names.size(); ++g) {
    directory.write(set.names[g] + ".fa", fasta(set.names[g], set.sequences[g]));
    files += (g == 0 ? "-r " : " ") + set.names[g] + ".fa";
  }
  const auto result = runVorlynBinary(dir, files + " --recombination gubbins -o results");
  ASSERT_EQ(result.status, 0) << result.out << result.err;
  EXPECT_EQ(testing::withoutFittedDefaults(result.err), "");
  for (const char* name : {"vorlyn.gubbins.filtered_polymorphic_sites.fasta",
                           "vorlyn.gubbins.final_tree.tre",
                           "vorlyn.gubbins.recombination_predictions.gff"}) {
    EXPECT_TRUE(std::filesystem::file_size(output(name)) > 0) << name;
  }
  // Neither the log of a Gubbins that ended well nor its scratch folder is kept.
  EXPECT_FALSE(std::filesystem::exists(output("vorlyn.gubbins.log")));
  EXPECT_FALSE(std::filesystem::exists(output("vorlyn.gubbins.work")));
  // A prediction of Gubbins' GFF, or a line of ClonalFrameML's importation status, that places
  // an import on D's branch over [4000, 5000).
  const auto importedIntoD = [](const std::string& taxon, long begin, long end) {
    return taxon == "D" && begin <= 5000 && end > 4000;
  };

  {
    SCOPED_TRACE("every row as long as the reference; the reference's row its bases");
    const FastaRows rows = fastaRows(readFile(output("vorlyn.recombination.fa")));
    ASSERT_EQ(rows.names, set.names);
    for (const std::string& row : rows.rows) EXPECT_EQ(row.size(), set.sequences[0].size());
    EXPECT_EQ(rows.rows[0], set.sequences[0]);
  }
  {
    SCOPED_TRACE("the core alignment's columns are the positions where every row has a base");
    // In this set every column in which every genome has a base lies in a block of the core.
    const FastaRows rows = fastaRows(readFile(output("vorlyn.recombination.fa")));
    const FastaRows core = fastaRows(readFile(output("vorlyn.core.fa")));
    std::vector<std::string> columns(rows.rows.size());
    for (std::size_t at = 0; at < rows.rows[0].size(); ++at) {
      bool everyGenome = true;
      for (const std::string& row : rows.rows) everyGenome = everyGenome && row[at] != '-';
      if (!everyGenome) continue;
      for (std::size_t g = 0; g < rows.rows.size(); ++g) columns[g] += rows.rows[g][at];
    }
    EXPECT_GT(columns[0].size(), 23000u);
    EXPECT_TRUE(columns == core.rows);
  }
  {
    SCOPED_TRACE("every SNP of the VCF is the rows' bases at its position");
    const FastaRows rows = fastaRows(readFile(output("vorlyn.recombination.fa")));
    std::size_t snps = 0;
    for (const std::string& line : linesOf(readFile(output("vorlyn.vcf")))) {
      if (line.empty() || line.starts_with('#')) continue;
      const std::vector<std::string> fields = fieldsOf(line);
      const std::size_t at = std::stoul(fields[1]) - 1;
      std::vector<std::string> alleles = {fields[3]};
      for (std::size_t from = 0; from <= fields[4].size(); from += 2) {
        alleles.push_back(fields[4].substr(from, 1));
      }
      ASSERT_EQ(rows.rows[0].substr(at, 1), fields[3]) << line;
      for (std::size_t g = 1; g < rows.rows.size(); ++g) {
        ASSERT_EQ(rows.rows[g].substr(at, 1), alleles.at(std::stoul(fields[8 + g]))) << line;
      }
      ++snps;
    }
    EXPECT_GT(snps, 500u);
  }
  {
    SCOPED_TRACE("Gubbins' tree has the generator's splits, and its GFF D's import");
    const std::string tree = readFile(output("vorlyn.gubbins.final_tree.tre"));
    EXPECT_EQ(testing::newickSplits(tree, set.names), set.splits) << tree;
    const FastaRows sites =
        fastaRows(readFile(output("vorlyn.gubbins.filtered_polymorphic_sites.fasta")));
    EXPECT_EQ(sites.names, set.names);
    const std::string gff = readFile(output("vorlyn.gubbins.recombination_predictions.gff"));
    bool found = false;
    const std::regex prediction(R"gff(\tGUBBINS\tCDS\t(\d+)\t(\d+)\t.*taxa="([^"]*)")gff");
    for (const std::string& line : linesOf(gff)) {
      std::smatch match;
      if (!std::regex_search(line, match, prediction)) continue;
      found = found || importedIntoD(match[3], std::stol(match[1]), std::stol(match[2]));
    }
    EXPECT_TRUE(found) << gff;
  }
  {
    SCOPED_TRACE("run_gubbins by hand on vorlyn.recombination.fa gives the kept files");
    std::filesystem::create_directory(directory.path() / "by-hand");
    ASSERT_EQ(shell(dir + "/by-hand", "run_gubbins --prefix vorlyn.gubbins --threads 2 "
                                      "../results/vorlyn.recombination.fa > gubbins.txt 2>&1"),
              0)
        << readFile(dir + "/by-hand/gubbins.txt");
    for (const char* name : {"vorlyn.gubbins.filtered_polymorphic_sites.fasta",
                             "vorlyn.gubbins.final_tree.tre",
                             "vorlyn.gubbins.recombination_predictions.gff"}) {
      EXPECT_TRUE(readFile(dir + "/by-hand/" + name) == readFile(output(name))) << name;
    }
  }
  {
    SCOPED_TRACE("ClonalFrameML reads vorlyn.recombination.fa with a tree of its row names");
    directory.write("names.tree",
                    "(((A:0.01,B:0.01):0.01,C:0.01):0.01,((D:0.01,E:0.01):0.01,F:0.01):0.01);\n");
    ASSERT_EQ(shell(dir, "ClonalFrameML names.tree results/vorlyn.recombination.fa cfml > "
                         "cfml.txt 2>&1"),
              0)
        << readFile(dir + "/cfml.txt");
    EXPECT_NE(readFile(dir + "/cfml.txt").find("Read 6 sequences of length 24000 sites"),
              std::string::npos)
        << readFile(dir + "/cfml.txt");
    bool found = false;
    for (const std::string& line : linesOf(readFile(dir + "/cfml.importation_status.txt"))) {
      const std::vector<std::string> fields = fieldsOf(line);
      if (fields.size() != 3 || fields[0] == "Node") continue;
      found = found || importedIntoD(fields[0], std::stol(fields[1]), std::stol(fields[2]));
    }
    EXPECT_TRUE(found) << readFile(dir + "/cfml.importation_status.txt");
  }
}

// --recombination gubbins that cannot end well ends the run before any work: Gubbins missing
// from the PATH, too few genomes for its tree, an output folder whose path Gubbins' shell
// commands would break on. A Gubbins that fails leaves the run's files in place with its log
// and none of its own, and the run ends with status 1 naming the log.
TEST(ExportRecombination, GubbinsThatCannotRunIsRefusedAndAFailedOneLeavesItsLog) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string environment;
    std::string diagnostic;
    bool files;  // the run's files are in place
  };
  const std::string genomes = "-r A.fa B.fa C.fa D.fa --recombination gubbins -o results";
  const std::vector<Case> cases = {
      {"Gubbins not on the PATH", genomes, "PATH=/nowhere",
       "ERROR: --recombination gubbins runs Gubbins (run_gubbins, of Debian's package gubbins), "
       "which is not on the PATH",
       false},
      {"three genomes", "-r A.fa B.fa C.fa --recombination gubbins -o results", "",
       "ERROR: --recombination gubbins needs 4 genomes at least (Gubbins builds a tree of them), "
       "and the run compares 3",
       false},
      {"a blank in the output folder's path",
       "-r A.fa B.fa C.fa D.fa --recombination gubbins -o 'the results'", "",
       "it hands its paths to the shell unquoted, which the byte ' ' there would break", false},
      {"Gubbins failing", genomes, "PATH=\"$PWD/failing:$PATH\"",
       "ERROR: Gubbins (" "PWD" "/failing/run_gubbins) ended with exit status 3 on "
       "vorlyn.recombination.fa: it said \"Gubbins crashed, please ensure you have enough free "
       "memory\"; no file of Gubbins is kept, its log is results/vorlyn.gubbins.log",
       true},
  };
  const GenomeSet set = testing::makeGenomeSet(11, 6000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir directory;
    const std::string dir = directory.path().string();
    for (std::size_t g = 0; g < 4; ++g) {
      directory.write(set.names[g] + ".fa", fasta(set.names[g], set.sequences[g]));
    }
    std::filesystem::create_directory(directory.path() / "failing");
    const std::string failing = directory.write(
        "failing/run_gubbins", "#!/bin/sh\necho 'Running Gubbins to detect SNPs...'\n"
                               "echo 'Gubbins crashed, please ensure you have enough free memory' "
                               ">&2\nexit 3\n");
    std::filesystem::permissions(failing, std::filesystem::perms::owner_all);
    const auto result = runVorlynBinary(dir, c.arguments, {}, c.environment);
    EXPECT_EQ(result.status, 1);
    std::string diagnostic = c.diagnostic;
    if (const auto at = diagnostic.find("PWD"); at != std::string::npos) {
      diagnostic.replace(at, 3, dir);
    }
    EXPECT_NE(result.err.find(diagnostic), std::string::npos) << result.err;
    const auto results = directory.path() / "results";
    EXPECT_EQ(std::filesystem::exists(results / "vorlyn.recombination.fa"), c.files);
    EXPECT_EQ(std::filesystem::exists(results / "vorlyn.core.fa"), c.files);
    if (!c.files) {
      EXPECT_EQ(result.out, "");
      continue;
    }
    EXPECT_EQ(readFile((results / "vorlyn.gubbins.log").string()),
              "Running Gubbins to detect SNPs...\n"
              "Gubbins crashed, please ensure you have enough free memory\n");
    for (const char* name : {"vorlyn.gubbins.filtered_polymorphic_sites.fasta",
                             "vorlyn.gubbins.final_tree.tre",
                             "vorlyn.gubbins.recombination_predictions.gff",
                             "vorlyn.gubbins.work"}) {
      EXPECT_FALSE(std::filesystem::exists(results / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "results.partial"));
    // The log is a run's own file: the next run takes the folder, and its set has no log.
    const auto next = runVorlynBinary(dir, "-r A.fa B.fa C.fa D.fa -o results");
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_FALSE(std::filesystem::exists(results / "vorlyn.gubbins.log"));
  }
}

// Compressed genomes, one of them in two gzip members, give the same framework files as the
// plain ones.
TEST(ExportGzip, CompressedGenomesGiveTheSameFrameworkAsPlainOnes) {
  TempDir plain;
  TempDir packed;
  const GenomeSet set = testing::makeGenomeSet(11, 8000);
  std::vector<std::string> files;
  for (std::size_t g = 0; g < 3; ++g) {
    files.push_back(set.names[g] + ".fa");
    plain.write(files.back(), fasta(set.names[g], set.sequences[g]));
    packed.write(files.back(), fasta(set.names[g], set.sequences[g]));
  }
  ASSERT_EQ(shell(packed.path().string(),
                  "head -c 3000 A.fa | gzip -c > A.gz && tail -c +3001 A.fa | gzip -1 -c >> A.gz"
                  " && gzip -c B.fa > B.fa.gz && gzip -9 -c C.fa > C.data && rm A.fa B.fa C.fa"),
            0);
  plain.write("run.ini", settings(files, {0, 0, 1}, 0));
  packed.write("run.ini", settings({"A.gz", "B.fa.gz", "C.data"}, {0, 0, 1}, 0));
  const auto plainRun = runVorlynBinary(plain.path().string(), "run.ini");
  const auto packedRun = runVorlynBinary(packed.path().string(), "run.ini");
  ASSERT_EQ(plainRun.status, 0) << plainRun.err;
  ASSERT_EQ(packedRun.status, 0) << packedRun.err;
  const std::regex seconds(R"(\d+ seconds)");
  EXPECT_EQ(std::regex_replace(packedRun.out, seconds, "n seconds"),
            std::regex_replace(plainRun.out, seconds, "n seconds"));
  for (const char* name : {"vorlyn.mums", "vorlyn.anchors", "vorlyn.vorlyn", "vorlyn.data",
                           "vorlyn.unalign"}) {
    EXPECT_EQ(readFile(packed.file(std::string("output/") + name)),
              readFile(plain.file(std::string("output/") + name)))
        << name;
  }
  // Without alignments the exports are not written, and the run says why.
  EXPECT_NE(packedRun.err.find("WARNING: [Export] xmfa, maf, core, vcf, snps, distances need(s) "
                               "aligned clusters"),
            std::string::npos)
      << packedRun.err;
  for (const char* name : {"vorlyn.xmfa", "vorlyn.snps.fa", "vorlyn.constant-sites.txt",
                           "vorlyn.distances.tsv"}) {
    EXPECT_FALSE(std::filesystem::exists(packed.file(std::string("output/") + name))) << name;
  }
  // The pictures need no alignment.
  EXPECT_TRUE(std::filesystem::exists(packed.file("output/vorlyn.svg")));
}

}  // namespace
}  // namespace vorlyn
