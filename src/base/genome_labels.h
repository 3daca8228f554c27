// The names the genomes go by in every file that names them by more than a number: the
// exports, the pictures, a record without a name of its own.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "base/framework.h"

namespace vorlyn {

// The name a genome goes by in the exports: its file name without directories and without the
// extensions .gz, .fa, .fasta, .fna, .fas, .seq (e.g. "HS11286" for "data/HS11286.fa.gz").
std::string genomeLabel(const Framework& framework, std::size_t genome);

// genomeLabel for every genome, made unique by appending "_<g>" (g the genome number from 0)
// to a label an earlier genome already has, and more where that is taken too (uniqueNames).
std::vector<std::string> genomeLabels(const Framework& framework);

}  // namespace vorlyn
