// How a run ends early: every stage reports a fatal condition through fail(), and the driver
// turns it into the console line, the diagnostic on standard error and the exit status.
#pragma once

#include <exception>
#include <string>

namespace vorlyn {

struct FatalError : std::exception {
  std::string consoleLine;  // printed on standard output with a newline; empty: nothing
  std::string diagnostic;   // printed on standard error with a newline; empty: nothing
  int status = 1;

  FatalError(std::string console, std::string detail, int exitStatus = 1)
      : consoleLine(std::move(console)), diagnostic(std::move(detail)), status(exitStatus) {}
  const char* what() const noexcept override {
    return consoleLine.empty() ? diagnostic.c_str() : consoleLine.c_str();
  }
};

// Ends the run with exit status 1: consoleLine goes to standard output, diagnostic to
// standard error (either may be empty).
[[noreturn]] void fail(std::string consoleLine, std::string diagnostic = {});

// A broken invariant of the program itself, never of the input: ends the run with status 1.
[[noreturn]] void failInternal(const std::string& what);

// What the run is doing, and what would make it need less memory there: said when memory runs
// out, so that the advice names the part of the run that filled it. Set by the driver's thread
// before each part; the texts are static.
struct RunStage {
  const char* doing;   // "reading the genomes"
  const char* remedy;  // "compare fewer or shorter genomes"
};
void enterStage(RunStage stage);
RunStage currentStage();
// The message for memory that ran out in the current stage.
std::string outOfMemoryText();

// Prints a FatalError's lines on their channels; returns its exit status.
int reportFatal(const FatalError& error);

}  // namespace vorlyn
