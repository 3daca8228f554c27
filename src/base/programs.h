// The programs of other packages a run calls (an outside aligner, a tree builder, Gubbins):
// found on the PATH, and run with their arguments as given, no shell between, their output to
// files, or through the shell where a program's own command line needs one.
#pragma once

#include <string>
#include <vector>

namespace vorlyn {

// The program's path in the first folder of the PATH that holds a regular file of that name
// this process may run; empty when none does. Relative entries of the PATH (the working
// directory) are passed over: which program runs must not depend on where the run was started.
std::string programOnPath(const std::string& name);

// Why path is not a program this process can run ("No such file or directory", "not a file");
// empty when it is one.
std::string unusableProgram(const std::string& path);

// Runs arguments[0] (a path) with the arguments, in folder, its standard output to outputPath
// and its standard error to errorPath (both created anew), and waits for it. Returns its exit
// status, 128 + the signal that ended it, or -1 when it could not be started.
int runProgram(const std::vector<std::string>& arguments, const std::string& folder,
               const std::string& outputPath, const std::string& errorPath);

// A word for the shell, in single quotes: any path passes as it is.
std::string shellQuoted(const std::string& text);

// The exit status of a command from what std::system returns: 128 + the signal for a command a
// signal ended, -1 when no shell could be started.
int exitStatusOf(int status);

}  // namespace vorlyn
