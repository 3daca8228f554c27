// Coverage-mask helper of Steps 5 and 6: many "next covered position" questions answered with
// one sweep of a mask.
#pragma once

#include <cstdint>
#include <vector>

#include "base/framework.h"
#include "base/records.h"

namespace vorlyn {

// For every query position, the first position at or after it whose mask byte is not 0, or
// mask.size() when there is none (also for queries at or past the mask's end). Negative
// queries start at 0. One pass over the mask whatever the number of queries.
std::vector<std::int64_t> firstCoveredFrom(const CoverageMask& mask,
                                           const std::vector<std::int64_t>& queries);

}  // namespace vorlyn
