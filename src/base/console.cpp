/*
 * Writes console output through C stdio and, for warnings, a C++ stream, flushing after each
 * write. showProgress keeps the time of its last drawing between calls, in a static without a
 * lock.
 */
#include "base/console.h"

#include <chrono>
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

void showProgress(const char* label, std::size_t done, std::size_t total) {
  static const bool terminal = isatty(STDERR_FILENO) == 1;
  if (!terminal) return;
  using Clock = std::chrono::steady_clock;
  static Clock::time_point lastDrawn{};
  const Clock::time_point now = Clock::now();
  const bool finished = done >= total;
  // The call that finishes a step passes this limit, so its line is always cleared.
  if (!finished && now - lastDrawn < std::chrono::milliseconds(200)) return;
  lastDrawn = now;
  // The line is cleared to its end, so a shorter count leaves no digits of a longer one.
  std::fprintf(stderr, "\r        %s: %zu/%zu\x1b[K", label, done, total);
  if (finished) {
    std::fputs("\r\x1b[K", stderr);
    // Back to the clock's epoch, so the next step's first count need not wait out the 200 ms.
    lastDrawn = {};
  }
  std::fflush(stderr);
}

}  // namespace vorlyn
