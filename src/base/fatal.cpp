/*
 * Remembers what the run is doing and carries fatal conditions to their output. enterStage stores
 * two texts that outOfMemoryText joins into advice; fail and failInternal throw a FatalError,
 * which reportFatal prints before handing back the exit status.
 */
#include "base/fatal.h"

#include <atomic>
#include <cstdio>

namespace vorlyn {
namespace {

// Before the first stage: the settings and the folders are looked at.
constexpr RunStage kStarting{"starting the run", "compare fewer or shorter genomes"};
// Only the pointers are kept, so a stage's texts must outlive the stage.
std::atomic<const char*> stageDoing{kStarting.doing};
std::atomic<const char*> stageRemedy{kStarting.remedy};

}  // namespace

void enterStage(RunStage stage) {
  stageDoing = stage.doing;
  stageRemedy = stage.remedy;
}

RunStage currentStage() { return RunStage{stageDoing.load(), stageRemedy.load()}; }

std::string outOfMemoryText() {
  const RunStage stage = currentStage();
  return std::string("ERROR: out of memory while ") + stage.doing + "; " + stage.remedy;
}

void fail(std::string consoleLine, std::string diagnostic) {
  throw FatalError(std::move(consoleLine), std::move(diagnostic));
}

void failInternal(const std::string& what) {
  throw FatalError({}, "VORLYN internal error: " + what);
}

int reportFatal(const FatalError& error) {
  // Earlier buffered output goes out first, so it is not left behind the diagnostic on standard
  // error.
  std::fflush(stdout);
  if (!error.consoleLine.empty()) {
    std::fputs(error.consoleLine.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }
  if (!error.diagnostic.empty()) {
    std::fputs(error.diagnostic.c_str(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  }
  return error.status;
}

}  // namespace vorlyn
