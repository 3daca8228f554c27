/*
 * Keeps the counts of a mask in two layers: a bit that says zero or not, and byte counts for those
 * pages that have needed them. count, uncount and assign cut their range at page borders and
 * change both layers together, so the searches for covered or free positions can read the bits
 * alone, a word at a time. These three do not check their range, which must lie inside the mask.
 */
#include "base/coverage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

namespace vorlyn {

namespace {

constexpr std::uint64_t kAllOnes = ~std::uint64_t{0};

// The mask of bits [lo, hi) of one word, 0 <= lo < hi <= 64.
std::uint64_t bitRange(std::size_t lo, std::size_t hi) {
  // Shifting a 64-bit value by 64 is undefined, so hi == 64 takes the full mask. With lo 3 and hi
  // 6, upper is 0b111111 and the result 0b111000.
  const std::uint64_t upper = hi == 64 ? kAllOnes : (std::uint64_t{1} << hi) - 1;
  return upper & (kAllOnes << lo);
}

}  // namespace

// Words and pages are rounded up to hold the sentinel: a genome of 4096 bases has size 4097, hence
// 65 words and 2 pages. The pages start null, as bits suffice for counts of 0 and 1.
CoverageMask::CoverageMask(std::size_t genomeLength)
    : size_(genomeLength + 1),
      bits_((size_ + 63) / 64, 0),
      pages_((size_ + kPage - 1) >> kPageShift) {
  setBits(size_ - 1, size_, true);
}

// Each page is owned by one mask, so its counts are copied into a new array; null pages stay null.
CoverageMask::CoverageMask(const CoverageMask& other)
    : size_(other.size_), bits_(other.bits_), pages_(other.pages_.size()) {
  for (std::size_t p = 0; p < pages_.size(); ++p) {
    if (!other.pages_[p]) continue;
    pages_[p] = std::make_unique<std::uint8_t[]>(kPage);
    std::memcpy(pages_[p].get(), other.pages_[p].get(), kPage);
  }
}

CoverageMask& CoverageMask::operator=(const CoverageMask& other) {
  // The copy is complete before it is moved in, so an allocation that throws leaves this mask as
  // it was.
  if (this != &other) *this = CoverageMask(other);
  return *this;
}

std::size_t CoverageMask::checked(std::int64_t position) const {
  if (position < 0 || static_cast<std::size_t>(position) >= size_) {
    throw std::out_of_range("coverage mask position " + std::to_string(position) +
                            " outside 0.." + std::to_string(size_));
  }
  return static_cast<std::size_t>(position);
}

void CoverageMask::setBits(std::size_t start, std::size_t end, bool value) {
  while (start < end) {
    const std::size_t word = start >> 6;
    // The end within this word, at most 64. For [60, 70) the first round takes bits 60 to 63 of
    // word 0, the second bits 0 to 5 of word 1.
    const std::size_t hi = std::min<std::size_t>(64, end - (word << 6));
    const std::uint64_t range = bitRange(start & 63, hi);
    if (value) {
      bits_[word] |= range;
    } else {
      bits_[word] &= ~range;
    }
    start = (word << 6) + hi;
  }
}

bool CoverageMask::anyBit(std::size_t start, std::size_t end) const {
  while (start < end) {
    const std::size_t word = start >> 6;
    const std::size_t hi = std::min<std::size_t>(64, end - (word << 6));
    if ((bits_[word] & bitRange(start & 63, hi)) != 0) return true;
    start = (word << 6) + hi;
  }
  return false;
}

namespace {

// The first position in [from, limit) whose bit is `value`, or limit.
std::size_t nextBit(const std::vector<std::uint64_t>& bits, std::size_t from, std::size_t limit,
                    bool value) {
  while (from < limit) {
    const std::size_t word = from >> 6;
    std::uint64_t w = value ? bits[word] : ~bits[word];
    w &= kAllOnes << (from & 63);
    // The last word can hold a match beyond limit, above all when inverted, so the result is cut
    // to limit.
    if (w != 0) return std::min(limit, (word << 6) + static_cast<std::size_t>(std::countr_zero(w)));
    from = (word + 1) << 6;
  }
  return limit;
}

}  // namespace

std::uint8_t* CoverageMask::pageCounts(std::size_t page) {
  std::unique_ptr<std::uint8_t[]>& counts = pages_[page];
  if (!counts) {
    counts = std::make_unique<std::uint8_t[]>(kPage);
    const std::size_t first = page << kPageShift;
    const std::size_t end = std::min(size_, first + kPage);
    // Without counts every count is 0 or 1, so the bits give them exactly. Bytes past the mask's
    // end on the last page stay 0.
    for (std::size_t x = first; x < end; ++x) counts[x - first] = bit(x) ? 1 : 0;
  }
  return counts.get();
}

std::uint8_t CoverageMask::countAt(std::size_t position) const {
  const std::unique_ptr<std::uint8_t[]>& counts = pages_[position >> kPageShift];
  return counts ? counts[position & (kPage - 1)] : static_cast<std::uint8_t>(bit(position));
}

void CoverageMask::count(std::int64_t start, std::int64_t end) {
  auto x = static_cast<std::size_t>(start);
  const auto stop = static_cast<std::size_t>(end);
  while (x < stop) {
    const std::size_t page = x >> kPageShift;
    const std::size_t to = std::min(stop, (page + 1) << kPageShift);
    // A stretch of a page without counts that nothing covers yet stays one of bits.
    if (pages_[page] || anyBit(x, to)) {
      // This must come before setBits: a new page is filled from the old bits, and a position just
      // covered would otherwise start at 1 and be raised to 2. After count(10, 20) and count(15,
      // 25) on an empty mask, 15 to 19 hold 2, the rest of 10 to 24 hold 1.
      std::uint8_t* counts = pageCounts(page);
      for (std::size_t y = x - (page << kPageShift); y < to - (page << kPageShift); ++y) {
        if (counts[y] < 255) ++counts[y];
      }
    }
    setBits(x, to, true);
    x = to;
  }
}

void CoverageMask::uncount(std::int64_t start, std::int64_t end) {
  auto x = static_cast<std::size_t>(start);
  const auto stop = static_cast<std::size_t>(end);
  while (x < stop) {
    const std::size_t page = x >> kPageShift;
    const std::size_t to = std::min(stop, (page + 1) << kPageShift);
    if (pages_[page]) {
      std::uint8_t* counts = pages_[page].get();
      const std::size_t base = page << kPageShift;
      for (std::size_t y = x; y < to; ++y) {
        std::uint8_t& c = counts[y - base];
        if (c > 0) --c;
        // The bit goes only with the last count; a drop from 2 to 1 leaves the position covered.
        if (c == 0) setBits(y, y + 1, false);
      }
    } else {
      // No count here exceeds 1, so taking one away leaves 0 throughout.
      setBits(x, to, false);
    }
    x = to;
  }
}

void CoverageMask::assign(std::size_t start, std::size_t end, std::uint8_t value) {
  std::size_t x = start;
  while (x < end) {
    const std::size_t page = x >> kPageShift;
    const std::size_t to = std::min(end, (page + 1) << kPageShift);
    // A page without counts needs them only for a value above 1; for 0 and 1 the bits are enough.
    if (pages_[page] || value > 1) {
      std::memset(pageCounts(page) + (x - (page << kPageShift)), value, to - x);
    }
    setBits(x, to, value != 0);
    x = to;
  }
}

std::int64_t CoverageMask::firstCoveredFrom(std::int64_t from) const {
  // Called only for its throw.
  if (from < 0) checked(from);
  if (static_cast<std::size_t>(from) >= size_) return static_cast<std::int64_t>(size_);
  return static_cast<std::int64_t>(nextBit(bits_, static_cast<std::size_t>(from), size_, true));
}

std::vector<std::int64_t> CoverageMask::firstCoveredFrom(
    const std::vector<std::int64_t>& from) const {
  const auto size = static_cast<std::int64_t>(size_);
  // The queries in order, each beside its index: sorting the pairs reads them in place, where
  // sorting the indices alone would fetch a query from afar at every comparison. Queries that
  // come in order already (the ends of MUMs sorted along this genome) are not sorted at all.
  std::vector<std::pair<std::int64_t, std::size_t>> order(from.size());
  for (std::size_t k = 0; k < from.size(); ++k) order[k] = {from[k], k};
  if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());

