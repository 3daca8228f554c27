// The commands of a split run. Each job loads the settings and genomes as a run does, checks
// every file it reads against the run's inputs (see jobs/work_file.h), does its piece with the
// same functions as the one-process run, and writes one file under a temporary name.
//
//   plan     how many windows and genome batches the work has, and the
//            genomes packed for the jobs after it                      -> genomes/*.pack, plan
//            (-o OUT: refused first when OUT holds an input or the work folder, as the finish
//            would refuse it)
//   scan     one window against one batch of genomes                    -> step2/window-I.batch-J.scan
//   merge    one window: every batch's scans folded in genome order     -> step2/window-I.candidates
//   anchors  Step 2: every window's candidates checked in window order  -> step2.state
//            (--merge: the windows' scans folded here, with no merge jobs)
//   regions  one part of the seeded regions of Step 3: their candidates -> step3/part-K-of-P.candidates
//   accept   Step 3: the regions taken in queue order                   -> step3.state
//   finish   Steps 4 to 7 and the exports into the output folder, as a one-process run
//            (--parts P: the acceptance of Step 3 too; --merge: Step 2 too, from the scans)
#include <algorithm>
#include <charconv>
#include <ctime>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>
#include <unistd.h>

#include "base/byte_codec.h"
#include "base/fatal.h"
#include "driver/collection.h"
#include "driver/run.h"
#include "jobs/genome_pack.h"
#include "jobs/plan_file.h"
#include "jobs/run_state.h"
#include "jobs/work_file.h"
#include "base/output_file.h"
#include "refine/refine.h"

namespace vorlyn {
namespace {

constexpr const char* kJobNames[] = {"plan", "scan", "merge", "anchors", "regions", "accept",
                                     "finish"};

struct JobLine {
  std::string name;
  std::string work;
  std::optional<std::uint64_t> window, batch, part, parts;
  bool merge = false;  // anchors, finish: fold every window's scans here, with no merge jobs before
  std::vector<std::string> runArguments;  // the rest, read as a run's command line

  std::vector<const char*> argv() const {
    std::vector<const char*> pointers;
    for (const std::string& argument : runArguments) pointers.push_back(argument.c_str());
    return pointers;
  }
  // The rest as the run's command line parser reads it, and the run it stands for.
  CommandLine runCommandLine() const {
    const std::vector<const char*> pointers = argv();
    return parseCommandLine(static_cast<int>(pointers.size()), pointers.data());
  }
  int runWholeRun(const StepOperations& steps) const {
    const std::vector<const char*> pointers = argv();
    return runSteps(static_cast<int>(pointers.size()), pointers.data(), steps);
  }
};

[[noreturn]] void jobUsage(const std::string& what) {
  fail("", "ERROR: " + what +
               "\nusage: vorlyn job plan|scan|merge|anchors|regions|accept|finish --work DIR "
               "[--batch N] [--window I] [--part K] [--parts P] [--merge] [run options] SETTINGS.ini");
}

JobLine parseJobLine(int argc, const char* const* argv) {
  JobLine line;
  if (argc < 2) jobUsage("job: which job?");
  line.name = argv[1];
  if (std::find(std::begin(kJobNames), std::end(kJobNames), line.name) == std::end(kJobNames)) {
    jobUsage("job: no job is called " + line.name);
  }
  line.runArguments.push_back("vorlyn");
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) jobUsage("job " + line.name + ": " + std::string(argument) + " needs a value");
      return argv[++i];
    };
    const auto number = [&](std::optional<std::uint64_t>& into) {
      const std::string text = value();
      std::uint64_t parsed = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
      if (error != std::errc() || end != text.data() + text.size()) {
        jobUsage("job " + line.name + ": " + std::string(argument) + " needs a whole number, not \"" +
                 text + "\"");
      }
      into = parsed;
    };
    if (argument == "--work") {
      line.work = value();
    } else if (argument == "--window") {
      number(line.window);
    } else if (argument == "--batch") {
      number(line.batch);
    } else if (argument == "--part") {
      number(line.part);
    } else if (argument == "--parts") {
      number(line.parts);
    } else if (argument == "--merge") {
      line.merge = true;
    } else {
      line.runArguments.emplace_back(argument);
    }
  }
  if (line.work.empty()) jobUsage("job " + line.name + ": --work DIR is needed");
  // An option of another job would be ignored here: the user meant some other job.
  const auto takes = [&](bool given, const char* option, std::initializer_list<const char*> jobs) {
    if (given && std::find(jobs.begin(), jobs.end(), line.name) == jobs.end()) {
      jobUsage("job " + line.name + " takes no " + option);
    }
  };
  takes(line.batch.has_value(), "--batch", {"plan", "scan"});
  takes(line.window.has_value(), "--window", {"scan", "merge"});
  takes(line.part.has_value(), "--part", {"regions"});
  takes(line.parts.has_value(), "--parts", {"regions", "accept", "finish"});
  takes(line.merge, "--merge", {"anchors", "finish"});
  const auto need = [&](const std::optional<std::uint64_t>& option, const char* name) {
    if (!option) jobUsage("job " + line.name + ": " + name + " is needed");
  };
  if (line.name == "plan" || line.name == "scan") need(line.batch, "--batch");
  if (line.name == "scan" || line.name == "merge") need(line.window, "--window");
  if (line.name == "regions") need(line.part, "--part");
  if (line.name == "regions" || line.name == "accept") need(line.parts, "--parts");
  if (line.name == "plan" && *line.batch == 0) jobUsage("job plan: --batch must be 1 or more");
  // An acceptance without region jobs before it searches every region itself.
  if (line.name == "regions" && *line.parts == 0) jobUsage("job regions: --parts must be 1 or more");
  // The finish that does Step 2 does Step 3 too: no job could have accepted in between.
  if (line.name == "finish" && line.merge && !line.parts) jobUsage("job finish: --merge needs --parts");
  if (line.part && *line.part >= *line.parts) {
    jobUsage("job regions: --part counts from 0 to --parts - 1");
  }
  return line;
}

