/*
 * Throws fatal conditions as FatalError and prints a caught one, returning its status for the
 * caller to act on.
 */
#include "base/fatal.h"

#include <cstdio>

namespace vorlyn {

void fail(std::string consoleLine, std::string diagnostic) {
  throw FatalError(std::move(consoleLine), std::move(diagnostic));
}

void failInternal(const std::string& what) {
  // judge() in fuzz/harness.h recognises internal errors by this prefix, so the two must change
  // together.
  throw FatalError({}, "VORLYN internal error: " + what);
}

int reportFatal(const FatalError& error) {
  // Earlier output goes out before the diagnostic on the other stream.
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
