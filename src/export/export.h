// Exports: files for the tools that take a framework further, written beside the framework
// files when section [Export] asks for them. Every exporter is a reader of the finished
// Framework (its clusters, aligned rows and genome records); none reaches back into the search.
//   vorlyn.xmfa     the export blocks, XMFA ("#FormatVersion Mauve1")
//   vorlyn.maf      the export blocks, MAF, the reference first
//   vorlyn.core.fa  the core-genome alignment: one row per genome, blocks in reference order
//   vorlyn.vcf      the SNPs of the core alignment against the reference, VCF 4.2
// Blocks never cross from one record of a genome into the next: they are split there, and
// every position is given within its record, in the orientation of the genome file.
#pragma once

#include <string>
#include <vector>

#include "base/framework.h"
#include "export/blocks.h"

namespace vorlyn {

// The keys of section [Export], one per file (the pictures are one key), in the order written.
inline constexpr const char* kExportKeys[] = {"xmfa", "maf", "core", "vcf", "picture"};
// The one key of section [Export] that names no file: 0 leaves the homology of some genomes only
// out of the XMFA and MAF (on when not given).
inline constexpr const char* kSubsetsKey = "subsets";

struct ExportSettings {
  bool xmfa = false;
  bool maf = false;
  bool core = false;
  bool vcf = false;
  bool picture = false;
  // With the built-in aligner (doalign 3), the XMFA and MAF also hold the homology of some
  // genomes only, found among the bases outside every cluster (export/subsets.h).
  bool subsets = true;

  // The exports built from the aligned clusters.
  bool anyAligned() const { return xmfa || maf || core || vcf; }
};

// Writes the asked-for files under framework.outputDirectory. Without aligned clusters
// (doalign 0) the exports that need them are not written; warnExportsWithoutAlignment says so.
void writeExports(const Framework& framework, const ExportSettings& settings);

// One warning line on standard error, when exports need alignments that doalign 0 does not
// make; returns whether it warned.
bool warnExportsWithoutAlignment(const ExportSettings& settings, std::int32_t doalign);

// Each writer takes the blocks exportBlocks made, so that a run aligns the stretches of its
// whole blocks once for every format; the forms without blocks make them.
void writeXmfa(const Framework& framework, const std::vector<ExportBlock>& blocks,
               const std::string& path);
void writeMaf(const Framework& framework, const std::vector<ExportBlock>& blocks,
              const std::string& path);
void writeCoreAlignment(const Framework& framework, const std::vector<ExportBlock>& blocks,
                        const std::string& path);
void writeSnpVcf(const Framework& framework, const std::vector<ExportBlock>& blocks,
                 const std::string& path);
void writeXmfa(const Framework& framework, const std::string& path);
void writeMaf(const Framework& framework, const std::string& path);
void writeCoreAlignment(const Framework& framework, const std::string& path);
void writeSnpVcf(const Framework& framework, const std::string& path);

}  // namespace vorlyn
