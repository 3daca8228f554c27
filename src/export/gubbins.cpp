#include "export/gubbins.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>

#include "base/console.h"
#include "base/fatal.h"
#include "base/programs.h"

namespace vorlyn {
namespace {

namespace fs = std::filesystem;

// The scratch folder, inside the staging directory: the next run removes a staging directory
// an interrupted run left, this folder with it.
constexpr const char* kScratchFolder = "vorlyn.gubbins.work";
// Gubbins names its intermediate files after its input and builds shell commands of them: the
// input goes in under a short fixed name.
constexpr const char* kInputName = "recombination.fa";
constexpr const char* kLogName = "gubbins.log";
// The prefix of the files Gubbins writes; the kept ones are named by it already.
constexpr const char* kPrefix = "vorlyn.gubbins";

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The last line of the log that says something: Gubbins ends with its reason when it fails.
std::string lastWords(const std::string& log) {
  std::size_t end = log.size();
  while (end > 0) {
    const std::size_t start = log.rfind('\n', end - 1);
    const std::size_t from = start == std::string::npos ? 0 : start + 1;
    std::string line = log.substr(from, end - from);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) return line;
    if (start == std::string::npos) break;
    end = start;
  }
  return {};
}

}  // namespace

std::string findGubbins() {
  for (const char* name : {"run_gubbins", "run_gubbins.py"}) {
    if (std::string found = programOnPath(name); !found.empty()) return found;
  }
  return {};
}

std::string gubbinsFolderFault(const std::string& directory) {
  std::error_code error;
  const std::string folder =
      (fs::weakly_canonical(fs::absolute(directory, error), error) / kScratchFolder).string();
  for (const char character : folder) {
    const bool plain = (character >= 'a' && character <= 'z') ||
                       (character >= 'A' && character <= 'Z') ||
                       (character >= '0' && character <= '9') ||
                       std::string_view("/._-+,:=@%~").find(character) != std::string_view::npos;
    if (!plain) {
      return "--recombination gubbins: Gubbins would work in " + folder +
             ", and it hands its paths to the shell unquoted, which the byte '" +
             std::string(1, character) + "' there would break; give an output folder (-o) "
             "whose path holds only letters, digits and / . _ - + , : = @ % ~";
    }
  }
  return {};
}

std::string runGubbins(const std::string& program, const std::string& directory,
                       const std::string& shownDirectory) {
  const fs::path folder(directory);
  const fs::path scratch = folder / kScratchFolder;
  std::error_code error;
  fs::remove_all(scratch, error);
  fs::create_directory(scratch, error);
  if (error) {
    fail("", "ERROR: cannot create the folder " + scratch.string() + " for Gubbins: " +
                 error.message());
  }
  fs::create_symlink(fs::path("..") / "vorlyn.recombination.fa", scratch / kInputName, error);
  if (error) {
    error.clear();
    fs::copy_file(folder / "vorlyn.recombination.fa", scratch / kInputName, error);
    if (error) {
      fail("", "ERROR: cannot hand vorlyn.recombination.fa to Gubbins in " + scratch.string() +
                   ": " + error.message());
    }
  }

  int status = 0;
  {
    ProgressCount shown("Gubbins: run on vorlyn.recombination.fa", 1);
    // The tree builder Gubbins 2.4 takes by default is named, so that another default would
    // not change the files, and given two threads. Debian ships RAxML in its threaded builds
    // only, which take two threads at the least, and its raxmlHPC starts them with a thread per
    // core of the machine: with --threads 1 Gubbins would call that one, whose busy threads
    // crawl on a loaded machine. With --threads 2 it calls a threaded build itself with -T 2, on
    // every machine alike (on one CPU the two wait for each other busily: the run warns of it
    // before any work).
    const std::string command = "cd " + shellQuoted(scratch.string()) + " && " +
                                shellQuoted(program) + " --prefix " + kPrefix + " --threads " +
                                std::to_string(kGubbinsThreads) + " --tree_builder raxml " +
                                kInputName + " > " + kLogName + " 2>&1 < /dev/null";
    status = exitStatusOf(std::system(command.c_str()));
    shown.count();
  }
  bool complete = status == 0;
  for (const char* name : kGubbinsFiles) complete = complete && fs::is_regular_file(scratch / name);
  if (complete) {
    for (const char* name : kGubbinsFiles) {
      fs::rename(scratch / name, folder / name, error);
      if (error) {
        fail("", "ERROR: cannot move Gubbins' " + std::string(name) + " into " +
                     folder.string() + ": " + error.message());
      }
    }
    fs::remove_all(scratch, error);
    return {};
  }

  const std::string said = lastWords(readText(scratch / kLogName));
  fs::rename(scratch / kLogName, folder / kGubbinsLog, error);
  const bool logKept = !error;
  fs::remove_all(scratch, error);
  std::string text = "ERROR: Gubbins (" + program + ") ";
  if (status != 0) {
    text += "ended with exit status " + std::to_string(status);
  } else {
    text += "ended without writing all of its files";
  }
  text += " on vorlyn.recombination.fa";
  if (!said.empty()) text += ": it said \"" + said + "\"";
  text += "; no file of Gubbins is kept";
  if (logKept) text += ", its log is " + shownDirectory + "/" + kGubbinsLog;
  return text + " (the run's other files are complete)";
}

}  // namespace vorlyn