// The loaded run a job works on.
struct JobRun {
  RunSettings settings;
  Framework framework;
  std::uint64_t fingerprint = 0;
  std::string work;

  std::string path(const std::string& name) const { return work + "/" + name; }
  bool searchesAnchors() const {
    return settings.settings.anchorfile.empty() && settings.settings.mumfile.empty();
  }
  bool searchesRegions() const {
    return settings.settings.anchorsonly == 0 && settings.settings.mumfile.empty();
  }
};

// Every genome's digest: its bases and the layout of its records.
std::vector<GenomeDigest> genomeDigests(const Framework& framework) {
  std::vector<GenomeDigest> digests;
  for (std::size_t k = 0; k < framework.sequences.size(); ++k) {
    digests.push_back(genomeDigest(framework, k));
  }
  return digests;
}

Plan readPlan(const std::string& work) { return readPlanFile(work + "/plan"); }

void checkPlanRun(const Plan& plan, const JobRun& run) {
  if (plan.fingerprint != run.fingerprint) {
    fail("", "ERROR: work file " + run.path("plan") + " belongs to another run (other settings or "
                 "genomes): give each run a work folder of its own, or remove this one");
  }
}

// The files of the packed genomes: the reference, then the queries in batches of the plan's
// size (the scan jobs' batches).
struct GenomePack {
  std::string name;
  std::size_t first;
  std::size_t end;
};

std::vector<GenomePack> genomePacks(std::size_t genomeCount, std::size_t batchSize) {
  std::vector<GenomePack> packs = {{"genomes/reference.pack", 0, 1}};
  for (std::size_t first = 1, batch = 0; first < genomeCount; ++batch) {
    const std::size_t end = first + std::min(genomeCount - first, batchSize);
    packs.push_back({"genomes/batch-" + std::to_string(batch) + ".pack", first, end});
    first = end;
  }
  return packs;
}

