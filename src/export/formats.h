// The writers of the alignment's formats, one file each, readers of the run's Alignment and the
// framework (its genome files, records and labels). Blocks never cross from one record of a
// genome into the next, and every position is given within its record, in the orientation of
// the genome file.
//   vorlyn.xmfa     the blocks, XMFA ("#FormatVersion Mauve1"): xmfa.cpp
//   vorlyn.maf      the blocks, MAF, the reference first: maf.cpp
//   vorlyn.core.fa  the core-genome alignment: one row per genome, blocks in reference order:
//                   core_alignment.cpp
//   vorlyn.vcf      the SNPs of the core alignment against the reference, VCF 4.2: snp_vcf.cpp
#pragma once

#include <string>

#include "align/alignment.h"
#include "base/framework.h"

namespace vorlyn {

void writeXmfa(const Framework& framework, const Alignment& alignment, const std::string& path);
void writeMaf(const Framework& framework, const Alignment& alignment, const std::string& path);
void writeCoreAlignment(const Framework& framework, const Alignment& alignment,
                        const std::string& path);
void writeSnpVcf(const Framework& framework, const Alignment& alignment, const std::string& path);

}  // namespace vorlyn