  // The answer only moves forward: the covered position found for an earlier query is also the
  // answer for every later query up to it.
  std::vector<std::int64_t> answers(from.size(), size);
  // Below every start, so the first query always scans. With 5 and 9 covered, the queries 7, 2, 4
  // run as 2, 4, 7: 2 finds 5, 4 reuses it, 7 scans on to 9, and the answers return as 9, 5, 5.
  std::int64_t answer = -1;
  for (const auto& [query, index] : order) {
    const std::int64_t start = std::max<std::int64_t>(query, 0);
    // Later queries are no smaller, so they all keep the size they were filled with.
    if (start >= size) break;
    if (answer < start) {
      answer = static_cast<std::int64_t>(nextBit(bits_, static_cast<std::size_t>(start), size_, true));
    }
    answers[index] = answer;
  }
  return answers;
}

std::int64_t CoverageMask::lastCoveredBefore(std::int64_t before) const {
  if (before <= 0) return before - 1;
  std::size_t x = checked(before - 1);
  // Word by word downwards from x.
  std::size_t word = x >> 6;
  // Bits above x are dropped. With only 3 covered below 70, before = 70 starts at bit 5 of word 1,
  // finds nothing, and steps down to word 0, where 60 leading zeros give 63 - 60 = 3.
  std::uint64_t w = bits_[word] & bitRange(0, (x & 63) + 1);
  while (w == 0) {
    if (word == 0) return -1;
    w = bits_[--word];
  }
  return static_cast<std::int64_t>((word << 6) + 63 - static_cast<std::size_t>(std::countl_zero(w)));
}

