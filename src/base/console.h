// The run's console: every step heading, status line and elapsed-time line goes to standard
// output and is flushed at once, so it reaches the terminal before slow work or a shell command.
#pragma once

#include <atomic>
#include <cstddef>
#include <iostream>
#include <string_view>

namespace vorlyn {

// Prints text followed by a newline.
void printLine(const char* text);

// Prints text as it is.
void printText(const char* text);

// Prints an elapsed time through a printf format holding one "%.0lf".
void printElapsed(const char* format, double seconds);

// Progress of a long step on standard error, one line rewritten in place ("label: done/total"),
// shown only when standard error is a terminal so that logs and pipes stay clean. Call it from
// the thread that commits results; it redraws at most a few times a second. done == total
// finishes the line.
void showProgress(const char* label, std::size_t done, std::size_t total);

// Progress of a parallel loop of total jobs, drawn by showProgress as its jobs end: count()
// may be called from any worker (a worker that finds the line being drawn does not wait), and
// the line is finished when the count is destroyed.
class ProgressCount {
 public:
  ProgressCount(const char* label, std::size_t total);
  ~ProgressCount();
  ProgressCount(const ProgressCount&) = delete;
  ProgressCount& operator=(const ProgressCount&) = delete;
  void count(std::size_t jobs = 1);

 private:
  const char* label_;
  std::size_t total_;
  std::atomic<std::size_t> done_{0};
};

// Counts one job of a ProgressCount as it ends, however it ends.
class ProgressCounted {
 public:
  explicit ProgressCounted(ProgressCount& progress) : progress_(progress) {}
  ~ProgressCounted() { progress_.count(); }
  ProgressCounted(const ProgressCounted&) = delete;
  ProgressCounted& operator=(const ProgressCounted&) = delete;

 private:
  ProgressCount& progress_;
};
// Every warning of a run: prints text followed by a newline and flushes it. Warnings go to
// standard error; the console's own notes on a malformed settings line and a rejected match
// candidate go to standard output; tests may hand in a stream of their own.
void printWarning(std::string_view text, std::ostream& stream = std::cerr);

}  // namespace vorlyn
