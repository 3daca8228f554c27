// Exports: files for the tools that take a framework further, written beside the framework
// files when section [Export] asks for them. Every exporter is a reader of the finished
// Framework and of the run's whole-genome alignment (align/alignment.h), which the run builds
// once before the exports; none aligns, and none reaches back into the search. The formats are
// in export/formats.h; the pictures of the clusters in export/picture.h.
#pragma once

#include <cstdint>

#include "align/alignment.h"
#include "base/framework.h"
#include "export/tree.h"

namespace vorlyn {

// The keys of section [Export], one per file (snps writes the SNP columns with their constant
// sites, summary the table and its JSON, and the pictures are one key), in the order written:
// the report page last, as it links the others.
inline constexpr const char* kExportKeys[] = {"xmfa",    "maf",     "core",      "recombination",
                                              "vcf",     "snps",    "distances", "summary",
                                              "picture", "report"};
// The one key of section [Export] that names no file: 0 leaves the search for the homology of
// some genomes only out (on when not given; --no-subsets in the collection form).
inline constexpr const char* kSubsetsKey = "subsets";
// The key of section [Export] that names the tree program (none, fasttree or iqtree; --tree in
// the collection form) of vorlyn.tree.nwk.
inline constexpr const char* kTreeKey = "tree";

struct ExportSettings {
  bool xmfa = false;
  bool maf = false;
  bool core = false;
  bool recombination = false;  // vorlyn.recombination.fa
  bool vcf = false;
  bool snps = false;       // vorlyn.snps.fa and vorlyn.constant-sites.txt
  bool distances = false;  // vorlyn.distances.tsv
  bool summary = false;    // vorlyn.summary.tsv and vorlyn.summary.json (export/summary.h)
  bool picture = false;
  bool report = false;     // vorlyn.html (export/report.h)
  TreeProgram tree = TreeProgram::none;  // vorlyn.tree.nwk (export/tree.h)
  // With the built-in aligner (doalign 3), the homology of some genomes only is searched among
  // the bases outside every cluster (align/subsets.h): XMFA, MAF and the recombination alignment
  // hold it, and the core alignment, the files made of it and the VCF what of it every genome
  // holds.
  bool subsets = true;

  // The exports made of the core alignment's columns.
  bool anyOfCore() const { return core || snps || distances || tree != TreeProgram::none; }
  // The exports built from the aligned clusters.
  bool anyAligned() const { return xmfa || maf || recombination || vcf || anyOfCore(); }
  // Whether the run builds its whole-genome alignment (with doalign): for the exports of aligned
  // clusters, for the summary's counts of aligned and core bases, and for the report page, which
  // shows those and the core's SNP columns along the reference.
  bool needsAlignment() const { return anyAligned() || summary || report; }
  // Whether the alignment should hold the blocks of some genomes: XMFA, MAF and the
  // recombination alignment take them all, the core alignment, the files made of it and the VCF
  // those that hold every genome.
  bool wantsSubsets() const { return subsets && needsAlignment(); }
};

// Writes the asked-for files under framework.outputDirectory from the alignment the run built
// (empty when doalign is 0 or no asked-for file needs it). Without aligned clusters (doalign 0)
// the exports that need them are not written; warnExportsWithoutAlignment says so.
void writeExports(const Framework& framework, const Alignment& alignment,
                  const ExportSettings& settings);

// One warning line on standard error, when exports need alignments that doalign 0 does not
// make; returns whether it warned.
bool warnExportsWithoutAlignment(const ExportSettings& settings, std::int32_t doalign);

}  // namespace vorlyn
