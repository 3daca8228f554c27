// What every fuzz harness shares: a scratch file per process for the readers that take a path,
// and the line between an answer and a fault. A FatalError of the input kind is the program's
// answer to a bad input; an internal error, like a sanitizer report, is a fault.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/fatal.h"

namespace vorlyn::fuzz {

// A file under the temporary directory that belongs to this process alone.
inline const std::string& scratchPath(const char* name) {
  static const std::string directory = [] {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  }();
  thread_local std::string path;
  path = directory + "/vorlyn-fuzz-" + std::to_string(::getpid()) + "-" + name;
  return path;
}

inline void writeScratch(const std::string& path, std::string_view content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (!content.empty()) std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

// An expected end of the run on bad input passes; a broken invariant of the program aborts so
// the fuzzer keeps the input.
inline void judge(const FatalError& error) {
  if (error.diagnostic.rfind("VORLYN internal error", 0) == 0) {
    std::fprintf(stderr, "%s\n", error.diagnostic.c_str());
    std::abort();
  }
}

inline void check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
  }
}

// The console lines a reader prints on bad input would drown the fuzzer's own report.
inline void silenceStandardOutput() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

}  // namespace vorlyn::fuzz
