/*
 * Converts between offsets in a record's kept bases and places in its file, using the compressed
 * list of dropped runs. noteDropped builds the list, in ascending order of before, and the lookups
 * rely on that order for their binary search. Each entry's through is a total from the record's
 * start, so a lookup needs only the one entry that precedes its position.
 */
#include "base/sequence_record.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace vorlyn {
namespace {

bool entryBefore(std::int64_t offset, const DroppedLetters& entry) { return offset < entry.before; }

std::int64_t lastRunBefore(const DroppedLetters& entry) {
  return entry.before + static_cast<std::int64_t>(entry.count - 1) * entry.period;
}

// Letters dropped up to the end of the entry's last run, and so in the whole record when the entry
// is the last one.
std::int64_t lastRunThrough(const DroppedLetters& entry) {
  return entry.through + static_cast<std::int64_t>(entry.count - 1) * entry.letters;
}

}  // namespace

void SequenceRecord::noteDropped(std::int64_t before, std::int64_t letters) {
  constexpr std::int64_t kMost = std::numeric_limits<std::uint32_t>::max();
  std::int64_t droppedSoFar = 0;
  if (!dropped.empty()) {
    DroppedLetters& last = dropped.back();
    const std::int64_t gap = before - lastRunBefore(last);
    // A gap of at least 1 keeps period from being zero in a shared entry, since the lookups divide
    // by it; the upper bounds keep the 32-bit fields from overflowing.
    const bool fits = gap >= 1 && gap <= kMost && letters <= kMost && last.count < kMost;
    // A single run has no spacing yet, so the second run sets it, whatever its gap and letters.
    if (fits && last.count == 1) {
      last.period = static_cast<std::uint32_t>(gap);
      last.letters = static_cast<std::uint32_t>(letters);
      last.count = 2;
      return;
    }
    if (fits && gap == last.period && letters == last.letters) {
      ++last.count;
      return;
    }
    droppedSoFar = lastRunThrough(last);
  }
  dropped.push_back({before, droppedSoFar + letters});
}

std::int64_t SequenceRecord::fileLength() const {
  return length + (dropped.empty() ? 0 : lastRunThrough(dropped.back()));
}

std::int64_t SequenceRecord::filePosition(std::int64_t offset) const {
  // Finds the last entry with before <= offset; a run noted exactly at offset lies ahead of that
  // base and counts.
  const auto after = std::upper_bound(dropped.begin(), dropped.end(), offset, entryBefore);
  if (after == dropped.begin()) return offset;
  const DroppedLetters& entry = *std::prev(after);
  const std::int64_t runs =
      entry.count == 1 ? 0
                       : std::min<std::int64_t>(entry.count - 1,
                                                (offset - entry.before) / entry.period);
  // For "ANANAN" the entry has before 1, through 1, count 3, period 1 and letters 1: offset 2 has
  // one later run before it and gives 2 + 1 + 1 = 4.
  return offset + entry.through + runs * entry.letters;
}

std::int64_t SequenceRecord::keptOffset(std::int64_t position) const {
  // The entry whose first run lies before position: the place of the kept base after that run
  // is its before + through.
  const auto after = std::upper_bound(
      dropped.begin(), dropped.end(), position, [](std::int64_t at, const DroppedLetters& entry) {
        return at < entry.before + entry.through;
      });
  if (after == dropped.begin()) return position;
  const DroppedLetters& entry = *std::prev(after);
  if (entry.count == 1) return position - entry.through;
  // Each later run of the entry lies one period of kept bases and its letters further on.
  const std::int64_t stride = static_cast<std::int64_t>(entry.period) + entry.letters;
  // In "ANANAN" the stride is 2, so place 4 gives (4 - 1 - 1) / 2 = 1 later run and offset 4 - 1 -
  // 1 = 2.
  const std::int64_t runs = std::min<std::int64_t>(
      entry.count - 1, (position - entry.before - entry.through) / stride);
  return position - entry.through - runs * entry.letters;
}

bool SequenceRecord::droppedBefore(std::int64_t offset) const {
  // Runs ahead of the first or after the last kept base do not lie between two bases.
  if (offset <= 0 || offset >= length) return false;
  const auto after = std::upper_bound(dropped.begin(), dropped.end(), offset, entryBefore);
  if (after == dropped.begin()) return false;
  const DroppedLetters& entry = *std::prev(after);
  const std::int64_t distance = offset - entry.before;
  if (entry.count == 1) return distance == 0;
  return distance % entry.period == 0 && distance / entry.period < entry.count;
}

}  // namespace vorlyn
