// Gapped rows, the text every aligner here makes and reads: one genome's bases with the gap
// letter where it has none, all rows of an alignment of one width.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace vorlyn {

// The letter of a gap in aligned rows.
inline constexpr char kGap = '-';

// The bases of a row, its gaps left out.
std::string withoutGaps(std::string_view row);

// The columns [first, end) from a row's first base to its last; (the row's width, 0) when it
// holds none, so that neither a range from its first base nor one up to its end takes a column.
std::pair<std::size_t, std::size_t> baseSpan(std::string_view row);

}  // namespace vorlyn
