#include "driver/run.h"

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "base/console.h"
#include "base/fatal.h"
#include "base/machine.h"
#include "base/setting_names.h"
#include "driver/collection.h"
#include "driver/command_line.h"
#include "driver/distant_genomes.h"
#include "export/gubbins.h"
#include "genome/genome.h"
#include "base/output_file.h"
#include "output/output_set.h"
#include "align/region_aligner.h"

#include <tbb/global_control.h>

namespace vorlyn {
namespace {

// The parts of a run, for the message when memory runs out there.
constexpr RunStage kReading{"reading the genomes",
                            "a run holds every genome whole, a byte a base and some dozens of "
                            "bytes a record: compare fewer or shorter genomes, or drafts in "
                            "fewer records"};
constexpr RunStage kSearching{"searching the MUMs (Steps 2 and 3)",
                              "lower the window length p (--window) or factor (--factor), or "
                              "compare fewer or shorter genomes"};
constexpr RunStage kClustering{"filtering and clustering the MUMs (Steps 4 to 6)",
                               "compare fewer or shorter genomes"};
constexpr RunStage kWriting{"writing the framework files and aligning the clusters (Step 7)",
                            "compare fewer or shorter genomes, or align with less (doalign=0, "
                            "--align none)"};
constexpr RunStage kExporting{"building the exported alignment",
                              "compare fewer or shorter genomes, or export less (section "
                              "[Export], --export)"};

// Calendar time in whole seconds: the run reports elapsed times at that grain.
std::time_t clockNow() { return std::time(nullptr); }

double elapsed(std::time_t from, std::time_t to) { return std::difftime(to, from); }

// Runs the work of one step; returns its elapsed seconds as the log and the console count them.
template <typename Work>
double timeStep(Work&& work) {
  const std::time_t start = clockNow();
  work();
  return elapsed(start, clockNow());
}

// One step of the run: its work is timed, the time kept in the step times (when given) and
// its elapsed-time line printed (when given).
template <typename Work>
void runTimedStep(float* keptTime, const char* elapsedLine, Work&& work) {
  const double seconds = timeStep(work);
  if (keptTime != nullptr) *keptTime = static_cast<float>(seconds);
  if (elapsedLine != nullptr) printElapsed(elapsedLine, seconds);
}

// Settings that would make the window loop of a search stand still, leave the graph no room,
// or give no minimum length are refused before anything is printed or written.
void checkSearchSettings(const Settings& settings, const std::vector<std::string>& sequences,
                         const StepOperations& steps) {
  const bool stepTwoSearches = settings.anchorfile.empty() && settings.mumfile.empty();
  const bool stepThreeRuns = settings.anchorsonly == 0 && settings.mumfile.empty();
  if (!stepTwoSearches && !stepThreeRuns) return;
  const bool byOption = settingsNamedByOption();
  if (settings.p < 50) {
    fail(byOption ? "ERROR: --window must be at least 50" : "ERROR: ClusterParams p must be at least 50");
  }
  if (settings.factor < 1) {
    fail(byOption ? "ERROR: --factor must be at least 1" : "ERROR: MumParams factor must be at least 1");
  }
  // The expressions are tried on the whole reference length; one that only fails for some
  // region lengths still ends the run when the search meets such a region.
  const auto wholeLength = static_cast<float>(sequences.at(0).size());
  if (stepTwoSearches) steps.checkExpression(settings.anchors, "anchors", wholeLength);
  if (stepThreeRuns) steps.checkExpression(settings.mums, "mums", wholeLength);
}


// Where --write-ini writes: the file itself, or the file a link leads to (the link stays). A
// file the run reads, and anything that is not a regular file (a device, a pipe, a folder), is
// refused: renaming the settings over it would replace it.
std::string settingsFileTarget(const std::string& path, const RunInputs& inputs) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::string target = path;
  if (fs::is_symlink(fs::symlink_status(path, error))) {
    target = fs::weakly_canonical(path, error).string();
    if (error) fail("", "ERROR: --write-ini " + path + " is a link that cannot be followed: " +
                            error.message());
  }
  const fs::file_status status = fs::status(target, error);
  if (fs::exists(status) && !fs::is_regular_file(status)) {
    fail("", "ERROR: --write-ini " + path + " is " +
                 (fs::is_directory(status) ? std::string("a folder") : "not a regular file") +
                 "; name the file the settings go into");
  }
  std::vector<std::string> read = inputs.files;
  read.insert(read.end(), inputs.matchFiles.begin(), inputs.matchFiles.end());
  for (const std::string& input : read) {
    if (!input.empty() && fs::equivalent(input, target, error)) {
      fail("", "ERROR: --write-ini " + path + " is " + input + ", which the run reads");
    }
  }
  return target;
}

// --write-ini: the collection's settings as an INI file, the window length included; the
// genomes are read for it (the reference's length, and the genomes left out as too far from
// it, named in the file's opening comments). Nothing else is written.
void writeSettingsFile(RunSettings& run, const StepOperations& steps, const std::string& path,
                       const RunInputs& inputs) {
  // The settings never take the place of a file the run reads.
  const std::string target = settingsFileTarget(path, inputs);
  loadRunGenomes(run, steps);
  std::string text = "; VORLYN settings, written by vorlyn --write-ini; run them with: vorlyn " +
                     path + "\n";
  for (const LeftOutGenome& genome : run.leftOut) {
    text += "; " + leftOutLine(genome, run.maxDistance) + "\n";
  }
  writeFileInPlace(target, text + iniText(run.ini));
  printWarning("VORLYN: the settings are in " + path);
}

// Why a run found no MUM, and what would find some: said on standard error, as the console and
// the log only say that none was found.
std::string noMumsText(const Framework& framework, const Settings& settings) {
  std::string text = "VORLYN: NO MUMS FOUND; the run ends without output files: ";
  const std::string genomes = std::to_string(framework.genomeCount) + " genomes";
  if (!settings.anchorfile.empty()) {
    text += "the anchor file " + settings.anchorfile + " gives no anchor";
    if (settings.anchorsonly == 0) text += ", and the search around them found no MUM";
    return text + "; give a file of anchors of these " + genomes +
           " (a run's vorlyn.anchors), or search them (leave out " +
           settingName("MumParams", "anchorfile") + ")";
  }
  const auto length = static_cast<long long>(framework.mumAnchorSize);
  text += "no match of " + std::to_string(length) + " bases or more (" +
          settingPath("MumParams", "anchors") + " \"" + settings.anchors + "\" for the " +
          std::to_string(framework.genomeLength(0)) + " bases of the reference) occurs once, "
          "and only once, in each of the " + genomes +
          ". Lower the anchor length (" + settingName("MumParams", "anchors") +
          "), leave out the genomes farthest from the reference";
  if (settingsNamedByOption()) text += " (--max-distance)";
  return text + ", or check that every genome is of the reference's species";
}

}  // namespace

