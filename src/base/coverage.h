// The coverage mask of one genome: per position the count of kept MUMs over it, plus a last
// position that always counts 1, the sentinel that stops every scan to the right at the genome
// end. Steps 2 to 7 count, trim against, scan and finally consume these masks; every rule of
// how a mask is read or changed lives here.
//
// A mask is held as one bit per position (covered or not) and, for the pages of 4096 positions
// where some count has passed 1, a byte per position with the counts themselves. Matches seldom
// overlap, so a mask costs about an eighth of a byte per base, and never more than a byte and
// an eighth.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace vorlyn {

class CoverageMask {
 public:
  CoverageMask() = default;
  // Nothing counted at the genomeLength positions, and the sentinel after them.
  explicit CoverageMask(std::size_t genomeLength);
  CoverageMask(const CoverageMask& other);
  CoverageMask& operator=(const CoverageMask& other);
  CoverageMask(CoverageMask&&) noexcept = default;
  CoverageMask& operator=(CoverageMask&&) noexcept = default;

  // Positions, the sentinel included (the genome length + 1).
  std::size_t size() const { return size_; }

  // Whether a kept MUM covers the position (the sentinel counts as covered). A position
  // outside the mask is a broken invariant of the caller and throws std::out_of_range.
  bool covered(std::int64_t position) const { return bit(checked(position)); }

  // Adds one to every count in [start, end), or takes one away. A count stays within 0..255: a
  // wrapped count would turn an uncovered position into a covered one and back.
  void count(std::int64_t start, std::int64_t end);
  void uncount(std::int64_t start, std::int64_t end);
  // Sets every count in [start, end) to `value`.
  void assign(std::size_t start, std::size_t end, std::uint8_t value);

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
  // last positions; every position passed over is left counting 1 and the cursor rests after
  // the stretch. Without one the cursor ends at the mask's end, so later calls return at once.
  bool takeFreeStretch(std::size_t& cursor, std::size_t& first, std::size_t& last);

  // The count at a position, and the end of the run of equal counts that starts there.
  std::uint8_t countAt(std::size_t position) const;
  std::size_t runEnd(std::size_t position) const;

  // Count access for the tests: reads, assignments and increments of one position.
  class CountRef {
   public:
    CountRef(CoverageMask& mask, std::size_t position) : mask_(mask), position_(position) {}
    operator std::uint8_t() const { return mask_.countAt(position_); }
    CountRef& operator=(std::uint8_t value) {
      mask_.assign(position_, position_ + 1, value);
      return *this;
    }
    CountRef& operator++() {
      const std::uint8_t value = mask_.countAt(position_);
      if (value < 255) mask_.assign(position_, position_ + 1, static_cast<std::uint8_t>(value + 1));
      return *this;
    }

   private:
    CoverageMask& mask_;
    std::size_t position_;
  };
  CountRef operator[](std::size_t position) { return CountRef(*this, position); }
  std::uint8_t operator[](std::size_t position) const { return countAt(position); }
  CountRef at(std::int64_t position) { return CountRef(*this, checked(position)); }
  std::uint8_t at(std::int64_t position) const { return countAt(checked(position)); }
  std::uint8_t back() const { return countAt(size_ - 1); }
  // Every count, one byte per position.
  std::vector<std::uint8_t> counts() const;

  bool operator==(const CoverageMask& other) const;

  // Bytes the mask holds.
  std::size_t memoryBytes() const;

 private:
  static constexpr std::size_t kPageShift = 12;
  static constexpr std::size_t kPage = std::size_t{1} << kPageShift;

  std::size_t checked(std::int64_t position) const;
  bool bit(std::size_t x) const { return (bits_[x >> 6] >> (x & 63)) & 1u; }
  void setBits(std::size_t start, std::size_t end, bool value);
  bool anyBit(std::size_t start, std::size_t end) const;
  // The page's counts, made from its bits when it has none yet.
  std::uint8_t* pageCounts(std::size_t page);

  std::size_t size_ = 0;
  std::vector<std::uint64_t> bits_;
  std::vector<std::unique_ptr<std::uint8_t[]>> pages_;  // null: every count is its bit
};

}  // namespace vorlyn
