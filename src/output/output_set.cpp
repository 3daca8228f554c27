#include "output/output_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "base/fatal.h"
#include "output/output_file.h"

namespace vorlyn {
namespace {

const char* const kCannotCreate = "VORLYN:: error creating output directory, exiting..";

[[noreturn]] void refuse(const std::string& cause) { fail(kCannotCreate, "ERROR: " + cause); }

std::string reasonOf(int error) { return std::strerror(error); }

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

void removeTree(const std::string& path) {
  std::error_code error;
  std::filesystem::remove_all(path, error);
  if (error) refuse("cannot remove " + path + " that an earlier run left: " + error.message());
}

// The directory that holds path ("." for "./output" or "output").
std::string parentOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

}  // namespace

OutputSet::OutputSet(std::string directory) : shown_(std::move(directory)), target_(shown_) {
  struct stat status {};
  if (::lstat(shown_.c_str(), &status) != 0) {
    if (errno != ENOENT) refuse("cannot look at " + shown_ + ": " + reasonOf(errno));
  } else if (S_ISLNK(status.st_mode)) {
    // A link is kept: the directory it leads to is what is replaced, beside itself.
    std::error_code error;
    const auto linked = std::filesystem::read_symlink(shown_, error);
    if (::stat(shown_.c_str(), &status) != 0) {
      refuse(shown_ + " is a link to " + linked.string() + ", which " +
             (errno == ENOENT ? std::string("does not exist") : "cannot be reached: " + reasonOf(errno)));
    }
    if (!S_ISDIR(status.st_mode)) {
      refuse(shown_ + " is a link to " + linked.string() + ", which is not a directory");
    }
    target_ = std::filesystem::canonical(shown_, error).string();
    if (error) refuse("cannot follow the link " + shown_ + ": " + error.message());
  } else if (!S_ISDIR(status.st_mode)) {
    refuse(shown_ + " exists and is not a directory; move it away, a run writes its files there");
  }
  staging_ = target_ + ".partial";
  previous_ = target_ + ".previous";
  const std::string parent = parentOf(target_);

  // The lock comes first: what is tidied below may belong to a run that is still going.
  const std::string lockPath = target_ + ".lock";
  lock_ = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (lock_ < 0) {
    refuse("cannot create the lock file " + lockPath + ": " + reasonOf(errno) +
           "; a run needs to write in " + parent);
  }
  if (::flock(lock_, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    ::close(lock_);
    lock_ = -1;
    if (reason == EWOULDBLOCK) {
      fail("", "ERROR: another run is writing " + shown_ + " (it holds " + lockPath +
                   "); two runs in one working directory would mix their files: wait for it "
                   "to end, or run in another working directory");
    }
    refuse("cannot lock " + lockPath + ": " + reasonOf(reason));
  }

  // An interrupted swap may have left the earlier set under its aside name only.
  std::error_code ignored;
  if (!exists(target_) && std::filesystem::is_directory(previous_, ignored)) {
    if (std::rename(previous_.c_str(), target_.c_str()) != 0) {
      refuse("cannot put the earlier set " + previous_ + " back as " + target_ + ": " +
             reasonOf(errno));
    }
  }
  if (exists(staging_)) removeTree(staging_);
  if (exists(previous_)) removeTree(previous_);

  // The new set is made beside the old one and renamed into place: both need the directory
  // that holds them writable, and the old set must be removable.
  if (::access(parent.c_str(), W_OK | X_OK) != 0) {
    refuse("cannot write in " + parent + ", which holds " + shown_ + ": " + reasonOf(errno));
  }
  existedBefore_ = ::stat(target_.c_str(), &status) == 0;
  if (!existedBefore_) return;
  struct stat parentStatus {};
  if (::stat(parent.c_str(), &parentStatus) == 0 && parentStatus.st_dev != status.st_dev) {
    refuse(target_ + " is the root of a mounted file system, which a run cannot replace by "
                     "renaming; make " + shown_ + " a link to a directory on it instead");
  }
  const uid_t user = ::geteuid();
  const bool foreign = user != 0 && status.st_uid != user;
  if (::access(target_.c_str(), W_OK | X_OK) != 0) {
    const std::string reason = reasonOf(errno);
    if (foreign) {
      refuse(target_ + " is owned by another user (uid " + std::to_string(status.st_uid) +
             ") and cannot be replaced by this one: " + reason);
    }
    refuse("cannot write in " + target_ + ": " + reason);
  }
  // In a directory with the sticky bit only the owners may rename what it holds.
  if (foreign && (parentStatus.st_mode & S_ISVTX) != 0 && parentStatus.st_uid != user) {
    refuse(target_ + " is owned by another user (uid " + std::to_string(status.st_uid) +
           ") in " + parent + ", whose sticky bit keeps it from being replaced");
  }
}

OutputSet::~OutputSet() {
  if (!committed_ && exists(staging_)) {
    std::error_code ignored;
    std::filesystem::remove_all(staging_, ignored);
  }
  if (lock_ >= 0) ::close(lock_);
}

void OutputSet::beginStaging() {
  if (!existedBefore_ || exists(staging_)) return;
  if (::mkdir(staging_.c_str(), 0777) != 0) {
    refuse("cannot create directory " + staging_ + ": " + reasonOf(errno));
  }
}

void OutputSet::commit() {
  if (!exists(staging_)) return;
  const std::string failure = pendingWriteFailure();
  if (!failure.empty()) fail("", failure);

  // What the system still holds in memory reaches the disk before the set is put in place, so
  // that a power cut cannot leave the new names with empty files.
  const int staged = ::open(staging_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (staged >= 0) {
    ::syncfs(staged);
    ::close(staged);
  }

  const auto cannotPlace = [this](int reason) {
    fail("", "ERROR: cannot put the new output set " + staging_ + " in place of " + target_ +
                 ": " + reasonOf(reason) + "; " + target_ + " keeps the earlier set");
  };
  if (!exists(target_)) {
    if (std::rename(staging_.c_str(), target_.c_str()) != 0) cannotPlace(errno);
    committed_ = true;
    return;
  }
  // One step where the file system offers it: the output directory holds the old set up to the
  // exchange and the new one from then on.
  if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    committed_ = true;
    std::error_code ignored;
    std::filesystem::remove_all(staging_, ignored);  // now the earlier set
    return;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) cannotPlace(errno);
  // Two renames otherwise: between them only the aside name holds the earlier set, and a run
  // that finds it so puts it back.
  if (std::rename(target_.c_str(), previous_.c_str()) != 0) cannotPlace(errno);
  if (std::rename(staging_.c_str(), target_.c_str()) != 0) {
    const int reason = errno;
    std::rename(previous_.c_str(), target_.c_str());
    cannotPlace(reason);
  }
  committed_ = true;
  std::error_code ignored;
  std::filesystem::remove_all(previous_, ignored);
}

}  // namespace vorlyn
