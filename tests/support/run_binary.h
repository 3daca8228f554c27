// Runs the built vorlyn binary in a working directory and collects what it printed.
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>

#include "support/temp_dir.h"

namespace vorlyn::testing {

struct RunResult {
  int status = -1;
  std::string out;
  std::string err;
};

// What the binary prints is captured in captureDirectory, by default the working directory
// (give another one when the working directory cannot be written). environment: assignments
// for the shell to make for the binary alone ("PATH=/nowhere").
inline RunResult runVorlynBinary(const std::string& workingDirectory, const std::string& arguments,
                                 const std::string& captureDirectory = {},
                                 const std::string& environment = {}) {
  const std::string capture = captureDirectory.empty() ? workingDirectory : captureDirectory;
  const std::string outPath = capture + "/.stdout";
  const std::string errPath = capture + "/.stderr";
  const std::string command = "cd '" + workingDirectory + "' && " + environment + " '" VORLYN_BINARY
                              "' " + arguments + " > '" + outPath + "' 2> '" + errPath +
                              "' < /dev/null";
  const int raw = std::system(command.c_str());
  RunResult result;
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  result.out = readFile(outPath);
  result.err = readFile(errPath);
  std::remove(outPath.c_str());
  std::remove(errPath.c_str());
  return result;
}

// Standard error without the note a run gives before Step 1 when a default of its was cut to
// the CPUs or the memory the process may use ("VORLYN: 2 threads (the CPUs ...)"): a test may
// itself run inside a cpuset or under a memory limit.
inline std::string withoutFittedDefaults(const std::string& err) {
  std::istringstream lines(err);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    const bool note =
        line.starts_with("VORLYN: ") && line.size() > 8 &&
        ((line[8] >= '0' && line[8] <= '9') || line.starts_with("VORLYN: scan memory"));
    if (!note) kept += line + "\n";
  }
  return kept;
}

// A log without its step times, the only lines of it that may differ between two runs of the
// same input (they are tenths of a second and tick on a slow or busy machine).
inline std::string withoutTimeLines(const std::string& log) {
  std::istringstream lines(log);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("time") == std::string::npos) kept += line + "\n";
  }
  return kept;
}

// An output file as two runs of the same genomes and settings must write it alike: the log
// without its time lines, the summary's JSON and the report page without the lines of how the
// run was started (its command line, threads and date). Every other file as it is.
inline std::string runIndependent(const std::string& name, const std::string& text) {
  if (name == "vorlyn.log") return withoutTimeLines(text);
  std::vector<std::string> own;
  if (name == "vorlyn.summary.json") {
    own = {"    \"command\": ", "    \"threads\": ", "    \"date\": "};
  } else if (name == "vorlyn.html") {
    own = {"<tr id=\"run-command\">", "<tr id=\"run-threads\">", "<tr id=\"run-date\">"};
  } else {
    return text;
  }
  std::istringstream lines(text);
  std::string kept;
  for (std::string line; std::getline(lines, line);) {
    if (std::none_of(own.begin(), own.end(),
                     [&line](const std::string& start) { return line.starts_with(start); })) {
      kept += line + "\n";
    }
  }
  return kept;
}

}  // namespace vorlyn::testing
