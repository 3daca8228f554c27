#include "export/export.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <tuple>

#include "base/console.h"
#include "base/setting_names.h"
#include "export/formats.h"
#include "export/picture.h"
#include "export/report.h"
#include "export/summary.h"

namespace vorlyn {
namespace {

std::string listed(const std::vector<std::string>& items) {
  std::string text;
  for (std::size_t k = 0; k < items.size(); ++k) {
    if (k > 0) text += k + 1 == items.size() ? " and " : ", ";
    text += items[k];
  }
  return text;
}

// Why no cluster gave the exports a block of every genome, in the framework's terms.
std::string whyNoCore(const Framework& framework) {
  const std::uint64_t count = framework.genomeCount;
  const std::string genomes = count == 1   ? "the one genome"
                              : count == 2 ? "both genomes"
                                           : "all " + std::to_string(count) + " genomes";
  std::size_t kept = 0;
  std::size_t shorter = 0;
  std::int64_t longestShort = 0;
  for (const Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0 || cluster.members.empty()) continue;
    if (shortCluster(framework, cluster)) {
      ++shorter;
      longestShort = std::max(longestShort, cluster.totalLength);
    } else {
      ++kept;
    }
  }
  const std::string c = "c=" + std::to_string(framework.c);
  if (kept > 0) {
    return (kept == 1 ? "the one cluster of more than " + c + " matched bases gives"
                      : "the " + std::to_string(kept) + " clusters of more than " + c +
                            " matched bases give") +
           " no column aligned in every genome";
  }
  if (shorter == 0) return "no cluster is shared by " + genomes;
  return "no cluster of more than " + c + " matched bases is shared by " + genomes + " (" +
         (shorter == 1 ? "the one cluster left, of " + std::to_string(longestShort) +
                             " bases, is too short to tell from a chance match"
                       : "the " + std::to_string(shorter) + " clusters left, of at most " +
                             std::to_string(longestShort) +
                             " bases, are too short to tell from chance matches") +
         ")";
}

// The core alignment holds a column where every genome has a base; in a collection of one
// species most of the reference is such columns. Below this share of the reference, a run says
// how small its core is: a tree or SNP count from it speaks of that share only.
constexpr double kSmallCoreShare = 0.5;

// One warning when the core alignment, a file made of it or the VCF is asked for and the core
// holds some columns, but fewer than kSmallCoreShare of the reference's bases (none:
// warnEmptyExports says so).
void warnSmallCore(const Framework& framework, const ExportSettings& settings,
                   std::size_t coreColumns) {
  const auto referenceBases = static_cast<double>(framework.genomeLength(0));
  if (!(settings.anyOfCore() || settings.vcf) || coreColumns == 0 || referenceBases <= 0 ||
      static_cast<double>(coreColumns) >= kSmallCoreShare * referenceBases) {
    return;
  }
  char share[32];
  std::snprintf(share, sizeof share, "%.2f", 100.0 * static_cast<double>(coreColumns) /
                                                 referenceBases);
  printWarning("WARNING: the core alignment holds " + std::to_string(coreColumns) +
               " columns in which every genome has a base, " + share + " % of the reference's " +
               std::to_string(framework.genomeLength(0)) +
               " bases: a tree or SNP count from it speaks of that share only; a genome far "
               "from the others, or drafts in many contigs, leave fewer such columns");
}

// One warning when the asked-for exports of aligned blocks hold none, or the core alignment no
// column: the files are written all the same, and would otherwise look like a run's result.
void warnEmptyExports(const Framework& framework, const ExportSettings& settings,
                      const Alignment& alignment) {
  const std::vector<AlignmentBlock>& blocks = alignment.blocks;
  const std::size_t coreColumns = alignment.coreColumns();
  const bool noCore = coreColumns == 0;
  warnSmallCore(framework, settings, coreColumns);
  std::vector<std::string> empty;
  for (const auto& [wanted, file, hollow] :
       {std::tuple{settings.xmfa, "vorlyn.xmfa", blocks.empty()},
        std::tuple{settings.maf, "vorlyn.maf", blocks.empty()},
        std::tuple{settings.core, "vorlyn.core.fa", noCore},
        std::tuple{settings.recombination, "vorlyn.recombination.fa", blocks.empty()},
        std::tuple{settings.vcf, "vorlyn.vcf", noCore},
        std::tuple{settings.snps, "vorlyn.snps.fa", noCore},
        std::tuple{settings.snps, "vorlyn.constant-sites.txt", noCore},
        std::tuple{settings.distances, "vorlyn.distances.tsv", noCore}}) {
    if (wanted && hollow) empty.push_back(file);
  }
  if (empty.empty()) return;
  std::string text = blocks.empty() ? "WARNING: the exports hold no aligned block: "
                                    : "WARNING: the core alignment holds no column: ";
  text += whyNoCore(framework) + "; " + listed(empty) + (empty.size() == 1 ? " is" : " are") +
          " empty";
  std::vector<std::string> others;
  if (settings.xmfa && !blocks.empty()) others.push_back("vorlyn.xmfa");
  if (settings.maf && !blocks.empty()) others.push_back("vorlyn.maf");
  if (!others.empty()) {
    const std::size_t outside = alignment.subsetBlocks();
    text += ", and " + listed(others) + (others.size() == 1 ? " holds" : " hold") + " only " +
            (outside == blocks.size()
                 ? std::to_string(outside) +
                       (outside == 1 ? " block of homology" : " blocks of homology") +
                       " found outside the clusters"
                 : "blocks without a column aligned in every genome");
  }
  printWarning(text);
}

}  // namespace