LoadedGenomes loadRunGenomes(RunSettings& run, const StepOperations& steps,
                             const std::vector<bool>* wanted) {
  CIniFile& ini = run.ini;
  Settings& settings = run.settings;
  const bool reversed = settings.referenceReverse != 0;
  LoadedGenomes genomes = steps.loadGenomes
                              ? steps.loadGenomes(ini, settings.queryCount, reversed, wanted)
                              : loadGenomes(ini, settings.queryCount, reversed, wanted);
  if (run.collection) {
    setWholeReferenceWindow(ini, genomes.sequences.at(0).size());
    settings.p = ini.IntValue("ClusterParams", "p", 0);
  }
  // A job that reads some of the genomes leaves the screening to the run that reads them all.
  if (wanted == nullptr) run.leftOut = screenDistantGenomes(run, genomes);
  checkSearchSettings(settings, genomes.sequences, steps);
  if (!settings.anchorfile.empty()) steps.checkMatchFile(settings.anchorfile, genomes.sequences);
  if (!settings.mumfile.empty()) steps.checkMatchFile(settings.mumfile, genomes.sequences);
  return genomes;
}

Framework makeFramework(const Settings& settings, LoadedGenomes genomes) {
  Framework framework;
  framework.gcPercentages = std::move(genomes.gcPercentages);
  framework.atPercentages = std::move(genomes.atPercentages);
  framework.filteringEnabled = settings.filter != 0;
  framework.factor = settings.factor;
  framework.mumExpression = settings.mums;
  framework.anchorExpression = settings.anchors;
  framework.c = settings.c;
  framework.d = settings.d;
  framework.q = settings.q;
  framework.p = settings.p;
  framework.doalign = settings.doalign;
  framework.genomeCount = settings.queryCount + 1;
  framework.sequences = std::move(genomes.sequences);
  framework.paths = std::move(genomes.paths);
  framework.headers = std::move(genomes.headers);
  framework.records = std::move(genomes.records);
  framework.coverage = emptyCoverage(framework.sequences);
  return framework;
}

