// A cluster of c matched bases or fewer, which the framework keeps only as the last in reference
// order: no export holds a block of it, and exports left with nothing say so.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "align/build_alignment.h"
#include "export/export.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

constexpr std::int64_t kGenomeLength = 600;
constexpr std::int32_t kC = 100;
// The real cluster: [40, 200) of every genome alike.
constexpr std::int64_t kRealStart = 40;
constexpr std::int64_t kRealLength = 160;
// The short one: 7 reference bases from 500 copied into each query at 560, a chance match.
constexpr std::int64_t kShortStart = 500;
constexpr std::int64_t kShortLength = 7;
constexpr std::int64_t kShortQueryStart = 560;
// Where the genomes share bases no cluster holds.
constexpr std::int64_t kSharedStart = 300;

struct Fixture {
  bool real = true;                  // the real cluster beside the short one
  bool shortCluster = true;          // the short cluster, last in reference order
  std::int64_t shared = 0;           // bases from kSharedStart alike in every genome, no cluster
  bool spelt = true;                 // false: the real cluster's rows do not spell its bases
};

Framework frameworkOf(const Fixture& fixture, std::size_t genomes, std::int32_t doalign) {
  std::mt19937 random(17);
  std::vector<std::string> sequences;
  for (std::size_t g = 0; g < genomes; ++g) {
    sequences.push_back(testing::randomBases(random, kGenomeLength));
  }
  const std::string& reference = sequences.front();
  for (std::size_t g = 1; g < genomes; ++g) {
    if (fixture.real) {
      sequences[g].replace(kRealStart, kRealLength, reference, kRealStart, kRealLength);
    }
    sequences[g].replace(kShortQueryStart, kShortLength, reference, kShortStart, kShortLength);
    sequences[g].replace(kSharedStart, fixture.shared, reference, kSharedStart, fixture.shared);
  }
  Framework framework = testing::frameworkOf(sequences);
  framework.c = kC;
  framework.doalign = doalign;
  const auto add = [&](std::int64_t referenceStart, std::int64_t queryStart, std::int64_t length) {
    std::vector<std::int64_t> starts(genomes, queryStart);
    starts.front() = referenceStart;
    framework.clusters.push_back(Cluster(testing::mumAt(starts, length), 1));
    const std::string row = reference.substr(static_cast<std::size_t>(referenceStart),
                                             static_cast<std::size_t>(length));
    framework.alignedClusters.push_back(
        {framework.clusters.size() - 1, std::vector<std::string>(genomes, row), {}});
  };
  if (fixture.real) add(kRealStart, kRealStart, kRealLength);
  if (!fixture.spelt) {
    char& base = framework.alignedClusters.front().rows.back()[3];
    base = base == 'A' ? 'C' : 'A';
  }
  if (fixture.shortCluster) add(kShortStart, kShortQueryStart, kShortLength);
  return framework;
}

bool meets(const BlockRow& row, std::int64_t from, std::int64_t to) {
  return row.present && row.start < to && from < row.end;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++found;
  }
  return found;
}

// Every way of making blocks: with and without whole blocks and the subset search, two genomes
// and three. The real cluster's bases are exported, the short one's in no block.
TEST(ShortCluster, NoBlockHoldsItsBases) {
  for (const std::size_t genomes : {std::size_t{2}, std::size_t{3}}) {
    for (const std::int32_t doalign : {2, 3}) {
      for (const bool subsets : {false, true}) {
        SCOPED_TRACE(std::to_string(genomes) + " genomes, doalign " + std::to_string(doalign) +
                     (subsets ? ", subsets" : ""));
        const Framework framework = frameworkOf({}, genomes, doalign);
        const std::vector<AlignmentBlock> blocks = buildAlignment(framework, subsets).blocks;
        bool realExported = false;
        for (const AlignmentBlock& block : blocks) {
          EXPECT_NE(block.cluster, 1u);
          EXPECT_FALSE(meets(block.rows.at(0), kShortStart, kShortStart + kShortLength));
          for (std::size_t g = 1; g < genomes; ++g) {
            EXPECT_FALSE(
                meets(block.rows.at(g), kShortQueryStart, kShortQueryStart + kShortLength));
          }
          realExported = realExported || (!block.subset && block.cluster == 0 &&
                                          meets(block.rows.at(0), kRealStart, kRealStart + 1));
        }
        EXPECT_TRUE(realExported);
      }
    }
  }
}

struct Written {
  std::string err;
  std::string xmfa;
  std::string core;
  std::string vcf;
  std::string snps;
  std::string constantSites;
  std::string distances;
  std::string svg;
};

