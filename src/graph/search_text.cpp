/*
 * Lays out bases, terminator and nine zero bytes, in a new buffer or a reused one.
 */
#include "graph/search_text.h"

#include <algorithm>

namespace vorlyn {

SearchText::SearchText(std::string_view bases) : bytes_(bases.size() + kPadding, '\0') {
  std::copy(bases.begin(), bases.end(), bytes_.begin());
  bytes_[bases.size()] = static_cast<char>(kTerminator);
}

void SearchText::assign(std::string_view bases) {
  bytes_.resize(bases.size() + kPadding);
  std::copy(bases.begin(), bases.end(), bytes_.begin());
  bytes_[bases.size()] = static_cast<char>(kTerminator);
  // resize keeps old bytes, so an earlier, longer text could leave bases here.
  std::fill(bytes_.begin() + static_cast<std::ptrdiff_t>(bases.size()) + 1, bytes_.end(), '\0');
}

}  // namespace vorlyn
