// How messages name a setting. A run of an INI file names it by its section and key; a run of
// genomes named on the command line by the option that sets it, as that user never saw an INI.
// The driver says once, before any work, which of the two a run is.
#pragma once

#include <string>
#include <string_view>

namespace vorlyn {

// An option of the command line that stands for one INI entry.
struct SettingOption {
  const char* option;   // "--factor"
  const char* section;  // "MumParams"
  const char* key;      // "factor"
};

// Every such option, in the order --help lists them.
inline constexpr SettingOption kSettingOptions[] = {
    {"--window", "ClusterParams", "p"},      {"--min-stretch", "ClusterParams", "q"},
    {"--max-gap", "ClusterParams", "d"},     {"--min-cluster", "ClusterParams", "c"},
    {"--anchor-length", "MumParams", "anchors"}, {"--mum-length", "MumParams", "mums"},
    {"--factor", "MumParams", "factor"},     {"--filter", "MumParams", "filter"},
    {"--anchor-file", "MumParams", "anchorfile"}, {"--mum-file", "MumParams", "mumfile"},
    {"--anchors-only", "MumParams", "anchorsonly"}, {"--align", "ClusterParams", "doalign"},
    {"--no-subsets", "Export", "subsets"},
};

// Called by the driver for a run of genomes named on the command line.
void nameSettingsByOption(bool byOption);
bool settingsNamedByOption();

// "factor in section MumParams", or "--factor" when settings are named by option.
std::string settingName(std::string_view section, std::string_view key);
// "MumParams/anchors", or "--anchor-length" when settings are named by option.
std::string settingPath(std::string_view section, std::string_view key);

}  // namespace vorlyn
