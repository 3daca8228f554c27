#include "align/block_rows.h"

#include <algorithm>

#include "align/gapped_rows.h"
#include "base/genome_labels.h"
#include "base/strand.h"
#include "genome/genome.h"

namespace vorlyn {

std::vector<SequenceRecord> recordsOf(const Framework& framework, std::size_t genome) {
  if (genome < framework.records.size() && !framework.records[genome].empty()) {
    return framework.records[genome];
  }
  return {SequenceRecord{genomeLabel(framework, genome), 0, framework.genomeLength(genome), false}};
}

std::size_t recordAt(const std::vector<SequenceRecord>& records, std::int64_t position) {
  const auto after = std::upper_bound(
      records.begin(), records.end(), position,
      [](std::int64_t value, const SequenceRecord& record) { return value < record.start; });
  return after == records.begin() ? 0 : static_cast<std::size_t>(after - records.begin() - 1);
}

bool droppedBetween(const SequenceRecord& record, std::int64_t one, std::int64_t other) {
  if (record.dropped.empty()) return false;
  // The one of the two that comes later in the file: stored offset i of a reversed genome's
  // record is file offset length - 1 - i.
  const std::int64_t later = record.reversed
                                 ? record.length - 1 - (std::min(one, other) - record.start)
                                 : std::max(one, other) - record.start;
  return record.droppedBefore(later);
}

std::string reverseComplementRow(const std::string& row) {
  std::string turned(row.rbegin(), row.rend());
  for (char& column : turned) {
    if (column != kGap) column = complementBase(column);
  }
  return turned;
}

BlockRow closeRow(const RowWalk& walk, const std::string& text) {
  BlockRow row;
  row.text = text;
  if (!walk.seen) return row;
  const SequenceRecord& record = walk.records->at(walk.record);
  const std::int64_t low = std::min(walk.first, walk.last) - record.start;
  const std::int64_t high = std::max(walk.first, walk.last) + 1 - record.start;
  row.present = true;
  row.record = walk.record;
  // Kept-base offsets in file order; a block holds no dropped letter between its bases, so
  // its first and last base give the file's interval.
  std::int64_t first = low;
  std::int64_t last = high - 1;
  if (record.reversed) {
    // Stored offset i of the record is the complement of file offset length - 1 - i.
    first = record.length - high;
    last = record.length - 1 - low;
    row.forward = !walk.forward;
  } else {
    row.forward = walk.forward;
  }
  row.start = record.filePosition(first);
  row.end = record.filePosition(last) + 1;
  return row;
}

}  // namespace vorlyn
