// The blocks of some genomes, the last sub-step of the whole-genome alignment: with the
// built-in aligner, the bases outside every whole block are searched for homology among some of
// the genomes (align/subsets.h). A piece found of every genome that continues a whole block's
// block is joined into it; every other piece follows the whole blocks as a subset block, its
// genomes without the piece absent rows.
#pragma once

#include <vector>

#include "align/region_aligner.h"
#include "align/whole_blocks.h"
#include "base/framework.h"

namespace vorlyn {

// Searches the bases wholes.covered leaves free and adds what it finds to wholes.blocks (the
// blocks of every genome it joins, or new subset blocks after them).
void addSubsetBlocks(const Framework& framework,
                     const std::vector<std::vector<SequenceRecord>>& records,
                     const RegionAligner& aligner, WholeBlocks& wholes);

}  // namespace vorlyn
