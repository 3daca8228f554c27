// The command line: the INI file's path or the genomes of a collection, and the options. Every
// option is recognised in one place, parseCommandLine; the run reads the result and never argv.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vorlyn {

// The most workers --threads accepts.
inline constexpr unsigned kMostThreads = 1024;
// The most MiB --scan-memory accepts (a pebibyte).
inline constexpr std::uint64_t kMostScanMebibytes = std::uint64_t{1} << 30;

struct CommandLine {
  enum class Action { run, help, version, usageError };
  Action action = Action::run;
  std::string iniPath;  // the INI form: the first argument that is not an option; else empty
  unsigned threads = 1; // the CPUs this process may use unless --threads says otherwise
  bool threadsGiven = false;  // --threads was given (else threads is the default)
  std::size_t scanMemory = 0;  // --scan-memory in bytes; 0: the search decides
  std::string error;    // what was wrong, for usageError
  std::vector<std::string> words;  // argv as given, the program first (for the run's record)

  // The collection form: -r, -d or --list given. The genomes come from the command line and
  // every setting from its option or its default.
  bool collection = false;
  std::string reference;                     // -r; empty: the first genome found
  std::vector<std::string> genomes;          // the plain arguments, in order
  std::vector<std::string> directories;      // -d, in order
  std::vector<std::string> lists;            // --list, in order
  std::vector<std::string> reversed;         // --reverse: genomes read reverse-complemented
  std::string outputDirectory = "./output";  // -o
  bool force = false;  // --force: an output folder that holds what no run made is replaced too
  std::string writeIni;                      // --write-ini: write the settings there and stop
  // --max-distance: a genome estimated farther from the reference than this share of bases is
  // left out (1 keeps every genome).
  double maxDistance = 0.05;
  std::string align = "builtin";             // --align none|builtin|muscle|mafft
  std::string exports;                       // --export LIST; empty: the default set
  // --tree none|fasttree|iqtree; empty: the default, FastTree where the run aligns and gives no
  // --export, and FastTree is installed (a missing FastTree then leaves the tree out with a
  // warning).
  std::string tree;
  // --recombination none|gubbins: with gubbins, Gubbins runs on vorlyn.recombination.fa after
  // the exports (export/gubbins.h). Only the collection form has it; no INI entry holds it.
  std::string recombination = "none";
  // Settings given by option: INI section, key and the value as written.
  struct Setting {
    std::string section;
    std::string key;
    std::string value;
  };
  std::vector<Setting> settings;
};

// The two forms:
//   vorlyn [--threads N] [-o DIR] config.ini
//   vorlyn [options] [-r REF] [-d DIR] [--list FILE] [GENOME...]
// --help and --version win wherever they stand: the rest of the line is not looked at. Other
// options may stand before or after the paths; "--" ends the options. In the INI form arguments
// after the INI path that are not options are ignored, as they always were. An unknown option,
// an option without its value, a value out of range, or a collection option in the INI form
// is a usage error.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The names of an --export list: "none" gives none, anything else is split at its commas.
std::vector<std::string> exportNames(std::string_view list);

// "--help": usage, options, INI sections and keys with their defaults, exit statuses, the README.
const char* helpText();

// "--version": one line.
std::string versionText();

// The lines on standard error after a usage error.
std::string usageErrorText(const std::string& error);

// Ends the run with consoleLine on standard output and, on standard error, what is wrong and
// the usage line.
[[noreturn]] void failWithUsage(const std::string& consoleLine, const std::string& error);

}  // namespace vorlyn
