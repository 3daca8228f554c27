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

// ---- config, genome, expression ----
CIniFile::CIniFile(std::string path) : foldCase(true), filePath(std::move(path)) {}
bool CIniFile::Load() { return false; }
std::string CIniFile::StringValue(const std::string&, const std::string&,
                                  const std::string& defaultValue) const {
  return defaultValue;
}
std::int32_t CIniFile::IntValue(const std::string&, const std::string&, std::int32_t d) const {
  return d;
}
double CIniFile::RealValue(const std::string&, const std::string&, double d) const { return d; }
std::size_t CIniFile::EntryCount(const std::string&) const { return 0; }
LoadedGenomes loadGenomes(const CIniFile&, std::size_t, bool) {
  failInternal("genome input not built yet");
}
std::string reverseComplement(std::string_view) { failInternal("not built yet"); }
std::int32_t minimumLength(const std::string&, const std::string&, float) {
  failInternal("not built yet");
}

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
