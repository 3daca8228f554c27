// The coverage mask of one genome: one byte per position counting the kept MUMs over it, plus a
// last byte that is always 1, the sentinel that stops every scan to the right at the genome end.
// Steps 2 to 7 count, trim against, scan and finally consume these masks; every rule of how a
// mask is read or changed lives here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlyn {

class CoverageMask {
 public:
  CoverageMask() = default;
  // A zero byte per position of a genome of genomeLength bases and the sentinel after them.
  explicit CoverageMask(std::size_t genomeLength);

  // Positions, the sentinel included (the genome length + 1).
  std::size_t size() const { return counts_.size(); }

  // Whether a kept MUM covers the position (the sentinel counts as covered). A position
  // outside the mask is a broken invariant of the caller and throws std::out_of_range.
  bool covered(std::int64_t position) const { return at(position) != 0; }

  // Adds one to every count in [start, end), or takes one away. A count stays within 0..255: a
  // wrapped byte would turn an uncovered position into a covered one and back.
  void count(std::int64_t start, std::int64_t end);
  void uncount(std::int64_t start, std::int64_t end);

  // The first covered position at or after from; the sentinel bounds the scan, and size() is
  // the answer only when from lies past it. A negative from throws std::out_of_range.
  std::int64_t firstCoveredFrom(std::int64_t from) const;
  // The same for many positions in one pass over the mask, whatever their number; negative
  // positions start at 0 and positions at or past the mask's end get size().
  std::vector<std::int64_t> firstCoveredFrom(const std::vector<std::int64_t>& from) const;

  // The last covered position before `before`, or -1 when nothing before it is covered.
  std::int64_t lastCoveredBefore(std::int64_t before) const;

  // Whether no position of [from, to) is covered (an empty stretch is free).
  bool freeStretch(std::int64_t from, std::int64_t to) const;

  // The next stretch of uncovered positions at or after the cursor, as inclusive first and
  // last positions; every position passed over is marked covered and the cursor rests after
  // the stretch. Without one the cursor ends at the mask's end, so later calls return at once.
  bool takeFreeStretch(std::size_t& cursor, std::size_t& first, std::size_t& last);

  // Byte access for the tests and for readers that need the counts themselves.
  std::uint8_t& operator[](std::size_t position) { return counts_[position]; }
  std::uint8_t operator[](std::size_t position) const { return counts_[position]; }
  std::uint8_t& at(std::int64_t position) { return counts_.at(static_cast<std::size_t>(position)); }
  std::uint8_t at(std::int64_t position) const {
    return counts_.at(static_cast<std::size_t>(position));
  }
  std::uint8_t back() const { return counts_.back(); }
  std::vector<std::uint8_t>::iterator begin() { return counts_.begin(); }
  std::vector<std::uint8_t>::iterator end() { return counts_.end(); }
  std::vector<std::uint8_t>::const_iterator begin() const { return counts_.begin(); }
  std::vector<std::uint8_t>::const_iterator end() const { return counts_.end(); }

  bool operator==(const CoverageMask&) const = default;

 private:
  std::vector<std::uint8_t> counts_;
};

}  // namespace vorlyn
