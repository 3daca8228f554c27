/*
 * Passes the batch of queries to the mask's own method and returns its answer unchanged.
 */
#include "cluster/coverage_scan.h"

namespace vorlyn {

std::vector<std::int64_t> firstCoveredFrom(const CoverageMask& mask,
                                           const std::vector<std::int64_t>& queries) {
  return mask.firstCoveredFrom(queries);
}

}  // namespace vorlyn
