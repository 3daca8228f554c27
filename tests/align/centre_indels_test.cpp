// Indels placed in the middle of the columns they could take at the same score: a gap that can
// slide along a run of repeated letters ends up halfway along it, one that cannot stays, and the
// rows and the columns themselves never change, whatever the alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "align/gapped_rows.h"
#include "align/region_aligner.h"

namespace vorlyn {
namespace {

struct CentreCase {
  const char* name;
  std::vector<std::string> rows;
  std::vector<bool> fixed;
  std::vector<std::string> expected;
};

void PrintTo(const CentreCase& which, std::ostream* out) { *out << which.name; }

class CentreIndels : public ::testing::TestWithParam<CentreCase> {};

TEST_P(CentreIndels, MovesAnIndelHalfwayAlongTheLettersItCanSlideAlong) {
  const CentreCase& which = GetParam();
  std::vector<std::string> rows = which.rows;
  centreIndels(rows, which.fixed);
  EXPECT_EQ(rows, which.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CentreIndels,
    ::testing::Values(
        // Two of six A's deleted: the gap may start at columns 2 to 6.
        CentreCase{"DeletionInARunOfOneLetter",
                   {"GTAAAA--GT", "GTAAAAAAGT"},
                   {},
                   {"GTAA--AAGT", "GTAAAAAAGT"}},
        // The inserted TTCTT repeats the letters beside it: the gap may start at columns 3 to 6.
        CentreCase{"InsertionOfARepeatedStretch",
                   {"TGCCTT-----CATC", "TGCCTT-----CATC", "TGCCTTTTCTTCATC"},
                   {},
                   {"TGCC-----TTCATC", "TGCC-----TTCATC", "TGCCTTTTCTTCATC"}},
        CentreCase{"AFixedColumnBoundsTheSlide",
                   {"GTAAAA--GT", "GTAAAAAAGT"},
                   {false, false, false, true, false, false, false, false, false, false},
                   {"GTAAA--AGT", "GTAAAAAAGT"}},
        CentreCase{"NoRepeatNoMove",
                   {"GTAC--GTCA", "GTACTTGTCA"},
                   {},
                   {"GTAC--GTCA", "GTACTTGTCA"}},
        // Gaps of two rows that overlap but do not coincide are not one indel standing alone.
        CentreCase{"OverlappingIndelsStay",
                   {"GTAAAA--GT", "GTAAAAA-GT", "GTAAAAAAGT"},
                   {},
                   {"GTAAAA--GT", "GTAAAAA-GT", "GTAAAAAAGT"}}),
    [](const ::testing::TestParamInfo<CentreCase>& info) { return std::string(info.param.name); });

// Random alignments over two letters, so that repeats are everywhere: every row keeps its text
// and the columns stay the same ones, only their order changes, so every score stays the same.
TEST(CentreIndelsProperty, KeepsEveryRowsTextAndEveryColumn) {
  std::mt19937 random(12);
  for (int round = 0; round < 2000; ++round) {
    const std::size_t count = 2 + random() % 4;
    const std::size_t width = 1 + random() % 30;
    std::vector<std::string> rows(count, std::string(width, '-'));
    for (std::string& row : rows) {
      for (char& column : row) column = "AC-"[random() % (round % 2 == 0 ? 3 : 2)];
    }
    // Now and then a clean indel: one run of columns gapped in some rows only.
    if (round % 2 == 1 && width > 4) {
      const std::size_t from = random() % (width - 3);
      const std::size_t to = from + 1 + random() % 3;
      for (std::size_t row = 0; row < count; row += 2) {
        for (std::size_t column = from; column < to; ++column) rows[row][column] = '-';
      }
    }
    std::vector<bool> fixed;
    if (round % 3 == 0) {
      for (std::size_t column = 0; column < width; ++column) fixed.push_back(random() % 5 == 0);
    }
    std::vector<std::string> centred = rows;
    centreIndels(centred, fixed);
    const auto columnsOf = [&](const std::vector<std::string>& of) {
      std::vector<std::string> columns(width);
      for (std::size_t column = 0; column < width; ++column) {
        for (const std::string& row : of) columns[column] += row[column];
      }
      return columns;
    };
    std::vector<std::string> before = columnsOf(rows);
    std::vector<std::string> after = columnsOf(centred);
    for (std::size_t column = 0; column < fixed.size(); ++column) {
      if (fixed[column]) {
        EXPECT_EQ(after[column], before[column]) << "fixed column " << column;
      }
    }
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    ASSERT_EQ(after, before) << "round " << round;
    for (std::size_t row = 0; row < count; ++row) {
      ASSERT_EQ(withoutGaps(centred[row]), withoutGaps(rows[row])) << "round " << round;
    }
  }
}

}  // namespace
}  // namespace vorlyn