bool CoverageMask::freeStretch(std::int64_t from, std::int64_t to) const {
  if (from >= to) return true;
  const std::size_t first = checked(from);
  // The sentinel is covered, so a stretch that runs past it is never free.
  return !anyBit(first, std::min(size_, static_cast<std::size_t>(to)));
}

bool CoverageMask::takeFreeStretch(std::size_t& cursor, std::size_t& first, std::size_t& last) {
  if (cursor >= size_) return false;
  const std::size_t free = nextBit(bits_, cursor, size_, false);
  // Covered positions passed over are flattened to 1 as well, whatever their count. With size 10
  // and 0 to 2 and the sentinel 9 covered, the first call gives 3 to 8 and leaves the cursor at 9;
  // the second moves it to 10 and returns false.
  assign(cursor, free, 1);
  cursor = free;
  if (cursor == size_) return false;
  // The sentinel ends every free stretch.
  const std::size_t covered = nextBit(bits_, free, size_, true);
  assign(free, covered, 1);
  first = free;
  last = covered - 1;
  cursor = covered;
  return true;
}

std::size_t CoverageMask::runEnd(std::size_t position) const {
  const std::uint8_t value = countAt(position);
  std::size_t y = position + 1;
  while (y < size_) {
    const std::size_t page = y >> kPageShift;
    const std::size_t pageEnd = std::min(size_, (page + 1) << kPageShift);
    if (pages_[page]) {
      const std::uint8_t* counts = pages_[page].get();
      const std::size_t base = page << kPageShift;
      while (y < pageEnd && counts[y - base] == value) ++y;
    } else {
      // A page without counts holds no value above 1, so such a run ends at its border.
      if (value > 1) return y;
      y = nextBit(bits_, y, pageEnd, value == 0);
    }
    // Stopping short of the page's end means a different count was met; otherwise the run may go
    // on in the next page.
    if (y < pageEnd) return y;
  }
  return size_;
}

std::vector<std::uint8_t> CoverageMask::counts() const {
  std::vector<std::uint8_t> all(size_);
  for (std::size_t x = 0; x < size_;) {
    const std::size_t end = runEnd(x);
    std::fill(all.begin() + static_cast<std::ptrdiff_t>(x),
              all.begin() + static_cast<std::ptrdiff_t>(end), countAt(x));
    x = end;
  }
  return all;
}

bool CoverageMask::operator==(const CoverageMask& other) const {
  // Compares counts, not storage: a page may keep its byte counts after they have all fallen back
  // to 0 or 1.
  return size_ == other.size_ && counts() == other.counts();
}

std::size_t CoverageMask::memoryBytes() const {
  std::size_t bytes = bits_.size() * sizeof(std::uint64_t) + pages_.size() * sizeof(pages_[0]);
  for (const auto& page : pages_) {
    if (page) bytes += kPage;
  }
  return bytes;
}

}  // namespace vorlyn
