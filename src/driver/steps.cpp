/*
 * Fills a table of callable steps with the functions that do the work of a run, from loading
 * genomes to writing exports. Nothing runs here: code holding the table decides which steps to
 * call and in what order.
 */
#include "align/build_alignment.h"
#include "cluster/cluster.h"
#include "driver/run.h"
#include "genome/genome.h"
#include "export/export.h"
#include "output/output.h"
#include "refine/match_file.h"
#include "refine/refine.h"
#include "search/expression.h"

namespace vorlyn {

StepOperations realSteps() {
  StepOperations steps;
  steps.loadGenomes = loadGenomes;
  steps.loadAnchorFile = loadAnchorFile;
  steps.searchAnchors = searchAnchors;
  steps.recursiveMumSearch = [](Framework& framework) { return recursiveMumSearch(framework); };
  steps.filterSpuriousMums = filterSpuriousMums;
  steps.loadMumFile = loadMumFile;
  steps.clusterMums = clusterMums;
  steps.dropShortClusters = dropShortClusters;
  steps.buildInterClusterRegions = buildInterClusterRegions;
  steps.writeOutput = writeOutput;
  steps.writeUnaligned = writeUnaligned;
  steps.buildAlignment = [](const Framework& framework, bool subsets) {
    return buildAlignment(framework, subsets);
  };
  steps.writeExports = writeExports;
  // The lambda returns nothing, so a bad match file can show only through what readMatchFile
  // itself does, not through a result the caller could test.
  steps.checkMatchFile = [](const std::string& path, const std::vector<std::string>& genomes) {
    readMatchFile(path, genomes);
  };
  // Evaluates the expression just as a check; the computed length is not handed back.
  steps.checkExpression = [](const std::string& expression, const std::string& settingName,
                             float regionLength) {
    minimumLength(expression, settingName, regionLength);
  };
  return steps;
}

}  // namespace vorlyn
