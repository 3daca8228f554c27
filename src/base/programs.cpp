/*
 * Finds programs of other packages, runs them as child processes and reduces how they ended to one
 * number. programOnPath accepts a candidate only when unusableProgram returns no reason against
 * it. runProgram needs a path, because posix_spawn does not search the PATH. For commands that go
 * through a shell instead, shellQuoted prepares the words and exitStatusOf reads the result.
 */
#include "base/programs.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern char** environ;

namespace vorlyn {

std::string unusableProgram(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::strerror(errno);
  // Checked before access(), which would also accept a folder that may be entered.
  if (!S_ISREG(status.st_mode)) return "not a file";
  if (::access(path.c_str(), X_OK) != 0) return std::strerror(errno);
  return {};
}

std::string programOnPath(const std::string& name) {
  const char* searched = std::getenv("PATH");
  std::string_view folders = searched != nullptr ? searched : "";
  while (!folders.empty()) {
    // Without a further colon, find gives npos and the whole rest is the folder: "/usr/bin:/bin"
    // is cut at 8, then at 4.
    const std::size_t colon = std::min(folders.find(':'), folders.size());
    const std::string folder(folders.substr(0, colon));
    folders.remove_prefix(std::min(colon + 1, folders.size()));
    if (folder.empty() || folder.front() != '/') continue;
    const std::string candidate = folder + "/" + name;
    if (unusableProgram(candidate).empty()) return candidate;
  }
  return {};
}

int runProgram(const std::vector<std::string>& arguments, const std::string& folder,
               const std::string& outputPath, const std::string& errorPath) {
  if (arguments.empty()) return -1;
  std::vector<char*> argv;
  // The pointers lead into arguments, which must stay unchanged until the spawn; the list has to
  // end in a null pointer.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  constexpr int kCreate = O_WRONLY | O_CREAT | O_TRUNC;  // kept open across the exec
  int status = -1;
  // The child carries these out in order, so relative output paths are taken from folder.
  if (posix_spawn_file_actions_addchdir_np(&actions, folder.c_str()) == 0 &&
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), kCreate,
                                       0644) == 0 &&
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorPath.c_str(), kCreate,
                                       0644) == 0) {
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
      int raw = 0;
      // A signal handled here can interrupt the wait; the child is then still to be collected.
      while (::waitpid(child, &raw, 0) < 0 && errno == EINTR) {
      }
      // An exit with 3 gives 3, an end by signal 9 gives 137.
      status = WIFEXITED(raw) ? WEXITSTATUS(raw) : WIFSIGNALED(raw) ? 128 + WTERMSIG(raw) : -1;
    }
  }
  posix_spawn_file_actions_destroy(&actions);
  return status;
}

std::string shellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char character : text) {
    // A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote
    // and reopens them: it's becomes 'it'\''s'.
    if (character == '\'') {
      quoted += "'\\''";
    } else {
      quoted += character;
    }
  }
  return quoted + "'";
}

int exitStatusOf(int status) {
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

}  // namespace vorlyn
