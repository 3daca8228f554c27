/*
 * Writes the run's text to the console and draws a one-line progress counter on standard error.
 * Workers add to an atomic count, and one that gets the progressLine lock redraws through
 * showProgress, which drops redraws that come too soon. The destructor waits for that lock and
 * finishes the line.
 */
#include "base/console.h"

#include <chrono>
#include <mutex>
#include <cstdio>

#include <unistd.h>

namespace vorlyn {

void printLine(const char* text) {
  std::fputs(text, stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void printText(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

void printWarning(std::string_view text, std::ostream& stream) {
  stream << text << '\n';
  stream.flush();
}

void printElapsed(const char* format, double seconds) {
  std::printf(format, seconds);
  std::fflush(stdout);
}

namespace {

bool progressShown() {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  return terminal;
}

std::mutex progressLine;

}  // namespace

void showProgress(const char* label, std::size_t done, std::size_t total) {
  if (!progressShown()) return;
  using Clock = std::chrono::steady_clock;
  static Clock::time_point lastDrawn{};
  const Clock::time_point now = Clock::now();
  const bool finished = done >= total;
  if (!finished && now - lastDrawn < std::chrono::milliseconds(200)) return;
  lastDrawn = now;
  // The line is cleared to its end, so a shorter count leaves no digits of a longer one.
  std::fprintf(stderr, "\r        %s: %zu/%zu\x1b[K", label, done, total);
  if (finished) {
    std::fputs("\r\x1b[K", stderr);
    // Resetting the time lets the next label draw at once instead of waiting out the 200 ms.
    lastDrawn = {};
  }
  std::fflush(stderr);
}

ProgressCount::ProgressCount(const char* label, std::size_t total) : label_(label), total_(total) {}

ProgressCount::~ProgressCount() {
  if (!progressShown() || total_ == 0) return;
  const std::lock_guard<std::mutex> drawing(progressLine);
  showProgress(label_, total_, total_);
}

void ProgressCount::count(std::size_t jobs) {
  // The jobs are added before any early return, so a skipped drawing loses nothing: a later one
  // shows them. With a total of 10, the tenth job returns undrawn and leaves the finish to the
  // destructor.
  const std::size_t done = done_ += jobs;
  if (!progressShown() || done >= total_) return;
  const std::unique_lock<std::mutex> drawing(progressLine, std::try_to_lock);
  if (drawing.owns_lock()) showProgress(label_, done, total_);
}

}  // namespace vorlyn
