// The run's console: every step heading, status line and elapsed-time line goes to standard
// output and is flushed at once, so it reaches the terminal before slow work or a shell command.
#pragma once

namespace vorlyn {

// Prints text followed by a newline.
void printLine(const char* text);

// Prints text as it is.
void printText(const char* text);

// Prints an elapsed time through a printf format holding one "%.0lf".
void printElapsed(const char* format, double seconds);

}  // namespace vorlyn
