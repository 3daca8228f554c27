#include "cluster/cluster.h"
#include "driver/run.h"
#include "output/output.h"
#include "refine/match_file.h"
#include "refine/refine.h"

namespace vorlyn {

StepOperations realSteps() {
  StepOperations steps;
  steps.loadAnchorFile = loadAnchorFile;
  steps.searchAnchors = searchAnchors;
  steps.recursiveMumSearch = recursiveMumSearch;
  steps.filterSpuriousMums = filterSpuriousMums;
  steps.loadMumFile = loadMumFile;
  steps.clusterMums = clusterMums;
  steps.dropShortClusters = dropShortClusters;
  steps.buildInterClusterRegions = buildInterClusterRegions;
  steps.writeOutput = writeOutput;
  steps.writeUnaligned = writeUnaligned;
  steps.checkMatchFile = [](const std::string& path, const std::vector<std::string>& genomes) {
    readMatchFile(path, genomes);
  };
  return steps;
}

}  // namespace vorlyn
