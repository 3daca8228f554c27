#include "base/console.h"

#include <cstdio>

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

}  // namespace vorlyn