bool warnExportsWithoutAlignment(const ExportSettings& settings, std::int32_t doalign) {
  if (doalign != 0 || !settings.anyAligned()) return false;
  std::string asked;
  for (const auto& [wanted, key] :
       {std::pair{settings.xmfa, "xmfa"}, std::pair{settings.maf, "maf"},
        std::pair{settings.core, "core"}, std::pair{settings.recombination, "recombination"},
        std::pair{settings.vcf, "vcf"},
        std::pair{settings.snps, "snps"}, std::pair{settings.distances, "distances"},
        std::pair{settings.tree != TreeProgram::none, "tree"}}) {
    if (!wanted) continue;
    if (!asked.empty()) asked += ", ";
    asked += key;
  }
  if (settingsNamedByOption()) {
    printWarning("WARNING: --export " + asked + " need(s) aligned clusters, and --align is none: "
                 "these files are not written; give --align builtin, muscle or mafft");
    return true;
  }
  printWarning("WARNING: [Export] " + asked +
               " need(s) aligned clusters, and doalign is 0 in section [ClusterParams]: these "
               "files are not written; set doalign=1 (./mafft), 2 (./muscle) or 3 (the built-in "
               "aligner)");
  return true;
}

void writeExports(const Framework& framework, const Alignment& alignment,
                  const ExportSettings& settings) {
  std::optional<CoreColumns> core;
  std::vector<ColumnBases> bases;
  TreeOutcome tree;
  if (framework.doalign != 0) {
    const std::string stem = framework.outputDirectory + "/vorlyn";
    const std::size_t files = settings.xmfa + settings.maf + settings.core +
                              settings.recombination + settings.vcf + 2 * settings.snps +
                              settings.distances;
    ProgressCount shown("Exports: files written", files);
    const auto written = [&shown](bool wanted, const auto& write) {
      if (!wanted) return;
      write();
      shown.count();
    };
    written(settings.xmfa, [&] { writeXmfa(framework, alignment, stem + ".xmfa"); });
    written(settings.maf, [&] { writeMaf(framework, alignment, stem + ".maf"); });
    // The core's columns, and what each holds over every row, are taken once for every file
    // made of them and for the report page.
    if (settings.anyOfCore() || settings.report) core.emplace(framework, alignment);
    written(settings.core, [&] { writeCoreAlignment(*core, stem + ".core.fa"); });
    written(settings.recombination, [&] {
      writeRecombinationAlignment(framework, alignment, stem + ".recombination.fa");
    });
    written(settings.vcf, [&] { writeSnpVcf(framework, alignment, stem + ".vcf"); });
    if (settings.snps || settings.distances || settings.tree != TreeProgram::none ||
        settings.report) {
      bases = columnBases(*core);
      written(settings.snps, [&] { writeSnpAlignment(*core, bases, stem + ".snps.fa"); });
      written(settings.snps, [&] { writeConstantSites(bases, stem + ".constant-sites.txt"); });
      written(settings.distances,
              [&] { writeSnpDistances(*core, bases, stem + ".distances.tsv"); });
      tree = writeTree(*core, bases, settings.tree, settings.snps ? stem + ".snps.fa" : "",
                       framework.outputDirectory + "/.vorlyn-tree", stem + ".tree.nwk");
    }
    if (settings.anyAligned()) warnEmptyExports(framework, settings, alignment);
  }
  const Alignment* aligned = framework.doalign != 0 ? &alignment : nullptr;
  // The summary counts aligned and core bases where the run aligned; its other columns need no
  // alignment, nor do the pictures, drawn from the clusters and MUMs (and the tree, where the
  // run made one).
  if (settings.summary) {
    const std::string stem = framework.outputDirectory + "/vorlyn.summary";
    writeSummary(framework, aligned, stem + ".tsv", stem + ".json");
  }
  if (settings.picture) writePictures(framework, tree.newick);
  // Last, as it links every other file of the run.
  if (settings.report) {
    const bool withCore = aligned != nullptr && core.has_value();
    writeReport(framework, settings,
                {aligned, withCore ? &*core : nullptr, withCore ? &bases : nullptr, tree,
                 withCore && core->width() == 0 ? whyNoCore(framework) : std::string()},
                framework.outputDirectory + "/vorlyn.html");
  }
}

}  // namespace vorlyn