namespace {

// The whole-genome alignment the asked-for exports read: none without aligned clusters, or
// when no asked-for file needs one.
Alignment wholeGenomeAlignment(const StepOperations& steps, const Framework& framework,
                               const ExportSettings& exports) {
  if (framework.doalign == 0 || !exports.needsAlignment() || !steps.buildAlignment) return {};
  return steps.buildAlignment(framework, exports.wantsSubsets());
}

// What a command line asks besides a run: the help, the version, or the usage of a wrong one.
// The exit status when it asks that; nothing when it asks for a run.
std::optional<int> answerWithoutRun(const CommandLine& commandLine) {
  switch (commandLine.action) {
    case CommandLine::Action::help:
      printText(helpText());
      return 0;
    case CommandLine::Action::version:
      printText(versionText().c_str());
      return 0;
    case CommandLine::Action::usageError:
      failWithUsage("", commandLine.error);
    case CommandLine::Action::run:
      break;
  }
  if (!commandLine.collection && commandLine.iniPath.empty()) {
    failWithUsage("ERROR: No ini file specified!", "no INI file and no genome given");
  }
  return std::nullopt;
}

// A missing aligner is said once, before any work, rather than by the shell once per region.
void warnOfMissingAligner(const Settings& settings) {
  if (const std::string missing = missingAligner(settings.doalign); !missing.empty()) {
    printWarning("WARNING: " + missing);
  }
}

// With --recombination gubbins, the Gubbins program the run will start after the exports
// (absolute); empty without. A missing program, or an output folder Gubbins cannot work in,
// ends the run here, before any work, rather than after the alignment.
std::string recombinationProgram(const CommandLine& commandLine) {
  if (commandLine.recombination != "gubbins") return {};
  std::string program = findGubbins();
  if (program.empty()) {
    fail("", "ERROR: --recombination gubbins runs Gubbins (run_gubbins, of Debian's package "
             "gubbins), which is not on the PATH: install it (apt-get install gubbins), or "
             "leave out --recombination");
  }
  // The set is staged beside the folder a link of that name leads to.
  std::error_code ignored;
  const std::string staging =
      std::filesystem::weakly_canonical(plainDirectoryName(commandLine.outputDirectory), ignored)
          .string() +
      ".partial";
  if (const std::string fault = gubbinsFolderFault(staging); !fault.empty()) {
    fail("", "ERROR: " + fault);
  }
  if (machineShare().usableCpus < kGubbinsThreads) {
    printWarning("WARNING: --recombination gubbins: Gubbins builds its trees with RAxML, which "
                 "Debian builds to run " + std::to_string(kGubbinsThreads) +
                 " threads at the least, each waiting busily for the other, and this process may "
                 "use " + std::to_string(machineShare().usableCpus) +
                 " CPU: Gubbins takes minutes where it takes seconds on two");
  }
  return program;
}

// Gubbins builds a tree of the genomes, and refuses fewer than it needs for one: said once the
// genomes are screened, before the search.
void checkRecombinationGenomes(const RunSettings& run, std::size_t genomes) {
  if (run.commandLine.recombination != "gubbins" || genomes >= kGubbinsLeastGenomes) return;
  std::string text = "ERROR: --recombination gubbins needs " +
                     std::to_string(kGubbinsLeastGenomes) +
                     " genomes at least (Gubbins builds a tree of them), and the run compares " +
                     std::to_string(genomes);
  if (!run.leftOut.empty()) {
    text += ": --max-distance left out " + std::to_string(run.leftOut.size()) + " of the " +
            std::to_string(genomes + run.leftOut.size());
  }
  fail("", text);
}

// Defaults cut to fit a cpuset, cgroup or ulimit are said on standard error only: the log stays
// the same for any thread count.
void noteFittedDefaults(const CommandLine& commandLine) {
  const std::string fitted =
      fittedDefaultsNote(machineShare(), !commandLine.threadsGiven, commandLine.scanMemory == 0);
  if (!fitted.empty()) printWarning(fitted);
}

// How the run was made, for its summary: the command line, the settings it runs with, its
// threads and start (UTC), and what the screening told of its genomes.
RunRecord runRecord(const RunSettings& run, std::time_t start) {
  RunRecord record;
  record.command = run.commandLine.words;
  const auto& names = run.ini.SectionNames();
  const auto& sections = run.ini.Sections();
  for (std::size_t s = 0; s < sections.size(); ++s) {
    for (std::size_t e = 0; e < sections[s].entryNames.size(); ++e) {
      record.settings.push_back({names[s], sections[s].entryNames[e], sections[s].entryValues[e]});
    }
  }
  record.threads = run.commandLine.threads;
  char date[32] = "";
  std::tm utc{};
  if (gmtime_r(&start, &utc) != nullptr) std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
  record.date = date;
  record.distances = run.distances;
  for (const LeftOutGenome& genome : run.leftOut) {
    record.leftOut.push_back({genome.facts, genome.distance, leftOutReason(genome, run.maxDistance)});
  }
  return record;
}

// Step 1: the genomes, and the framework made of them and of the settings. Its heading follows
// the loading, so a load failure prints no banner.
Framework readGenomes(RunSettings& run, const StepOperations& steps) {
  const std::time_t t0 = clockNow();
  enterStage(kReading);
  LoadedGenomes genomes = loadRunGenomes(run, steps);
  checkRecombinationGenomes(run, genomes.sequences.size());

  printLine("\n*****************************************************");
  printLine("\nVORLYN: Tessilor");
  printLine("\n*****************************************************\n");
  const std::time_t t1 = clockNow();
  printLine("VORLYN: Preparing to construct global multiple alignment framework");
  printLine("\nStep 1: Preparing to verify and process input sequences...");
  printElapsed("        Finished processing input sequences, elapsed time: %.0lf seconds\n\n",
               elapsed(t0, t1));

  Framework framework = makeFramework(run.settings, std::move(genomes));
  framework.scanMemory = run.commandLine.scanMemory;
  for (const LeftOutGenome& genome : run.leftOut) {
    framework.leftOutGenomes.push_back(leftOutLine(genome, run.maxDistance));
  }
  framework.run = runRecord(run, t0);
  return framework;
}

// What Steps 2 and 3 found: whether any MUM, and how long the recursive search took (its time
// line waits for the status line of the log).
struct MumSearch {
  bool found = false;
  double recursiveSeconds = 0;
};

// Steps 2 and 3: the anchors (searched, or read from the anchor file), then the recursive search
// between them; a MUM file stands for both.
MumSearch searchMums(Framework& framework, const Settings& settings,
                     const StepOperations& steps) {
  enterStage(kSearching);
  MumSearch search;
  runTimedStep(&framework.stepTimes.anchorSearch, nullptr, [&] {
    printLine("Step 2: Searching for initial MUM anchors...");
    if (!settings.anchorfile.empty()) {
      std::printf("*Status: MUM anchor file found %s\n", settings.anchorfile.c_str());
      std::fflush(stdout);
      search.found = steps.loadAnchorFile(framework, settings.anchorfile);
    } else if (settings.mumfile.empty()) {
      search.found = steps.searchAnchors(framework);
    }
  });
  search.recursiveSeconds = timeStep([&] {
    if (settings.anchorsonly == 0 && settings.mumfile.empty()) {
      printLine("Step 3: Performing recursive MUM search between MUM anchors...");
      search.found = steps.recursiveMumSearch(framework);
    }
  });
  return search;
}

// The search's status line, into the new set; the earlier set stays whole until the new one is
// complete. While the output folder does not exist the line is lost, as the folder is only made
// in Step 7. A search that found nothing ends the run here: the earlier set gives way to one
// that holds only this log, the console stays silent and standard error says why. Returns
// whether the run goes on.
bool keepSearchResult(const MumSearch& search, Framework& framework, const Settings& settings,
                      OutputSet& output) {
  output.beginStaging();
  if (output.existedBefore()) {
    OutputFile log(output.stagingDirectory() + "/vorlyn.log");
    log << (search.found || !settings.mumfile.empty() ? "MUMS FOUND\n" : "NO MUMS FOUND\n");
    log.close();
  }
  if (!search.found && settings.mumfile.empty()) {
    output.commit();
    printWarning(noMumsText(framework, settings));
    return false;
  }
  printElapsed("        Finished recursive MUM search, elapsed time: %.0lf seconds\n\n",
               search.recursiveSeconds);
  framework.stepTimes.recursiveSearch = static_cast<float>(search.recursiveSeconds);
  return true;
}

// Steps 4 to 6: the spurious-match filter, the clusters (or those of the MUM file), the
// inter-cluster regions.
void filterAndCluster(Framework& framework, const Settings& settings,
                      const StepOperations& steps) {
  enterStage(kClustering);
  if (settings.filter != 0 && settings.mumfile.empty()) {
    printLine("Step 4: Filtering spurious matches...");
    runTimedStep(&framework.stepTimes.filtering,
                 "        Finished filtering spurious matches, elapsed time: %.0lf seconds\n\n",
                 [&] {
                   framework.randomMumLength = settings.filter;
                   steps.filterSpuriousMums(framework, settings.filter);
                 });
  }
  runTimedStep(&framework.stepTimes.clustering,
               "        Final MUM Clusters verified, elapsed time: %.0lf seconds\n\n", [&] {
                 printLine("Step 5: Creating and verifying final MUM Clusters...");
                 if (!settings.mumfile.empty()) {
                   steps.loadMumFile(framework, settings.mumfile);
                 } else {
                   steps.clusterMums(framework);
                 }
                 steps.dropShortClusters(framework);
                 steps.clusterMums(framework);
               });
  runTimedStep(&framework.stepTimes.interClusterRegions,
               "        Inter-Cluster regions created, elapsed time: %.0lf seconds\n\n", [&] {
                 printLine("Step 6: Calculating and creating inter-Cluster regions...");
                 steps.buildInterClusterRegions(framework);
               });
}

// Step 7 and after, one timed line: the framework files and the aligned clusters, beside them
// the uncovered stretches (which read only the coverage masks and the genomes); then the
// whole-genome alignment, once, and the exports of section [Export] that read it and the
// finished framework (the pictures among them); then Gubbins when asked (gubbins: its program);
// then the new set goes in place. A Gubbins that failed still lets the set go in place, its
// log there instead of its files, and then ends the run with status 1: what VORLYN made is
// complete, and the log is where the user looks.
void writeFiles(Framework& framework, const Settings& settings, const StepOperations& steps,
                OutputSet& output, const std::string& gubbins) {
  if (settings.doalign == 0) printLine("Step 7: Writing output files...");
  std::vector<float> coverageHistory;
  framework.outputDirectory = output.stagingDirectory();
  framework.shownOutputDirectory = output.shownDirectory();
  runTimedStep(nullptr, "        Output files updated, elapsed time: %.0lf seconds\n\n", [&] {
    enterStage(kWriting);
    steps.writeOutput(framework, "vorlyn", coverageHistory,
                      [&] { steps.writeUnaligned(framework); });
    enterStage(kExporting);
    if (steps.writeExports) {
      const Alignment alignment = wholeGenomeAlignment(steps, framework, settings.exports);
      steps.writeExports(framework, alignment, settings.exports);
    }
    const std::string failure =
        gubbins.empty() ? std::string()
                        : runGubbins(gubbins, framework.outputDirectory,
                                     framework.shownOutputDirectory);
    output.commit();
    if (!failure.empty()) fail("", failure);
  });
}

void printFinished(std::time_t runStart) {
  const std::time_t runEnd = clockNow();
  printLine("VORLYN: Finished constructing global alignment framework");
  printElapsed(
      "        See log file for futher details. Total processing time: %.0lf seconds \n\n",
      elapsed(runStart, runEnd));
}

}  // namespace

