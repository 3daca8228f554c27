// The recombination alignment over hand-made alignments, byte for byte: every genome's row as
// long as the reference, its base at each reference base it is aligned to and "-" elsewhere,
// whatever the strand of the block's reference row, the genomes a block holds, the record and the
// letters the loader dropped before it.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "align/alignment.h"
#include "export/formats.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

using testing::readFile;

// The reference of most cases, and where its stretches lie:
//   [0, 4) ACGT   [16, 24) ACGTAAAA (reverse complement TTTTACGT)   [20, 28) AAAACCCC
//   [28, 36) GGGGTTTT
const std::string kReference = "ACGTACGTAAGGCCTTACGTAAAACCCCGGGGTTTT";

BlockRow row(std::int64_t start, std::int64_t end, bool forward, std::string text,
             std::size_t record = 0) {
  return {true, record, start, end, forward, std::move(text)};
}

// A row the query holds; its interval is not read.
BlockRow query(std::string text) { return row(0, 0, true, std::move(text)); }

BlockRow absent(std::size_t width) {
  BlockRow none;
  none.text = std::string(width, '-');
  return none;
}

AlignmentBlock block(std::vector<BlockRow> rows) {
  AlignmentBlock made;
  made.rows = std::move(rows);
  return made;
}

// A row of gaps as long as the reference with bases from the given reference position.
std::string placed(std::size_t length, std::size_t from, const std::string& bases) {
  std::string text(length, '-');
  text.replace(from, bases.size(), bases);
  return text;
}

// The file: genomeN name lines, each row in lines of 80.
std::string records(const std::vector<std::string>& rows) {
  std::string text;
  for (std::size_t g = 0; g < rows.size(); ++g) {
    text += ">genome" + std::to_string(g + 1) + "\n";
    for (std::size_t at = 0; at < rows[g].size(); at += 80) text += rows[g].substr(at, 80) + "\n";
  }
  return text;
}

TEST(RecombinationAlignment, RowsOverTheReferenceOfHandMadeAlignments) {
  std::mt19937 random(5);
  const std::string longer = testing::randomBases(random, 100);
  std::string turned = longer.substr(40, 10);
  turned = std::string(turned.rbegin(), turned.rend());
  for (char& base : turned) base = base == 'A' ? 'T' : base == 'C' ? 'G' : base == 'G' ? 'C' : 'A';
  const std::string changed = longer.substr(70, 4) + (longer[74] == 'A' ? "C" : "A") +
                              longer.substr(75, 5);

  struct Case {
    const char* name;
    std::string reference;
    std::vector<SequenceRecord> records;  // of the reference; empty: one record
    std::vector<AlignmentBlock> blocks;
    std::vector<std::string> queryRows;  // the two queries' rows in the file
  };
  const std::size_t n = kReference.size();
  std::vector<Case> cases = {
      {"a block of every genome: a query's insertion left out, its gap kept",
       kReference,
       {},
       {block({row(20, 28, true, "AAAA-CCCC"), query("AAAAGCCCC"), query("AT-A-CCCC")})},
       {placed(n, 20, "AAAACCCC"), placed(n, 20, "AT-ACCCC")}},
      {"a block whose reference row reads the reverse strand: turned and complemented",
       kReference,
       {},
       {block({row(16, 24, false, "TTTTACGT"), query("TTTTACGA"), query("TTTT-CGT")})},
       {placed(n, 16, "TCGTAAAA"), placed(n, 16, "ACG-AAAA")}},
      {"blocks of some genomes only: an absent genome stays gaps, a block without the "
       "reference gives nothing",
       kReference,
       {},
       {block({row(0, 4, true, "ACGT"), query("ACGA"), absent(4)}),
        block({absent(4), query("ACGT"), query("ACGT")})},
       {placed(n, 0, "ACGA"), std::string(n, '-')}},
      {"text aligned to nothing gives gaps, though the reference has bases there too",
       kReference,
       {},
       {[] {
         AlignmentBlock made =
             block({row(28, 36, true, "GGGGTTTT"), query("GGCGTTTA"), query("GGGG----")});
         made.solitary = {{4, 8}};
         return made;
       }()},
       {placed(n, 28, "GGCG"), placed(n, 28, "GGGG")}},
      {"a region left unaligned gives gaps",
       kReference,
       {},
       {[] {
         AlignmentBlock made = block({row(4, 8, true, "ACGT"), query("TT--"), absent(4)});
         made.aligned = false;
         return made;
       }()},
       {std::string(n, '-'), std::string(n, '-')}},
      {"a reference read reverse-complemented (reverse=1): its stored bases, as the core "
       "alignment has them",
       kReference,
       {SequenceRecord("chr", 0, 36, true)},
       // Stored bases [20, 28) read forward are the file's [8, 16) on its reverse strand.
       {block({row(8, 16, false, "AAAACCCC"), query("AAATCCCC"), query("AAAACCCG")})},
       {placed(n, 20, "AAATCCCC"), placed(n, 20, "AAAACCCG")}},
      {"two reference records, letters dropped in the second, in lines of 80",
       longer,
       {SequenceRecord("chr1", 0, 50), [] {
          SequenceRecord second("chr2", 50, 50);
          second.noteDropped(10, 5);  // NNNNN after its 10th base
          return second;
        }()},
       // The second record's kept bases [20, 30) are its file's [25, 35); the first record's
       // [40, 50) read on the reverse strand.
       {block({row(25, 35, true, longer.substr(70, 10), 1), query(changed), absent(10)}),
        block({row(40, 50, false, turned), query(turned), absent(10)})},
       {placed(100, 40, longer.substr(40, 10) + std::string(20, '-') + changed),
        std::string(100, '-')}},
  };
  for (Case& one : cases) {
    SCOPED_TRACE(one.name);
    Framework framework = testing::frameworkOf({one.reference, one.reference, one.reference});
    if (!one.records.empty()) framework.records = {one.records};
    testing::TempDir directory;
    writeRecombinationAlignment(framework, Alignment{std::move(one.blocks)},
                                directory.file("recombination.fa"));
    EXPECT_EQ(readFile(directory.file("recombination.fa")),
              records({one.reference, one.queryRows[0], one.queryRows[1]}));
  }
}

}  // namespace
}  // namespace vorlyn
