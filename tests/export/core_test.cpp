// The core alignment and the VCF over a hand-made alignment: exactly the columns in which every
// genome has a base, of the blocks the alignment marks for the core, in reference order and on
// the reference's forward strand, whatever the order of the blocks and the strand their
// reference row reads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "align/alignment.h"
#include "export/formats.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;
using testing::readFile;

BlockRow row(std::int64_t start, std::int64_t end, bool forward, std::string text) {
  return {true, 0, start, end, forward, std::move(text)};
}

AlignmentBlock block(std::vector<BlockRow> rows, bool core, bool subset) {
  AlignmentBlock made;
  made.rows = std::move(rows);
  made.core = core;
  made.subset = subset;
  return made;
}

// Reference and two queries; the second block in the list lies first on the reference, and its
// reference row reads the reverse strand (a piece of the subset search).
struct Written {
  std::string core;
  std::string vcf;
};

Written written(std::vector<AlignmentBlock> blocks) {
  const std::string reference = "ACGTACGTAAGGCCTTACGTAAAACCCCGGGGTTTT";
  Framework framework = frameworkOf({reference, reference, reference});
  testing::TempDir directory;
  const Alignment alignment{std::move(blocks)};
  writeCoreAlignment(CoreColumns(framework, alignment), directory.file("core.fa"));
  writeSnpVcf(framework, alignment, directory.file("out.vcf"));
  return {readFile(directory.file("core.fa")), readFile(directory.file("out.vcf"))};
}

std::string records(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t g = 0; g < rows.size(); ++g) {
    text += ">genome" + std::to_string(g + 1) + "\n" + rows[g] + "\n";
  }
  return text;
}

std::vector<std::string> vcfLines(const std::string& vcf) {
  std::vector<std::string> lines;
  std::size_t at = vcf.find("\n#CHROM");
  at = vcf.find('\n', at + 1);
  while (at + 1 < vcf.size()) {
    const std::size_t end = vcf.find('\n', at + 1);
    lines.push_back(vcf.substr(at + 1, end - at - 1));
    at = end;
  }
  return lines;
}

TEST(CoreAlignment, EveryGenomesColumnsOfTheCoreBlocksInReferenceOrder) {
  // Reference bases 20-28 (1-based 21-28: AAAACCCC) forward, a gap in one query; reference
  // bases 8-16 (AAGGCCTT) on the reverse strand, the rows reading the reverse complement.
  const std::vector<AlignmentBlock> blocks = {
      block({row(20, 28, true, "AAAA-CCCC"), row(20, 28, true, "AAAAGCCCC"),
             row(20, 28, true, "ATAA-CCCC")},
            true, false),
      block({row(8, 16, false, "AAGGCCTT"), row(8, 16, false, "AAGGCGTT"),
             row(8, 16, false, "AAGGCCTT")},
            true, true),
      // Not every genome, and not the core's: neither gives a column.
      block({row(0, 4, true, "ACGT"), row(0, 4, true, "ACGT"), BlockRow{}}, false, true),
      block({row(30, 34, true, "GGTT"), row(30, 34, true, "GGAT"), row(30, 34, true, "GGTT")},
            false, true),
  };
  const Written files = written(blocks);
  // The reverse block first, turned: AAGGCCTT read back as its reverse complement.
  EXPECT_EQ(files.core, records({"AAGGCCTT" "AAAACCCC", "AACGCCTT" "AAAACCCC",
                                 "AAGGCCTT" "ATAACCCC"}));
  // Reference 1-based 11 holds G (genome 2 C there, complemented from the reverse row's G);
  // 22 holds A (genome 3 T).
  EXPECT_EQ(vcfLines(files.vcf),
            (std::vector<std::string>{"genome1\t11\t.\tG\tC\t.\t.\t.\tGT\t1\t0",
                                      "genome1\t22\t.\tA\tT\t.\t.\t.\tGT\t0\t1"}));
}

}  // namespace
}  // namespace vorlyn
