// The genomes of a split run as the plan job read them, two bits a base, so that the later jobs
// take them from the work folder instead of parsing every genome file again: the reference in
// one file, and each batch of queries in one file of its own, so a scan job reads only its own.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "base/framework.h"
#include "genome/genome.h"
#include "jobs/work_file.h"

namespace vorlyn {

// The body that holds genomes first .. end - 1 of a loaded run: bases, header, path, records,
// letter percentages.
std::string packGenomes(const Framework& framework, std::size_t first, std::size_t end);

// Genome k's digest: its bases, and its layout: path, header, letter percentages and every
// record (name, span, strand, the places of the letters dropped from it), as packed.
GenomeDigest genomeDigest(const Framework& genomes, std::size_t k);
GenomeDigest genomeDigest(const LoadedGenomes& genomes, std::size_t k);

// Empty places for `count` genomes, for unpackGenomes to fill.
LoadedGenomes genomePlaces(std::size_t count);

// Puts the genomes of such a body into their places first .. end - 1 of `genomes`, which holds
// at least end places. MalformedBytes for bytes that are not genomes first .. end - 1.
void unpackGenomes(std::string_view body, std::size_t first, std::size_t end,
                   LoadedGenomes& genomes);

}  // namespace vorlyn
