// The writers of the alignment's formats, one file each, readers of the run's Alignment and the
// framework (its genome files, records and labels). Blocks never cross from one record of a
// genome into the next, and every position is given within its record, in the orientation of
// the genome file.
//   vorlyn.xmfa     the blocks, XMFA ("#FormatVersion Mauve1"): xmfa.cpp
//   vorlyn.maf      the blocks, MAF, the reference first: maf.cpp
//   vorlyn.core.fa  the core-genome alignment: one row per genome, blocks in reference order:
//                   core_alignment.cpp
//   vorlyn.recombination.fa  the whole alignment in reference coordinates, one row per genome as
//                   long as the reference, for Gubbins and ClonalFrameML:
//                   recombination_alignment.cpp
//   vorlyn.vcf      the SNPs of the core alignment against the reference, VCF 4.2: snp_vcf.cpp
// The files made of the core alignment's columns (export/core_columns.h), taken once for all:
//   vorlyn.snps.fa  the core alignment's SNP columns, the rows of vorlyn.core.fa: snp_columns.cpp
//   vorlyn.constant-sites.txt  the core's constant columns counted by base, "A,C,G,T":
//                   snp_columns.cpp
//   vorlyn.distances.tsv  the pairwise SNP distances over the core, a square matrix:
//                   snp_distances.cpp
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "align/alignment.h"
#include "base/framework.h"
#include "base/output_file.h"
#include "export/core_columns.h"

namespace vorlyn {

void writeXmfa(const Framework& framework, const Alignment& alignment, const std::string& path);
void writeMaf(const Framework& framework, const Alignment& alignment, const std::string& path);
void writeCoreAlignment(const CoreColumns& core, const std::string& path);
void writeRecombinationAlignment(const Framework& framework, const Alignment& alignment,
                                 const std::string& path);
void writeSnpVcf(const Framework& framework, const Alignment& alignment, const std::string& path);
// bases: columnBases(core). after: columns every row ends with (none in vorlyn.snps.fa).
void writeSnpAlignment(const CoreColumns& core, const std::vector<ColumnBases>& bases,
                       const std::string& path, const std::string& after = {});
void writeConstantSites(const std::vector<ColumnBases>& bases, const std::string& path);
// The constant columns counted by base, A, C, G, T.
std::array<std::uint64_t, 4> constantSites(const std::vector<ColumnBases>& bases);
void writeSnpDistances(const CoreColumns& core, const std::vector<ColumnBases>& bases,
                       const std::string& path);

// One record of vorlyn.core.fa, vorlyn.recombination.fa and vorlyn.snps.fa: its name line, then
// the row in lines of 80 (none for a row of no column).
void writeFastaRow(OutputFile& out, const std::string& name, const std::string& row);

}  // namespace vorlyn
