// The whole-genome alignment, built once per run from the finished framework: the aligned
// clusters joined into whole blocks (align/whole_blocks.h), then, when asked, the blocks of some
// genomes found among the bases left outside (align/subset_blocks.h). The pieces are aligned as
// many at once as the run has threads, and committed in one fixed order, so the alignment never
// depends on the thread count.
#pragma once

#include "align/alignment.h"
#include "base/framework.h"

namespace vorlyn {

// subsets: search the bases outside every whole block for the homology of some genomes (with
// the built-in aligner, doalign 3, and two genomes or more). An aligned cluster whose rows do not
// spell the cluster's stretch of every genome, or that shares bases with a cluster of more matched
// bases, is left out with one warning on standard error.
Alignment buildAlignment(const Framework& framework, bool subsets = false);

}  // namespace vorlyn
