#include "base/sequence_record.h"

#include <algorithm>
#include <iterator>

namespace vorlyn {
namespace {

bool runBefore(const DroppedLetters& left, const DroppedLetters& right) {
  return left.before < right.before;
}

}  // namespace

std::int64_t SequenceRecord::fileLength() const {
  return length + (dropped.empty() ? 0 : dropped.back().through);
}

std::int64_t SequenceRecord::filePosition(std::int64_t offset) const {
  const auto after =
      std::upper_bound(dropped.begin(), dropped.end(), DroppedLetters{offset, 0}, runBefore);
  return offset + (after == dropped.begin() ? 0 : std::prev(after)->through);
}

bool SequenceRecord::droppedBefore(std::int64_t offset) const {
  if (offset <= 0 || offset >= length) return false;
  return std::binary_search(dropped.begin(), dropped.end(), DroppedLetters{offset, 0}, runBefore);
}

}  // namespace vorlyn
