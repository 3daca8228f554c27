// Coverage-mask helpers of Steps 5 and 6: counting a MUM in or out of the masks, and answering
// many "next covered position" questions with one sweep of a mask.
#pragma once

#include <cstdint>
#include <vector>

#include "driver/framework.h"
#include "search/records.h"

namespace vorlyn {

// Adds delta (+1 or -1) to every mask byte a MUM covers, in every genome. The count saturates
// at 0 and 255: a wrapped byte would turn an uncovered position into a covered one and back.
void countCoverage(Framework& framework, const Mum& mum, int delta);

// For every query position, the first position at or after it whose mask byte is not 0, or
// mask.size() when there is none (also for queries at or past the mask's end). Negative
// queries start at 0. One pass over the mask whatever the number of queries.
std::vector<std::int64_t> firstCoveredFrom(const std::vector<std::uint8_t>& mask,
                                           const std::vector<std::int64_t>& queries);

}  // namespace vorlyn
