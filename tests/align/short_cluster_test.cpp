// A cluster of c matched bases or fewer, which the framework keeps only as the last in reference
// order: no export holds a block of it, and exports left with nothing say so.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "align/block_rows.h"
#include "align/build_alignment.h"
#include "align/gapped_rows.h"
#include "base/genome_labels.h"
#include "export/format_names.h"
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
  std::string svg;
};

Written writeAll(Framework framework) {
  testing::TempDir directory;
  framework.outputDirectory = directory.path().string();
  ::testing::internal::CaptureStderr();
  writeExports(framework, buildAlignment(framework, true), {true, true, true, true, true, true});
  Written written;
  written.err = ::testing::internal::GetCapturedStderr();
  written.xmfa = testing::readFile(directory.file("vorlyn.xmfa"));
  written.core = testing::readFile(directory.file("vorlyn.core.fa"));
  written.vcf = testing::readFile(directory.file("vorlyn.vcf"));
  written.svg = testing::readFile(directory.file("vorlyn.svg"));
  return written;
}

// Exports left with no block, or with no column of the core alignment, give one warning naming
// why and which files are empty; the core alignment is then each genome's name line alone and
// the VCF its header. Exports with a core say nothing.
TEST(ShortCluster, EmptyExportsSayWhy) {
  struct Case {
    const char* name;
    Fixture fixture;
    std::size_t genomes;
    std::string warning;  // empty: none
  };
  const std::vector<Case> cases = {
      {"the short cluster beside a real one", {true, true, 0}, 2, ""},
      {"the short cluster alone", {false, true, 0}, 2,
       "WARNING: the exports hold no aligned block: no cluster of more than c=100 matched bases "
       "is shared by both genomes (the one cluster left, of 7 bases, is too short to tell from a "
       "chance match); vorlyn.xmfa, vorlyn.maf, vorlyn.core.fa and vorlyn.vcf are empty\n"},
      {"no cluster", {false, false, 0}, 3,
       "WARNING: the exports hold no aligned block: no cluster is shared by all 3 genomes; "
       "vorlyn.xmfa, vorlyn.maf, vorlyn.core.fa and vorlyn.vcf are empty\n"},
      {"the short cluster and homology outside it", {false, true, 150}, 3,
       "WARNING: the core alignment holds no column: no cluster of more than c=100 matched bases "
       "is shared by all 3 genomes (the one cluster left, of 7 bases, is too short to tell from "
       "a chance match); vorlyn.core.fa and vorlyn.vcf are empty, and vorlyn.xmfa and "
       "vorlyn.maf hold only 1 block of homology found outside the clusters\n"},
      {"a real cluster that cannot be placed", {true, false, 0, false}, 2,
       "WARNING: 1 aligned cluster(s) do not spell their stretch of every genome and are left out "
       "of the exports\n"
       "WARNING: the core alignment holds no column: the one cluster of more than c=100 matched "
       "bases gives no column aligned in every genome; vorlyn.core.fa and vorlyn.vcf are empty, "
       "and vorlyn.xmfa and vorlyn.maf hold only 1 block of homology found outside the "
       "clusters\n"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const Written written = writeAll(frameworkOf(one.fixture, one.genomes, 3));
    EXPECT_EQ(written.err, one.warning);
    // The picture draws the real cluster only.
    EXPECT_EQ(count(written.svg, "class=\"block\""), one.fixture.real ? 1u : 0u);
    if (one.warning.empty()) {
      EXPECT_GT(written.core.size(), one.genomes * std::size_t{kRealLength});
      continue;
    }
    std::string names;
    for (std::size_t g = 0; g < one.genomes; ++g) names += ">genome" + std::to_string(g + 1) + "\n";
    EXPECT_EQ(written.core, names);
    EXPECT_EQ(written.vcf.find("\n#CHROM"), written.vcf.rfind('\n', written.vcf.size() - 2));
    EXPECT_EQ(count(written.xmfa, "\n=\n"), one.fixture.shared > 0 || !one.fixture.spelt ? 1u : 0u);
  }
}

}  // namespace
}  // namespace vorlyn
