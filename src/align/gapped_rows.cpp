/*
 * Reads single gapped rows by scanning for the gap letter.
 */
#include "align/gapped_rows.h"

namespace vorlyn {

std::string withoutGaps(std::string_view row) {
  std::string bases;
  for (char column : row) {
    if (column != kGap) bases += column;
  }
  return bases;
}

std::pair<std::size_t, std::size_t> baseSpan(std::string_view row) {
  const std::size_t first = row.find_first_not_of(kGap);
  if (first == std::string_view::npos) return {row.size(), 0};
  // Inner gaps stay inside the span: "--AC-G-" gives {2, 6}, the end exclusive.
  return {first, row.find_last_not_of(kGap) + 1};
}

}  // namespace vorlyn
