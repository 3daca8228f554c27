/*
 * Turns the export settings into files: the aligned blocks are built once and handed to each
 * wanted writer, and the pictures come last, straight from the framework. With doalign 0
 * writeExports skips the block formats silently, so the warning depends on a separate call to
 * warnExportsWithoutAlignment.
 */
#include "export/export.h"

#include "base/console.h"
#include "export/picture.h"

namespace vorlyn {

bool warnExportsWithoutAlignment(const ExportSettings& settings, std::int32_t doalign) {
  if (doalign != 0 || !settings.anyAligned()) return false;
  std::string asked;
  // The pairs fix the order of the names in the message: with xmfa and vcf wanted, asked becomes
  // "xmfa, vcf".
  for (const auto& [wanted, key] : {std::pair{settings.xmfa, "xmfa"}, std::pair{settings.maf, "maf"},
                                    std::pair{settings.core, "core"},
                                    std::pair{settings.vcf, "vcf"}}) {
    if (!wanted) continue;
    if (!asked.empty()) asked += ", ";
    asked += key;
  }
  printWarning("WARNING: [Export] " + asked +
               " need(s) aligned clusters, and doalign is 0 in section [ClusterParams]: these "
               "files are not written; set doalign=1 (./mafft), 2 (./muscle) or 3 (the built-in "
               "aligner)");
  return true;
}

void writeExports(const Framework& framework, const ExportSettings& settings) {
  if (framework.doalign != 0) {
    const std::string stem = framework.outputDirectory + "/vorlyn";
    // Only XMFA and MAF take the blocks of some genomes.
    const bool subsets = settings.subsets && (settings.xmfa || settings.maf);
    // A run that wants only pictures gets an empty vector here and so skips the costly stretch
    // alignment in exportBlocks.
    const std::vector<ExportBlock> blocks =
        settings.anyAligned() ? exportBlocks(framework, subsets) : std::vector<ExportBlock>{};
    if (settings.xmfa) writeXmfa(framework, blocks, stem + ".xmfa");
    if (settings.maf) writeMaf(framework, blocks, stem + ".maf");
    if (settings.core) writeCoreAlignment(framework, blocks, stem + ".core.fa");
    if (settings.vcf) writeSnpVcf(framework, blocks, stem + ".vcf");
  }
  // The pictures are drawn from the clusters and MUMs; they need no alignment.
  if (settings.picture) writePictures(framework);
}

// Leaves subsets at its default of false, so the file holds no subset blocks, unlike one from
// writeExports with subsets on. Every call of such a form builds the blocks anew.
void writeXmfa(const Framework& framework, const std::string& path) {
  writeXmfa(framework, exportBlocks(framework), path);
}

void writeMaf(const Framework& framework, const std::string& path) {
  writeMaf(framework, exportBlocks(framework), path);
}

void writeCoreAlignment(const Framework& framework, const std::string& path) {
  writeCoreAlignment(framework, exportBlocks(framework), path);
}

void writeSnpVcf(const Framework& framework, const std::string& path) {
  writeSnpVcf(framework, exportBlocks(framework), path);
}

}  // namespace vorlyn