Written writeAll(Framework framework) {
  testing::TempDir directory;
  framework.outputDirectory = directory.path().string();
  ::testing::internal::CaptureStderr();
  writeExports(framework, buildAlignment(framework, true),
               {.xmfa = true, .maf = true, .core = true, .vcf = true, .snps = true,
                .distances = true, .picture = true, .subsets = true});
  Written written;
  written.err = ::testing::internal::GetCapturedStderr();
  written.xmfa = testing::readFile(directory.file("vorlyn.xmfa"));
  written.core = testing::readFile(directory.file("vorlyn.core.fa"));
  written.vcf = testing::readFile(directory.file("vorlyn.vcf"));
  written.snps = testing::readFile(directory.file("vorlyn.snps.fa"));
  written.constantSites = testing::readFile(directory.file("vorlyn.constant-sites.txt"));
  written.distances = testing::readFile(directory.file("vorlyn.distances.tsv"));
  written.svg = testing::readFile(directory.file("vorlyn.svg"));
  return written;
}

// Exports left with no block, or with no column of the core alignment, give one warning naming
// why and which files are empty; the core alignment and its SNP columns are then each genome's
// name line alone, the VCF its header, the constant sites and the distances zeros. A core of
// fewer columns than half the reference's bases says its share; a block of every genome the
// subset search found gives the core its columns like a cluster's.
std::string smallCore(std::size_t columns, const char* share) {
  return "WARNING: the core alignment holds " + std::to_string(columns) +
         " columns in which every genome has a base, " + share +
         " % of the reference's 600 bases: a tree or SNP count from it speaks of that share "
         "only; a genome far from the others, or drafts in many contigs, leave fewer such "
         "columns\n";
}

TEST(ShortCluster, EmptyExportsSayWhy) {
  struct Case {
    const char* name;
    Fixture fixture;
    std::size_t genomes;
    bool core;            // the core alignment holds columns
    std::string warning;  // empty: none
  };
  const std::vector<Case> cases = {
      {"the short cluster beside a real one", {true, true, 0}, 2, true, smallCore(160, "26.67")},
      {"the short cluster alone", {false, true, 0}, 2, false,
       "WARNING: the exports hold no aligned block: no cluster of more than c=100 matched bases "
       "is shared by both genomes (the one cluster left, of 7 bases, is too short to tell from a "
       "chance match); vorlyn.xmfa, vorlyn.maf, vorlyn.core.fa, vorlyn.vcf, vorlyn.snps.fa, "
       "vorlyn.constant-sites.txt and vorlyn.distances.tsv are empty\n"},
      {"no cluster", {false, false, 0}, 3, false,
       "WARNING: the exports hold no aligned block: no cluster is shared by all 3 genomes; "
       "vorlyn.xmfa, vorlyn.maf, vorlyn.core.fa, vorlyn.vcf, vorlyn.snps.fa, "
       "vorlyn.constant-sites.txt and vorlyn.distances.tsv are empty\n"},
      {"the short cluster and homology outside it", {false, true, 150}, 3, true,
       smallCore(150, "25.00")},
      {"a real cluster that cannot be placed", {true, false, 0, false}, 2, true,
       "WARNING: 1 aligned cluster(s) do not spell their stretch of every genome and are left out "
       "of the exports\n" +
           smallCore(159, "26.50")},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const Written written = writeAll(frameworkOf(one.fixture, one.genomes, 3));
    EXPECT_EQ(written.err, one.warning);
    // The picture draws the real cluster only.
    EXPECT_EQ(count(written.svg, "class=\"block\""), one.fixture.real ? 1u : 0u);
    std::string names;
    for (std::size_t g = 0; g < one.genomes; ++g) names += ">genome" + std::to_string(g + 1) + "\n";
    EXPECT_EQ(count(written.xmfa, "\n=\n") > 0, one.fixture.real || one.fixture.shared > 0);
    if (one.core) {
      EXPECT_GT(written.core.size(), names.size() + one.genomes * 150);
      continue;
    }
    EXPECT_EQ(written.core, names);
    EXPECT_EQ(written.vcf.find("\n#CHROM"), written.vcf.rfind('\n', written.vcf.size() - 2));
    // The files made of the core's columns are those of a core of no column.
    EXPECT_EQ(written.snps, names);
    EXPECT_EQ(written.constantSites, "0,0,0,0\n");
    std::string header = "genome";
    std::string zeros;
    for (std::size_t g = 0; g < one.genomes; ++g) {
      header += "\tgenome" + std::to_string(g + 1);
      zeros += "genome" + std::to_string(g + 1);
      for (std::size_t h = 0; h < one.genomes; ++h) zeros += "\t0";
      zeros += "\n";
    }
    EXPECT_EQ(written.distances, header + "\n" + zeros);
  }
}

}  // namespace
}  // namespace vorlyn