// The packs are made and written side by side; of several failures the first pack's is the one
// reported, as one after the other.
void writeGenomePacks(const JobRun& run, std::size_t batchSize) {
  std::error_code ignored;
  std::filesystem::create_directories(run.path("genomes"), ignored);
  const std::vector<GenomePack> packs = genomePacks(run.framework.genomeCount, batchSize);
  std::vector<std::exception_ptr> failures(packs.size());
  tbb::parallel_for(std::size_t{0}, packs.size(), [&](std::size_t i) {
    const GenomePack& pack = packs[i];
    try {
      writeWorkFile(run.path(pack.name), WorkKind::genomes, run.fingerprint,
                    {pack.first, pack.end, 0}, packGenomes(run.framework, pack.first, pack.end));
    } catch (...) {
      failures[i] = std::current_exception();
    }
  }, tbb::simple_partitioner());
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

// Step 1 of every job after the plan: the genomes from the plan job's packs, those of the files
// that hold a wanted genome (all of them when wanted is null). A genome left out keeps its place
// with its path, as loadGenomes leaves it. The packs are read side by side; the first damaged one
// in genome order is the one named.
LoadedGenomes unpackPlanGenomes(const Plan& plan, const std::string& work, const CIniFile& ini,
                                std::size_t queryCount, const std::vector<bool>* wanted) {
  const std::size_t genomeCount = plan.genomes.size();
  if (genomeCount != queryCount + 1) {
    fail("", "ERROR: work file " + work + "/plan belongs to another run (" +
                 std::to_string(genomeCount) + " genomes where the settings name " +
                 std::to_string(queryCount + 1) + ")");
  }
  LoadedGenomes genomes = genomePlaces(genomeCount);
  genomes.paths[0] = ini.StringValue("Reference", "file", "");
  for (std::size_t k = 1; k < genomeCount; ++k) {
    genomes.paths[k] = ini.StringValue("Query", "file" + std::to_string(k), "");
  }
  const std::uint64_t fingerprint = plan.fingerprint;
  const std::vector<GenomePack> packs = genomePacks(genomeCount, plan.batchSize);
  std::vector<std::exception_ptr> failures(packs.size());
  tbb::parallel_for(std::size_t{0}, packs.size(), [&](std::size_t p) {
    const GenomePack& pack = packs[p];
    bool needed = wanted == nullptr;
    for (std::size_t k = pack.first; k < pack.end && !needed; ++k) needed = wanted->at(k);
    if (!needed) return;
    const std::string path = work + "/" + pack.name;
    try {
      const std::string body =
          readWorkFile(path, WorkKind::genomes, fingerprint, {pack.first, pack.end, 0});
      try {
        unpackGenomes(body, pack.first, pack.end, genomes);
      } catch (const MalformedBytes& error) {
        failDamagedWorkFile(path, error.what());
      }
    } catch (...) {
      failures[p] = std::current_exception();
    }
  }, tbb::simple_partitioner());
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  return genomes;
}

// The run's steps with Step 1 from the plan job's packs.
StepOperations stepsFromPacks(const StepOperations& steps, const Plan& plan,
                              const std::string& work) {
  StepOperations fromPacks = steps;
  fromPacks.loadGenomes = [&plan, work](const CIniFile& ini, std::size_t queryCount, bool,
                                        const std::vector<bool>* wanted) {
    return unpackPlanGenomes(plan, work, ini, queryCount, wanted);
  };
  return fromPacks;
}

// The finish replaces the output folder (-o) whole, with all it holds, and refuses one that
// holds what the run reads; the work folder there would be lost with it too. The plan job, the
// first of a split run, refuses both with the finish's words, before any genome is read or
// work file written, rather than the finish after every scan and region job.
void refuseOutputHoldingInputs(const CommandLine& commandLine, const RunSettings& run,
                               const std::string& work) {
  const std::string shown = plainDirectoryName(commandLine.outputDirectory);
  const std::string whole = "; a run replaces " + shown + " whole, with all it holds";
  // The working directory and the files the run reads first, in the finish's words.
  const std::string cause =
      inputsInsideCause(shown, runInputs(commandLine, run.ini, run.settings));
  if (!cause.empty()) fail("", "ERROR: " + cause);
  if (folderHolds(shown, work) && folderHolds(work, shown)) {
    fail("", "ERROR: the work folder " + work + " is the output folder " + shown + whole);
  }
  if (folderHolds(shown, work)) {
    fail("", "ERROR: " + shown + " holds the work folder " + work + whole +
                 ": give the work folder a place of its own (--config work=DIR)");
  }
}

// The plan job: every genome read, after the output folder was checked.
JobRun loadPlanJobRun(const CommandLine& commandLine, const std::string& work,
                      const StepOperations& steps) {
  JobRun run{loadRunSettings(commandLine), {}, 0, work};
  refuseOutputHoldingInputs(commandLine, run.settings, work);
  LoadedGenomes genomes = loadRunGenomes(run.settings, steps);
  run.framework = makeFramework(run.settings.settings, std::move(genomes));
  run.framework.scanMemory = commandLine.scanMemory;
  run.fingerprint = inputsFingerprint(iniText(run.settings.ini), genomeDigests(run.framework));
  return run;
}

// A job that reads the reference and the genomes `wanted` says, and takes the others' lengths
// and digests from the plan: each genome it read must be the one the plan read.
JobRun loadPartialJobRun(const CommandLine& commandLine, const std::string& work,
                         const StepOperations& steps, const Plan& plan,
                         std::vector<bool> wanted) {
  JobRun run{loadRunSettings(commandLine), {}, 0, work};
  wanted.resize(plan.genomes.size());
  wanted[0] = true;
  LoadedGenomes genomes = loadRunGenomes(run.settings, stepsFromPacks(steps, plan, work), &wanted);
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    if (wanted[k] && genomeDigest(genomes, k) != plan.genomes[k]) {
      fail("", "ERROR: the packed genome " + std::to_string(k) + " in " + work +
                   "/genomes is not the one work file " + work +
                   "/plan was made from; run the plan job again");
    }
  }
  run.framework = makeFramework(run.settings.settings, std::move(genomes));
  run.framework.scanMemory = commandLine.scanMemory;
  run.fingerprint = inputsFingerprint(iniText(run.settings.ini), plan.genomes);
  checkPlanRun(plan, run);
  return run;
}

