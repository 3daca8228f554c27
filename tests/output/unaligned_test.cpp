/*
 * Checks the file of uncovered stretches that writeUnaligned leaves in the working directory. Each
 * test enters a scratch directory, sets the coverage masks by hand, calls the writer and compares
 * the whole file. The first test covers which runs are written and when the passes over the
 * genomes stop, the second how long texts are broken into lines and what becomes of the masks.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "output/output.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;

// A genome given as its mask: '#' covered, '.' uncovered; the text is the alphabet so that
// offsets are easy to read.
struct GenomeCase {
  // Its length is also the length of the genome.
  std::string mask;
  // The first character is dropped on output, so this one appears as "genome".
  std::string header = ">genome";
};

struct UnalignedCase {
  const char* name;
  std::vector<GenomeCase> genomes;
  std::string expected;
};

// The letters repeat after 26 positions; the masks of the table are shorter, so there a letter
// stands for exactly one offset.
std::string alphabetText(std::size_t length) {
  std::string text;
  for (std::size_t k = 0; k < length; ++k) text += static_cast<char>('a' + k % 26);
  return text;
}

// A pass takes the next run of each genome. In "passes end when the last genome has no run", pass
// 1 writes 1-2 and 2-4, pass 2 writes 4-6 and finds nothing in genome 2, and so 8-11 of genome 1
// is never written.
TEST(WriteUnaligned, PassRules) {
  const std::vector<UnalignedCase> cases = {
      {"one run at 5..9", {{"#####.....##"}}, ">1:5-9 + genome\nfghi\n=\n"},
      {"single positions only", {{"#.#.#.#"}}, ""},
      {"a run of two positions", {{"##..#"}}, ">1:2-3 + genome\n=\n"},
      {"passes end when the last genome has no run",
       {{"#..#...#....#"}, {"##...#"}},
       ">1:1-2 + genome\n=\n>2:2-4 + genome\ncd\n=\n>1:4-6 + genome\nef\n=\n"},
      {"a fully covered last genome stops after one pass",
       {{"..#...#"}, {"#####"}},
       ">1:0-1 + genome\n=\n"},
      {"single runs of the last genome keep the passes going",
       {{"..#..#..#"}, {".#.#.#"}},
       ">1:0-1 + genome\n=\n>1:3-4 + genome\n=\n>1:6-7 + genome\n=\n"},
      {"header without its first character, empty header",
       {{"#...#", ">>x y"}, {"#...#", ""}},
       ">1:1-3 + >x y\nbc\n=\n>2:1-3 + \nbc\n=\n"},
      {"uncovered up to the genome end", {{"###..."}}, ">1:3-5 + genome\nde\n=\n"},
  };
  for (const UnalignedCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchWorkingDir dir;
    std::vector<std::string> texts;
    for (const GenomeCase& genome : c.genomes) texts.push_back(alphabetText(genome.mask.size()));
    Framework framework = frameworkOf(texts);
    for (std::size_t g = 0; g < c.genomes.size(); ++g) {
      framework.headers[g] = c.genomes[g].header;
      for (std::size_t x = 0; x < c.genomes[g].mask.size(); ++x) {
        // The mask holds counts: 2 here and 1 in the next test both mean covered.
        framework.coverage[g][x] = c.genomes[g].mask[x] == '#' ? 2 : 0;
      }
    }
    EXPECT_EQ(writeUnaligned(framework), 0);
    EXPECT_EQ(dir.output("vorlyn.unalign"), c.expected);
  }
}

// The text has one letter less than the run, and a last line of one letter is left out. A run of
// 82 has 81 letters, so one line of 80 remains; a run of 83 has 82, which gives lines of 80 and 2.
TEST(WriteUnaligned, LongRunsInLinesOfEightyWithoutAOneCharacterTail) {
  struct Case {
    std::size_t runLength;  // the text holds one position less
    std::size_t textLines;
    std::size_t lastLine;
  };
  for (const Case& c : {Case{81, 1, 80}, Case{82, 1, 80}, Case{83, 2, 2}, Case{170, 3, 9}}) {
    SCOPED_TRACE(c.runLength);
    testing::ScratchWorkingDir dir;
    // One position more than the run, because position 0 is covered to make the run start at 1.
    const std::string text = alphabetText(c.runLength + 1);
    Framework framework = frameworkOf({text});
    framework.coverage[0][0] = 1;
    writeUnaligned(framework);
    std::string expected = ">1:1-" + std::to_string(c.runLength) + " + genome1\n";
    std::size_t offset = 1;
    for (std::size_t line = 0; line < c.textLines; ++line) {
      const std::size_t width = line + 1 == c.textLines ? c.lastLine : 80;
      expected += text.substr(offset, width) + "\n";
      offset += width;
    }
    EXPECT_EQ(dir.output("vorlyn.unalign"), expected + "=\n");
    // The masks are used up: nothing is left uncovered.
    const std::vector<std::uint8_t> counts = framework.coverage[0].counts();
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 0), 0);
  }
}

}  // namespace
}  // namespace vorlyn
