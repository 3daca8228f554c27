// The entry point and the spine of a run: settings, Step 1 (genomes), the Framework, Steps 2 to
// 7 in their fixed order with their headings and elapsed times, and the exit status.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "driver/command_line.h"
#include "driver/distant_genomes.h"
#include "driver/settings.h"
#include "genome/genome.h"
#include "base/framework.h"
#include "export/export.h"
#include "output/output_set.h"

namespace vorlyn {

// The operations of Steps 2 to 7; a run uses the real ones, tests may stand others in.
struct StepOperations {
  // Step 1: the genomes, as loadGenomes reads them (a split run's jobs take them from the work
  // folder); unset: loadGenomes.
  std::function<LoadedGenomes(const CIniFile&, std::size_t, bool, const std::vector<bool>*)>
      loadGenomes;
  std::function<bool(Framework&, const std::string&)> loadAnchorFile;
  std::function<bool(Framework&)> searchAnchors;
  std::function<bool(Framework&)> recursiveMumSearch;
  std::function<void(Framework&, std::int32_t)> filterSpuriousMums;
  std::function<void(Framework&, const std::string&)> loadMumFile;
  std::function<void(Framework&)> clusterMums;
  std::function<void(Framework&)> dropShortClusters;
  std::function<void(Framework&)> buildInterClusterRegions;
  // The last argument runs beside the files (the uncovered stretches: see writeOutput).
  std::function<void(Framework&, const std::string&, std::vector<float>&,
                     const std::function<void()>&)>
      writeOutput;
  std::function<int(Framework&)> writeUnaligned;
  // The whole-genome alignment the exports read, built once the framework files are written
  // (with the blocks of some genomes, or without); unset: none.
  std::function<Alignment(const Framework&, bool)> buildAlignment;
  // The files of section [Export], written last in Step 7; unset: none.
  std::function<void(const Framework&, const Alignment&, const ExportSettings&)> writeExports;
  // Checks an anchor or MUM file against the loaded genomes before anything is written.
  std::function<void(const std::string&, const std::vector<std::string>&)> checkMatchFile;
  // Tries a minimum-length expression (its text, the setting's name) on a region length, so a
  // malformed one ends the run before anything is written.
  std::function<void(const std::string&, const std::string&, float)> checkExpression;
};

StepOperations realSteps();

// Step 1 and the checks of the settings against the genomes.
// wanted: the genomes to read (see loadGenomes); null: all.
LoadedGenomes loadRunGenomes(RunSettings& run, const StepOperations& steps,
                             const std::vector<bool>* wanted = nullptr);
Framework makeFramework(const Settings& settings, LoadedGenomes genomes);

// A whole run in one process, Steps 1 to 7 with their console text, as the command line asks;
// its Steps 2 and 3 are the ones `steps` gives (a split run's last job reads them from files).
int runSteps(int argc, const char* const* argv, const StepOperations& steps);

// The commands of a split run ("vorlyn job <name> ..."): each does one piece of the work from
// the settings and the files of the jobs before it.
int runJob(int argc, const char* const* argv, const StepOperations& steps);

// Runs VORLYN with the command line; returns the exit status. Fatal errors of any step are
// reported here.
int runVorlyn(int argc, const char* const* argv, const StepOperations& steps);

// Flushes standard output once the run is over. Console text that could not be written (a
// full disk, a device that takes nothing) is a failure like any other write: a successful
// status becomes 1, with the reason on standard error.
int finishStandardOutput(int status);

}  // namespace vorlyn
