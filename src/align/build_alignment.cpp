/*
 * Turns the finished framework into the list of blocks the exports use. Each genome's records are
 * gathered first, since both block builders work from them; whole blocks come next, and the subset
 * search then adds to the same WholeBlocks. Warnings and core flags follow last, when the list is
 * complete.
 */
#include "align/build_alignment.h"

#include <algorithm>
#include <string>
#include <vector>

#include "align/block_rows.h"
#include "align/region_aligner.h"
#include "align/subset_blocks.h"
#include "align/whole_blocks.h"
#include "base/console.h"

namespace vorlyn {

Alignment buildAlignment(const Framework& framework, bool subsets) {
  const std::size_t genomes = framework.genomeCount;
  std::vector<std::vector<SequenceRecord>> records;
  for (std::size_t g = 0; g < genomes; ++g) records.push_back(recordsOf(framework, g));
  const RegionAligner aligner(kBuiltInAligner, framework.headers);
  // The flag goes to wholeBlocks as well as deciding the search itself, so both steps work under
  // the same choice.
  const bool searchSubsets = framework.doalign == kBuiltInAligner && subsets && genomes >= 2;
  WholeBlocks wholes = wholeBlocks(framework, records, aligner, searchSubsets);
  if (searchSubsets) addSubsetBlocks(framework, records, aligner, wholes);
  if (wholes.unplaced > 0) {
    printWarning("WARNING: " + std::to_string(wholes.unplaced) +
                 " aligned cluster(s) do not spell their stretch of every genome and are left "
                 "out of the exports");
  }
  if (wholes.overlapping > 0) {
    printWarning("WARNING: " + std::to_string(wholes.overlapping) +
                 " aligned cluster(s) share bases of some genome with a cluster of more matched "
                 "bases and are left out of the exports, so that no base is exported twice");
  }
  for (AlignmentBlock& block : wholes.blocks) {
    // A subset block holding every genome but not beside whole blocks needs more than c
    // every-genome columns: with c = 20, 20 fail and 21 pass. A negative c counts as 0, as the
    // cast would otherwise make it huge.
    block.core = block.aligned && block.holdsEveryGenome() &&
                 (!block.subset || block.besideWholeBlocks ||
                  block.everyGenomeColumns() > static_cast<std::size_t>(std::max(0, framework.c)));
  }
  return Alignment{std::move(wholes.blocks)};
}

}  // namespace vorlyn
