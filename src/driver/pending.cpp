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

// ---- search ----
void anchorSearch(Framework&, Region, std::vector<Mum>&, bool) { failInternal("not built yet"); }
void trimCovered(const Framework&, Mum&) { failInternal("not built yet"); }

// ---- refine ----
bool searchAnchors(Framework&) { failInternal("not built yet"); }
bool loadAnchorFile(Framework&, const std::string&) { failInternal("not built yet"); }
bool recursiveMumSearch(Framework&) { failInternal("not built yet"); }
void filterSpuriousMums(Framework&, std::int32_t) { failInternal("not built yet"); }

}  // namespace vorlyn