// Every genome whole, from the lengths of the plan.
Region planRegion(const Plan& plan) {
  std::vector<std::int64_t> starts(plan.genomes.size(), 0);
  std::vector<std::int64_t> ends;
  for (const GenomeDigest& genome : plan.genomes) ends.push_back(static_cast<std::int64_t>(genome.length));
  return Region(std::move(starts), std::move(ends));
}

void writePlan(const JobRun& run, std::uint64_t batchSize) {
  Plan plan;
  plan.batchSize = batchSize;
  plan.windows = run.searchesAnchors() ? initialWindowCount(run.framework) : 0;
  plan.batches = planBatches(run.framework.genomeCount, batchSize, plan.windows);
  plan.fingerprint = run.fingerprint;
  plan.genomes = genomeDigests(run.framework);
  std::error_code ignored;
  std::filesystem::create_directories(run.work, ignored);
  // The packs first: a plan in place says that every file it names is there too.
  writeGenomePacks(run, batchSize);
  writeFileInPlace(run.path("plan"), planText(plan));
}

// The genomes of batch `batch`: first and one past the last.
WorkPiece scanPiece(const Plan& plan, std::uint64_t window, std::uint64_t batch) {
  // batch < plan.batches: first is a query of the plan.
  const std::uint64_t first = 1 + batch * plan.batchSize;
  const std::uint64_t end = first + std::min<std::uint64_t>(plan.genomes.size() - first,
                                                            plan.batchSize);
  return {window, first, end};
}

std::string scanPath(const JobRun& run, std::uint64_t window, std::uint64_t batch) {
  return run.path("step2/window-" + std::to_string(window) + ".batch-" + std::to_string(batch) +
                  ".scan");
}

std::string windowPath(const JobRun& run, std::uint64_t window) {
  return run.path("step2/window-" + std::to_string(window) + ".candidates");
}

std::string partPath(const JobRun& run, std::uint64_t part, std::uint64_t parts) {
  return run.path("step3/part-" + std::to_string(part) + "-of-" + std::to_string(parts) +
                  ".candidates");
}

void checkWindow(const Plan& plan, std::uint64_t window, const std::string& job) {
  if (window >= plan.windows) {
    fail("", "ERROR: job " + job + ": the plan has " + std::to_string(plan.windows) +
                 " windows, counted from 0; there is no window " + std::to_string(window));
  }
}

