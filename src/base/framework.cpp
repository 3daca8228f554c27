#include "base/framework.h"

#include "base/fatal.h"

namespace vorlyn {

void countCoverage(Framework& framework, const Mum& mum, int delta) {
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    auto& mask = framework.coverage.at(g);
    const std::int64_t start = mum.starts.at(g);
    const std::int64_t end = mum.ends.at(g);
    if (start >= end) continue;
    // The last byte is the sentinel after the genome end, never part of a match.
    if (start < 0 || end >= static_cast<std::int64_t>(mask.size())) {
      failInternal("MUM " + std::to_string(mum.id) + " lies outside genome " +
                   std::to_string(g + 1));
    }
    for (auto x = static_cast<std::size_t>(start); x < static_cast<std::size_t>(end); ++x) {
      std::uint8_t& count = mask[x];
      if (delta > 0 && count < 255) ++count;
      if (delta < 0 && count > 0) --count;
    }
  }
}

std::vector<std::vector<std::uint8_t>> emptyCoverage(const std::vector<std::string>& sequences) {
  std::vector<std::vector<std::uint8_t>> masks;
  masks.reserve(sequences.size());
  for (const auto& sequence : sequences) {
    std::vector<std::uint8_t> mask(sequence.size() + 1, 0);
    mask.back() = 1;
    masks.push_back(std::move(mask));
  }
  return masks;
}

}  // namespace vorlyn
