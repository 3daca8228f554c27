// What the benchmarks share: wall-clock timing, the peak resident memory of the process, and
// genome files read by the program's own loader.
#pragma once

#include <sys/resource.h>

#include <chrono>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "genome/genome.h"

namespace vorlyn::bench {

inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline long peakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The settings naming the given genome files: the first the reference, the others the
// queries; a query is taken reverse-complemented where `reversed` says so.
inline CIniFile genomeSettings(const std::vector<std::string>& paths,
                               const std::vector<bool>& reversed = {}) {
  CIniFile ini("unused");
  for (std::size_t k = 0; k < paths.size(); ++k) {
    if (k == 0) {
      ini.SetEntry("Reference", "file", paths[k]);
      continue;
    }
    const std::string number = std::to_string(k);
    ini.SetEntry("Query", "file" + number, paths[k]);
    ini.SetEntry("Query", "reverse" + number, k < reversed.size() && reversed[k] ? "1" : "0");
  }
  return ini;
}

// The sequence of one genome file, as a run loads it (reverse-complemented when asked).
inline std::string loadSequence(const std::string& path, bool reversed = false) {
  return std::move(loadGenomes(genomeSettings({path}), 0, reversed).sequences.at(0));
}

}  // namespace vorlyn::bench