// Reads a work file's body with `reader`; a body that passes its checksum yet cannot be read
// is damage all the same.
template <typename Reader>
auto readBody(const std::string& path, const std::string& body, Reader&& reader) {
  try {
    ByteReader in(body);
    return reader(in);
  } catch (const MalformedBytes& error) {
    failDamagedWorkFile(path, error.what());
  }
}

bool readState(const JobRun& run, Framework& framework, WorkKind kind) {
  const std::string path = run.path(kind == WorkKind::anchored ? "step2.state" : "step3.state");
  const std::string body = readWorkFile(path, kind, run.fingerprint, {0, 0, 0});
  try {
    return applyRunState(framework, body);
  } catch (const MalformedBytes& error) {
    failDamagedWorkFile(path, error.what());
  }
}

void writeState(const JobRun& run, WorkKind kind, bool found) {
  writeWorkFile(run.path(kind == WorkKind::anchored ? "step2.state" : "step3.state"), kind,
                run.fingerprint, {0, 0, 0}, runStateBody(run.framework, found));
}

double secondsSince(std::time_t from) { return std::difftime(std::time(nullptr), from); }

void checkBatch(const Plan& plan, std::uint64_t batch) {
  if (batch >= plan.batches) {
    fail("", "ERROR: job scan: the plan has " + std::to_string(plan.batches) +
                 " batches, counted from 0; there is no batch " + std::to_string(batch));
  }
}

void scanJob(const JobRun& run, const Plan& plan, std::uint64_t window, std::uint64_t batch) {
  const WorkPiece piece = scanPiece(plan, window, batch);
  writeWorkFile(scanPath(run, window, batch), WorkKind::scans, run.fingerprint, piece,
                scanWindowGenomes(run.framework, planRegion(plan), window, piece[1], piece[2]));
}

// A window's candidates from every batch's scans (the files of `run`), folded in genome order.
RegionCandidates mergeWindow(const JobRun& run, const Framework& framework, const Plan& plan,
                             std::uint64_t window) {
  WindowMerge merge(framework, planRegion(plan), window);
  for (std::uint64_t batch = 0; batch < plan.batches; ++batch) {
    const WorkPiece piece = scanPiece(plan, window, batch);
    const std::string path = scanPath(run, window, batch);
    const std::string body = readWorkFile(path, WorkKind::scans, run.fingerprint, piece);
    const std::size_t before = merge.genomesFolded();
    try {
      merge.fold(body);
    } catch (const MalformedBytes& error) {
      failDamagedWorkFile(path, error.what());
    }
    if (merge.genomesFolded() - before != piece[2] - piece[1]) {
      failDamagedWorkFile(path, "it holds the scans of another number of genomes");
    }
  }
  return merge.candidates();
}

void mergeJob(const JobRun& run, const Plan& plan, std::uint64_t window) {
  ByteWriter out;
  writeCandidates(out, mergeWindow(run, run.framework, plan, window));
  writeWorkFile(windowPath(run, window), WorkKind::windowCandidates, run.fingerprint,
                {window, 0, 0}, out.bytes());
}

// Step 2 from the windows' candidates: read from the merge jobs' files, or (merge) folded here
// from the scans.
bool anchorsFromWork(const JobRun& run, Framework& framework, bool merge) {
  const Plan plan = readPlan(run.work);
  checkPlanRun(plan, run);
  if (plan.windows != initialWindowCount(framework)) {
    fail("", "ERROR: work file " + run.path("plan") + " has " + std::to_string(plan.windows) +
                 " windows where the settings give " +
                 std::to_string(initialWindowCount(framework)) + ": run the plan job again");
  }
  return anchorsFromWindows(framework, [&](std::size_t window, RegionCandidates& candidates,
                                           std::time_t&) {
    if (merge) {
      candidates = mergeWindow(run, framework, plan, window);
      return;
    }
    const std::string path = windowPath(run, window);
    const std::string body =
        readWorkFile(path, WorkKind::windowCandidates, run.fingerprint, {window, 0, 0});
    candidates = readBody(path, body, [&](ByteReader& in) {
      RegionCandidates read = readCandidates(in, framework.genomeCount);
      if (!in.done()) throw MalformedBytes("bytes after the candidates");
      return read;
    });
  });
}

