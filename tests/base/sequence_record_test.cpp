// The dropped-letter runs of a record: merged entries answer as the plain list of runs would,
// and a kept base's place in the file leads back to its offset.
#include "base/sequence_record.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace vorlyn {
namespace {

struct DroppedRun {
  std::int64_t before;
  std::int64_t letters;
};

// The oracle: the runs one by one.
std::int64_t filePositionOf(const std::vector<DroppedRun>& runs, std::int64_t offset) {
  std::int64_t position = offset;
  for (const DroppedRun& run : runs) {
    if (run.before <= offset) position += run.letters;
  }
  return position;
}

SequenceRecord recordOf(std::int64_t length, const std::vector<DroppedRun>& runs) {
  SequenceRecord record("r", 0, length);
  for (const DroppedRun& run : runs) record.noteDropped(run.before, run.letters);
  return record;
}

void expectLikeTheRuns(const SequenceRecord& record, const std::vector<DroppedRun>& runs) {
  std::int64_t letters = 0;
  for (const DroppedRun& run : runs) letters += run.letters;
  EXPECT_EQ(record.fileLength(), record.length + letters);
  for (std::int64_t offset = 0; offset < record.length; ++offset) {
    ASSERT_EQ(record.filePosition(offset), filePositionOf(runs, offset)) << offset;
    ASSERT_EQ(record.keptOffset(filePositionOf(runs, offset)), offset) << offset;
    bool runBefore = false;
    for (const DroppedRun& run : runs) runBefore = runBefore || run.before == offset;
    ASSERT_EQ(record.droppedBefore(offset), runBefore && offset > 0) << offset;
  }
}

TEST(DroppedLetters, RandomRunsAnswerAsTheListOfRuns) {
  std::mt19937 random(11);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const std::int64_t length = std::uniform_int_distribution<std::int64_t>(1, 200)(random);
    std::vector<DroppedRun> runs;
    // Runs at a regular spacing for a while, then irregular ones, then regular again.
    const int pattern = std::uniform_int_distribution<int>(1, 4)(random);
    std::int64_t before = std::uniform_int_distribution<std::int64_t>(0, 3)(random);
    while (before <= length) {
      const bool regular = (before / 50) % 2 == 0;
      runs.push_back({before, regular ? pattern : std::uniform_int_distribution<std::int64_t>(1, 5)(random)});
      before += regular ? pattern : std::uniform_int_distribution<std::int64_t>(1, 7)(random);
    }
    expectLikeTheRuns(recordOf(length, runs), runs);
  }
}

// A genome of "AN" repeated drops one letter after every base: one entry holds every run.
TEST(DroppedLetters, ARegularPatternTakesOneEntry) {
  std::vector<DroppedRun> runs;
  for (std::int64_t before = 1; before <= 2000; ++before) runs.push_back({before, 1});
  const SequenceRecord record = recordOf(2000, runs);
  EXPECT_EQ(record.dropped.size(), 1u);
  expectLikeTheRuns(record, runs);
}

// However irregular the runs, an entry holds two of them at least: 16 bytes per run at most.
TEST(DroppedLetters, IrregularRunsTakeAtMostOneEntryPerTwoRuns) {
  std::vector<DroppedRun> runs;
  std::int64_t before = 0;
  for (std::int64_t k = 0; k < 1000; ++k) {
    before += 1 + k % 7;
    runs.push_back({before, 1 + k % 3});
  }
  const SequenceRecord record = recordOf(before + 1, runs);
  EXPECT_LE(record.dropped.size(), runs.size() / 2 + 1);
  EXPECT_LE(sizeof(DroppedLetters), 32u);
  expectLikeTheRuns(record, runs);
}

}  // namespace
}  // namespace vorlyn
