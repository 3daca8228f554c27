// The verdict on a stretch's rows: homologous text is aligned, text unrelated to the others or
// text that matches itself shuffled (one letter, a two-letter repeat) is given columns of its
// own, whether the rows match closely or not.
#include "align/stretches.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>

namespace vorlyn {
namespace {

std::string randomText(unsigned seed, std::size_t length) {
  std::mt19937 random(seed);
  std::string text(length, 'A');
  for (char& base : text) base = "ACGT"[random() % 4];
  return text;
}

// Every fifth base changed: 80 % identity, homologous but far below the level at which
// the shuffles are spared.
std::string diverged(std::string text, unsigned seed) {
  std::mt19937 random(seed);
  for (std::size_t at = 0; at < text.size(); at += 5) {
    text[at] = "ACGT"[(std::string_view("ACGT").find(text[at]) + 1 + random() % 3) % 4];
  }
  return text;
}

struct StretchCase {
  const char* name;
  std::vector<std::string> texts;
  std::vector<bool> aligned;  // per genome: its text within the aligned columns
};

void PrintTo(const StretchCase& which, std::ostream* out) { *out << which.name; }

class StretchVerdict : public testing::TestWithParam<StretchCase> {};

TEST_P(StretchVerdict, AlignsTheHomologousRowsOnly) {
  const StretchCase& which = GetParam();
  const RegionAligner aligner(kBuiltInAligner, {});
  const StretchRows stretch = alignStretch(aligner, which.texts);
  ASSERT_TRUE(stretch.usable);
  ASSERT_EQ(stretch.rows.size(), which.texts.size());
  for (std::size_t g = 0; g < which.texts.size(); ++g) {
    std::string bases;
    for (const char c : stretch.rows[g]) {
      if (c != '-') bases += c;
    }
    EXPECT_EQ(bases, which.texts[g]) << "genome " << g;
    const bool inAligned = stretch.rows[g].substr(0, stretch.alignedWidth)
                               .find_first_not_of('-') != std::string::npos;
    EXPECT_EQ(inAligned, which.aligned[g]) << "genome " << g;
  }
}

const std::string kShared = randomText(1, 600);

// Six genomes 80 % alike over 190 bases, one of them with 1,200 bases of its own in the middle:
// a shuffled short row beside the long one lands mostly against gaps, compared only where its
// letters happen to match.
std::vector<std::string> besideALongInsertion() {
  const std::string shared = randomText(6, 190);
  std::vector<std::string> texts;
  for (unsigned g = 0; g < 6; ++g) texts.push_back(diverged(shared, 10 + g));
  texts[3].insert(95, randomText(7, 1200));
  return texts;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StretchVerdict,
    testing::Values(
        StretchCase{"Identical", {kShared, kShared, kShared}, {true, true, true}},
        StretchCase{"OneUnrelated", {kShared, kShared, randomText(2, 600)}, {true, true, false}},
        StretchCase{"Diverged", {kShared, diverged(kShared, 3)}, {true, true}},
        StretchCase{"AllUnrelated", {randomText(4, 600), randomText(5, 600)}, {false, false}},
        StretchCase{"OneLetter", {std::string(300, 'A'), std::string(300, 'A')}, {false, false}},
        StretchCase{"Absent", {kShared, "", kShared}, {true, false, true}},
        StretchCase{"BesideALongInsertion", besideALongInsertion(),
                    {true, true, true, true, true, true}}),
    [](const testing::TestParamInfo<StretchCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vorlyn