int runSteps(int argc, const char* const* argv, const StepOperations& steps) {
  const CommandLine commandLine = parseCommandLine(argc, argv);
  if (const std::optional<int> status = answerWithoutRun(commandLine)) return *status;
  const std::time_t runStart = clockNow();
  // Every parallel loop of the run draws on this many workers at most; the results are the
  // same for any number.
  const tbb::global_control workerLimit(tbb::global_control::max_allowed_parallelism,
                                        commandLine.threads);
  RunSettings run = loadRunSettings(commandLine);
  const RunInputs inputs = runInputs(commandLine, run.ini, run.settings);
  if (!commandLine.writeIni.empty()) {
    if (commandLine.recombination != "none") {
      printWarning("WARNING: --recombination " + commandLine.recombination +
                   " is an option of the collection form and no INI entry holds it: vorlyn " +
                   commandLine.writeIni + " writes vorlyn.recombination.fa and runs no Gubbins");
    }
    writeSettingsFile(run, steps, commandLine.writeIni, inputs);
    return 0;
  }
  warnOfMissingAligner(run.settings);
  const std::string gubbins = recombinationProgram(commandLine);
  // Before any work: a run that could not put its files in place, or that would mix them with
  // another run's or replace what it reads, stops here and not after the search.
  OutputSet output(commandLine.outputDirectory, inputs, commandLine.force);
  noteFittedDefaults(commandLine);

  Framework framework = readGenomes(run, steps);                        // Step 1
  const MumSearch search = searchMums(framework, run.settings, steps);  // Steps 2 and 3
  if (!keepSearchResult(search, framework, run.settings, output)) return 0;
  filterAndCluster(framework, run.settings, steps);                     // Steps 4 to 6
  writeFiles(framework, run.settings, steps, output, gubbins);  // Step 7, the exports, Gubbins
  printFinished(runStart);
  return 0;
}

