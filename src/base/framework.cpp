/*
 * Builds one coverage mask per genome and counts the bases of a MUM into or out of all of them, so
 * a MUM must be taken out with the same coordinates it was counted with.
 */
#include "base/framework.h"

#include "base/fatal.h"

namespace vorlyn {

void countCoverage(Framework& framework, const Mum& mum, int delta) {
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    auto& mask = framework.coverage.at(g);
    const std::int64_t start = mum.starts.at(g);
    const std::int64_t end = mum.ends.at(g);
    // An empty stretch covers no base and skips the bounds check.
    if (start >= end) continue;
    // The last byte is the sentinel after the genome end, never part of a match.
    if (start < 0 || end >= static_cast<std::int64_t>(mask.size())) {
      failInternal("MUM " + std::to_string(mum.id) + " lies outside genome " +
                   std::to_string(g + 1));
    }
    // Only the sign of delta matters; 0 checks the bounds and changes nothing.
    if (delta > 0) mask.count(start, end);
    if (delta < 0) mask.uncount(start, end);
  }
}

std::vector<CoverageMask> emptyCoverage(const std::vector<std::string>& sequences) {
  std::vector<CoverageMask> masks;
  masks.reserve(sequences.size());
  for (const auto& sequence : sequences) masks.emplace_back(sequence.size());
  return masks;
}

}  // namespace vorlyn