void anchorsJob(JobRun& run, const StepOperations& steps, bool merge) {
  Framework& framework = run.framework;
  const Settings& settings = run.settings.settings;
  const std::time_t start = std::time(nullptr);
  bool found = false;
  if (!settings.anchorfile.empty()) {
    found = steps.loadAnchorFile(framework, settings.anchorfile);
  } else if (settings.mumfile.empty()) {
    found = anchorsFromWork(run, framework, merge);
  }
  framework.stepTimes.anchorSearch = static_cast<float>(secondsSince(start));
  writeState(run, WorkKind::anchored, found);
}

void regionsJob(JobRun& run, std::uint64_t part, std::uint64_t parts) {
  readState(run, run.framework, WorkKind::anchored);
  std::vector<std::size_t> share;
  if (run.searchesRegions()) share = seededShare(run.framework.regionQueue.size(), part, parts);
  const std::vector<RegionCandidates> found = findSeededCandidates(run.framework, share);
  ByteWriter out;
  out.unsignedNumber(share.size());
  for (std::size_t i = 0; i < share.size(); ++i) {
    out.unsignedNumber(share[i]);
    writeCandidates(out, found[i]);
  }
  writeWorkFile(partPath(run, part, parts), WorkKind::regionCandidates, run.fingerprint,
                {part, parts, run.framework.regionQueue.size()}, out.bytes());
}

// Step 3 on a framework after Step 2: the seeded regions' candidates read from the region jobs'
// files (with no region jobs, every region is searched here), the rest searched here.
bool acceptRegions(const JobRun& run, Framework& framework, std::uint64_t parts) {
  const std::size_t regionCount = framework.regionQueue.size();
  SeededCandidates seeded(parts == 0 ? 0 : regionCount);
  for (std::uint64_t part = 0; part < parts; ++part) {
    const std::string path = partPath(run, part, parts);
    const std::string body = readWorkFile(path, WorkKind::regionCandidates, run.fingerprint,
                                          {part, parts, regionCount});
    const std::vector<std::size_t> share = seededShare(regionCount, part, parts);
    readBody(path, body, [&](ByteReader& in) {
      if (in.unsignedNumber() != share.size()) throw MalformedBytes("another share of regions");
      for (const std::size_t index : share) {
        if (in.unsignedNumber() != index) throw MalformedBytes("another share of regions");
        seeded[index] = std::make_shared<const RegionCandidates>(
            readCandidates(in, framework.genomeCount));
      }
      if (!in.done()) throw MalformedBytes("bytes after the candidates");
      return 0;
    });
  }
  return recursiveMumSearch(framework, seeded);
}

void acceptJob(JobRun& run, std::uint64_t parts) {
  Framework& framework = run.framework;
  bool found = readState(run, framework, WorkKind::anchored);
  const std::time_t start = std::time(nullptr);
  if (run.searchesRegions()) found = acceptRegions(run, framework, parts);
  framework.stepTimes.recursiveSearch = static_cast<float>(secondsSince(start));
  writeState(run, WorkKind::searched, found);
}

// Steps 4 to 7 as the one-process run does them, its Steps 2 and 3 read from the state the
// accept job wrote. With --parts the finish is the acceptance too: Step 2 read from the state
// the anchors job wrote, Step 3 done here as the accept job does it (no step3.state is
// written). With --merge as well it is the anchors job too: Step 2 done here from the scans.
int finishJob(const JobLine& line, const StepOperations& steps) {
  const Plan plan = readPlan(line.work);
  StepOperations finishing = stepsFromPacks(steps, plan, line.work);
  const bool accepts = line.parts.has_value();
  // The run's settings and fingerprint, for the work files; known once the genomes are loaded.
  std::optional<JobRun> files;
  const auto knowFiles = [&](const Framework& framework) {
    RunSettings settings = loadRunSettings(line.runCommandLine());
    // A collection's window is the reference length, as the run set it once it was loaded.
    if (settings.collection) setWholeReferenceWindow(settings.ini, framework.genomeLength(0));
    files.emplace(JobRun{std::move(settings), {}, 0, line.work});
    files->fingerprint =
        inputsFingerprint(iniText(files->settings.ini), genomeDigests(framework));
  };
  bool found = false;
  const auto readSearched = [&](Framework& framework) {
    knowFiles(framework);
    found = readState(*files, framework, accepts ? WorkKind::anchored : WorkKind::searched);
    return found;
  };
  if (line.merge) {
    finishing.searchAnchors = [&](Framework& framework) {
      knowFiles(framework);
      return anchorsFromWork(*files, framework, true);
    };
    finishing.loadAnchorFile = [&](Framework& framework, const std::string& path) {
      knowFiles(framework);
      return steps.loadAnchorFile(framework, path);
    };
  } else {
    finishing.searchAnchors = readSearched;
    finishing.loadAnchorFile = [&](Framework& framework, const std::string&) {
      return readSearched(framework);
    };
  }
  finishing.recursiveMumSearch = [&](Framework& framework) {
    if (accepts) found = acceptRegions(*files, framework, *line.parts);
    return found;
  };
  return line.runWholeRun(finishing);
}