int runVorlyn(int argc, const char* const* argv, const StepOperations& steps) {
  // A file that reaches the size limit of the process (ulimit -f) would otherwise end the run
  // by this signal, with no word and the staging directory left behind; ignored, the write
  // fails with EFBIG and the run says which file was too large, keeping the earlier set.
  std::signal(SIGXFSZ, SIG_IGN);
  // Under a limit on the address space (ulimit -v), every thread's own malloc arena (64 MiB of
  // address space each) would take the room the genomes need, and on a machine of many cores a
  // worker that could no longer start would abort the run with no word. So the arenas take at
  // most a quarter of the limit there (two at the least), and running out of memory is said as
  // such.
  rlimit addressSpace{};
  if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY) {
    constexpr rlim_t kArenaBytes = rlim_t{64} << 20;
    const rlim_t arenas = std::max<rlim_t>(2, addressSpace.rlim_cur / 4 / kArenaBytes);
    ::mallopt(M_ARENA_MAX, static_cast<int>(std::min<rlim_t>(arenas, 1024)));
  }
  try {
    if (argc >= 2 && std::string_view(argv[1]) == "job") return runJob(argc - 1, argv + 1, steps);
    return runSteps(argc, argv, steps);
  } catch (const FatalError& error) {
    return reportFatal(error);
  } catch (const std::bad_alloc&) {
    // Not a crash with a core dump but an answer: the genomes or the settings ask too much.
    return reportFatal(FatalError({}, outOfMemoryText()));
  } catch (const std::exception& error) {
    return reportFatal(FatalError({}, std::string("VORLYN internal error: ") + error.what()));
  }
}

int finishStandardOutput(int status) {
  errno = 0;
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  const int reason = errno;
  if (flushed && std::ferror(stdout) == 0 && !std::cout.fail()) return status;
  std::fprintf(stderr, "ERROR: cannot write standard output%s%s\n", reason != 0 ? ": " : "",
               reason != 0 ? std::strerror(reason) : "");
  return status == 0 ? 1 : status;
}

}  // namespace vorlyn
