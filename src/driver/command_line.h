// The command line: the INI file's path and the options. Every option is recognised in one
// place, parseCommandLine; the run reads the result and never argv.
#pragma once

#include <string>

namespace vorlyn {

// The most workers --threads accepts.
inline constexpr unsigned kMostThreads = 1024;

struct CommandLine {
  enum class Action { run, help, version, usageError };
  Action action = Action::run;
  std::string iniPath;  // the first argument that is not an option; empty when none is given
  unsigned threads = 1; // all cores unless --threads says otherwise
  std::string error;    // what was wrong, for usageError
};

// vorlyn [--threads N] [--help] [--version] config.ini. Options may stand before or after the
// INI path; "--" ends the options. Arguments after the INI path that are not options are
// ignored, as they always were. An unknown option, or a thread count that is not a whole
// number from 1 to kMostThreads, is a usage error.
CommandLine parseCommandLine(int argc, const char* const* argv);

// "--help": usage, INI sections and keys with their defaults, exit statuses, the README.
const char* helpText();

// "--version": one line.
std::string versionText();

// The lines on standard error after a usage error.
std::string usageErrorText(const std::string& error);

}  // namespace vorlyn