// The run's options that a job takes: the settings, the threads and memory, and the output
// folder where one is written or checked. Every other would be ignored, or would turn the job
// into something else (--write-ini would write the settings and stop without the job's work).
CommandLine checkedRunCommandLine(const JobLine& line) {
  const CommandLine commandLine = line.runCommandLine();
  const std::string job = "job " + line.name;
  switch (commandLine.action) {
    case CommandLine::Action::usageError: jobUsage(commandLine.error);
    case CommandLine::Action::help:
    case CommandLine::Action::version:
      jobUsage(job + " takes no --help or --version (see vorlyn --help)");
    case CommandLine::Action::run: break;
  }
  if (!commandLine.writeIni.empty()) {
    jobUsage(job + " takes no --write-ini: write the settings with vorlyn --write-ini FILE and "
                   "the collection's options, and give the jobs that file");
  }
  const bool writesOutput = line.name == "finish";
  if (commandLine.force && !writesOutput) jobUsage(job + " takes no --force (the finish does)");
  if (commandLine.outputDirectory != CommandLine{}.outputDirectory && !writesOutput &&
      line.name != "plan") {
    jobUsage(job + " takes no -o (the plan and the finish do)");
  }
  if (!commandLine.collection && commandLine.iniPath.empty()) {
    jobUsage(job + ": no settings: give the INI file of the run");
  }
  return commandLine;
}

}  // namespace

int runJob(int argc, const char* const* argv, const StepOperations& steps) {
  const JobLine line = parseJobLine(argc, argv);
  const CommandLine commandLine = checkedRunCommandLine(line);
  if (line.name == "finish") return finishJob(line, steps);
  const tbb::global_control workerLimit(tbb::global_control::max_allowed_parallelism,
                                        commandLine.threads);
  // The scans and the merge of a window read the reference and their own genomes at most.
  if (line.name == "scan" || line.name == "merge") {
    const Plan plan = readPlan(line.work);
    checkWindow(plan, *line.window, line.name);
    std::vector<bool> wanted(plan.genomes.size(), false);
    if (line.name == "scan") {
      checkBatch(plan, *line.batch);
      const WorkPiece piece = scanPiece(plan, *line.window, *line.batch);
      for (std::uint64_t k = piece[1]; k < piece[2]; ++k) wanted[k] = true;
    }
    const JobRun run = loadPartialJobRun(commandLine, line.work, steps, plan, wanted);
    if (line.name == "scan") scanJob(run, plan, *line.window, *line.batch);
    if (line.name == "merge") mergeJob(run, plan, *line.window);
    return 0;
  }
  if (line.name == "plan") {
    const JobRun run = loadPlanJobRun(commandLine, line.work, steps);
    writePlan(run, *line.batch);
    return 0;
  }
  const Plan plan = readPlan(line.work);
  JobRun run = loadPartialJobRun(commandLine, line.work, steps, plan,
                                 std::vector<bool>(plan.genomes.size(), true));
  if (line.name == "anchors") anchorsJob(run, steps, line.merge);
  if (line.name == "regions") regionsJob(run, *line.part, *line.parts);
  if (line.name == "accept") acceptJob(run, *line.parts);
  return 0;
}

}  // namespace vorlyn
