// The texts the output files take from the genomes: a stretch of a genome, read on the forward
// strand or as its reverse complement.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/framework.h"

namespace vorlyn {

// The stretch of count characters from start in a genome, cut short at the genome's end. A
// start outside the genome or a negative count would be a broken record and ends the run.
std::string_view genomeSlice(const Framework& framework, std::size_t genome, std::int64_t start,
                             std::int64_t count);

// The stretch as the strand reads it: itself when forward, its reverse complement otherwise.
std::string strandText(const Framework& framework, std::size_t genome, std::int64_t start,
                       std::int64_t count, bool forward);

}  // namespace vorlyn
