// Stand-ins for operations whose stage is still being written; each stage removes its group
// when it lands.
#include "cluster/cluster.h"
#include "config/ini_file.h"
#include "driver/fatal.h"
#include "genome/genome.h"
#include "output/output.h"
#include "refine/refine.h"
#include "search/anchor_search.h"
#include "search/expression.h"

namespace vorlyn {

// ---- cluster ----
void clusterMums(Framework&) { failInternal("not built yet"); }
void dropShortClusters(Framework&) { failInternal("not built yet"); }
void loadMumFile(Framework&, const std::string&) { failInternal("not built yet"); }
void buildInterClusterRegions(Framework&) { failInternal("not built yet"); }

// ---- output ----
void writeOutput(Framework&, const std::string&, std::vector<float>&) {
  failInternal("not built yet");
}
int writeUnaligned(Framework&) { failInternal("not built yet"); }

}  // namespace vorlyn
