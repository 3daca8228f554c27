// The stretches between the clusters of a whole block, aligned for the exports. A stretch is
// aligned like a cluster's region (the built-in partial-order aligner); then every genome's row
// is weighed against chance: its identity with the other rows is set beside the identity the
// same aligner reaches when that genome's text is shuffled (the same length and composition, no
// homology) and the others stay as they are. A row that does no better than shuffled text is taken out of the aligned columns
// and given columns of its own, aligned to nothing.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "align/region_aligner.h"

namespace vorlyn {

struct StretchRows {
  // One per genome, all of one width; each row without its gaps is the genome's text.
  std::vector<std::string> rows;
  // Columns [alignedWidth, width) hold texts aligned to nothing: each genome's text that showed
  // no homology with the others, one genome after the other.
  std::size_t alignedWidth = 0;
  // False when the aligner gave no usable alignment; the rows are then empty.
  bool usable = true;
};

// texts holds one text per genome (empty: the genome has nothing there). The rows depend only
// on the texts; safe to call from many threads at once.
StretchRows alignStretch(const RegionAligner& aligner, const std::vector<std::string>& texts);

}  // namespace vorlyn
