// Step 5 (clusters of collinear MUMs, short ones dropped) and Step 6 (inter-cluster regions).
// Reads: mums, coverage masks, c, d. Writes: clusters, mums (dropped MUMs removed), coverage
// masks, filteredClusterCount, filteredMumCount; from a MUM file also anchors and anchorCount.
#pragma once

#include <string>

#include "base/framework.h"

namespace vorlyn {

void clusterMums(Framework& framework);
void dropShortClusters(Framework& framework);
void loadMumFile(Framework& framework, const std::string& path);
void buildInterClusterRegions(Framework& framework);

}  // namespace vorlyn
