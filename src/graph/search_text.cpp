#include "graph/search_text.h"

#include <algorithm>

namespace vorlyn {

SearchText::SearchText(std::string_view bases) : bytes_(bases.size() + kPadding, '\0') {
  std::copy(bases.begin(), bases.end(), bytes_.begin());
  bytes_[bases.size()] = static_cast<char>(kTerminator);
}

}  // namespace vorlyn
