#include "output/output_set.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "base/console.h"
#include "base/fatal.h"
#include "base/output_file.h"

namespace vorlyn {
namespace {

const char* const kCannotCreate = "VORLYN:: error creating output directory, exiting..";
// An empty file that a run puts into the staging directory when it makes it, and into the
// earlier set before setting it aside: the sets beside a linked output directory are removed
// only when they hold it, as the names beside a directory elsewhere may be a user's own.
const char* const kMarker = ".vorlyn-set";

[[noreturn]] void refuse(const std::string& cause) { fail(kCannotCreate, "ERROR: " + cause); }

std::string reasonOf(int error) { return std::strerror(error); }

bool exists(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0;
}

// Removes a set a run made: its files first and its marker last, so that a set that cannot be
// removed whole still says that a run made it. Returns what could not be removed and why, or
// nothing.
std::string removeSet(const std::string& path) {
  std::error_code error;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, error))) {
    std::filesystem::remove_all(path, error);
    return error ? path + ": " + error.message() : std::string();
  }
  const std::filesystem::path marker = std::filesystem::path(path) / kMarker;
  for (std::filesystem::directory_iterator entry(path, error), end; !error && entry != end;
       entry.increment(error)) {
    if (entry->path() == marker) continue;
    std::filesystem::remove_all(entry->path(), error);
    if (error) return entry->path().string() + ": " + error.message();
  }
  if (!error) std::filesystem::remove(marker, error);
  if (!error) std::filesystem::remove(path, error);
  return error ? path + ": " + error.message() : std::string();
}

void removeTree(const std::string& path) {
  const std::string fault = removeSet(path);
  if (!fault.empty()) {
    refuse("cannot remove " + path + " that an earlier run left (" + fault +
           "); remove it by hand, as whoever may delete its files");
  }
}

// Marks a directory as a set of a run; a failure only costs the proof, so it is not fatal.
void mark(const std::string& directory) {
  const int marker = ::open((directory + "/" + kMarker).c_str(),
                            O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (marker >= 0) ::close(marker);
}

void unmark(const std::string& directory) {
  std::error_code ignored;
  if (!std::filesystem::exists(std::filesystem::path(directory) / kMarker, ignored)) return;
  std::filesystem::remove(std::filesystem::path(directory) / kMarker, ignored);
}

// Whether path, resolved, is inside directory (or is it); directory is canonical.
bool holds(const std::filesystem::path& directory, const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) return false;
  const auto [mismatch, unused] =
      std::mismatch(directory.begin(), directory.end(), resolved.begin(), resolved.end());
  return mismatch == directory.end();
}

// The names listed before "and N more" when a folder is refused.
constexpr std::size_t kNamesShown = 3;

bool isDecimal(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(),
                                      [](char c) { return c >= '0' && c <= '9'; });
}

// Whether text is head, a decimal number, then tail ("cluster12.aln").
bool numbered(std::string_view text, std::string_view head, std::string_view tail) {
  if (!text.starts_with(head) || !text.ends_with(tail) || text.size() <= head.size() + tail.size()) {
    return false;
  }
  return isDecimal(text.substr(head.size(), text.size() - head.size() - tail.size()));
}

// The directory that holds path ("." for "./output" or "output").
std::string parentOf(const std::string& path) {
  const std::string parent = std::filesystem::path(path).parent_path().string();
  return parent.empty() ? "." : parent;
}

}  // namespace

bool runFileName(std::string_view name) {
  static const std::string_view kRunFiles[] = {
      kMarker,          "vorlyn.mums", "vorlyn.anchors", "vorlyn.align", "vorlyn.vorlyn",
      "vorlyn.data",    "vorlyn.log",  "vorlyn.unalign", "vorlyn.alltogether.align",
      "vorlyn.xmfa",    "vorlyn.maf",  "vorlyn.core.fa", "vorlyn.vcf",   "vorlyn.snps.fa",
      "vorlyn.recombination.fa",       "vorlyn.constant-sites.txt",      "vorlyn.distances.tsv",
      "vorlyn.tree.nwk",               "vorlyn.tree.log",                "vorlyn.summary.tsv",
      "vorlyn.summary.json",           "vorlyn.svg",                     "vorlyn.html",
      "vorlyn.gubbins.filtered_polymorphic_sites.fasta", "vorlyn.gubbins.final_tree.tre",
      "vorlyn.gubbins.recombination_predictions.gff",    "vorlyn.gubbins.log"};
  if (std::find(std::begin(kRunFiles), std::end(kRunFiles), name) != std::end(kRunFiles)) {
    return true;
  }
  return numbered(name, "cluster", ".aln") || numbered(name, "vorlyn.dotplot", ".svg");
}

std::string plainDirectoryName(const std::string& directory) {
  std::string name;
  for (const char c : directory) {
    if (c == '/' && name.ends_with('/')) continue;  // "a//b" is "a/b"
    name += c;
  }
  // A trailing "/" or "/." names the folder itself.
  for (;;) {
    if (name.size() > 1 && name.ends_with('/')) {
      name.pop_back();
    } else if (name.size() > 2 && name.ends_with("/.")) {
      name.resize(name.size() - 2);
    } else {
      break;
    }
  }
  return name;
}

bool folderHolds(const std::string& folder, const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved =
      std::filesystem::weakly_canonical(plainDirectoryName(folder), error);
  return !error && holds(resolved, plainDirectoryName(path));
}

std::string inputsInsideCause(const std::string& directory, const RunInputs& inputs) {
  const std::string shown = plainDirectoryName(directory);
  std::error_code error;
  const std::filesystem::path replaced = std::filesystem::canonical(shown, error);
  if (error) return {};  // nothing there yet: nothing to lose
  const bool linked = std::filesystem::is_symlink(std::filesystem::symlink_status(shown, error));
  const std::string what = linked ? shown + " is a link to " + replaced.string() + ", which" : shown;
  const std::string whole = "; a run replaces " + shown + " whole, with all it holds";
  const std::filesystem::path working = std::filesystem::current_path(error);
  if (!error && holds(replaced, working.string())) {
    return what + " holds the working directory" + whole;
  }
  for (const std::string& input : inputs.files) {
    if (!input.empty() && holds(replaced, input)) {
      return what + " holds " + input + ", which this run reads" + whole;
    }
  }
  // A match file is read before the new set takes the earlier one's place, so a run's own
  // file of the earlier set may be read; anything else in the set would be lost with it.
  for (const std::string& input : inputs.matchFiles) {
    if (input.empty() || !holds(replaced, input)) continue;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(input, error);
    const bool runsOwn = !error && resolved.parent_path() == replaced &&
                         runFileName(resolved.filename().string());
    if (!runsOwn) return what + " holds " + input + ", which this run reads" + whole;
  }
  return {};
}

OutputSet::OutputSet(std::string directory, const RunInputs& inputs, bool force)
    : shown_(plainDirectoryName(directory)), target_(shown_) {
  // The folders above the output directory are made as a user who names "-o results/run1"
  // expects; the output directory itself is made by Step 7, or renamed into place.
  if (const std::string above = std::filesystem::path(shown_).parent_path().string();
      !above.empty()) {
    std::error_code error;
    std::filesystem::create_directories(above, error);
    if (error && !std::filesystem::is_directory(above)) {
      refuse("cannot create the folder " + above + ", which is to hold " + shown_ + ": " +
             error.message());
    }
  }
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
  linked_ = target_ != shown_;
  staging_ = target_ + ".partial";
  previous_ = target_ + ".previous";
  const std::string parent = parentOf(target_);
  refuseToReplaceInputs(inputs);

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
  if (!exists(target_) && std::filesystem::is_directory(previous_, ignored) &&
      madeByRun(previous_)) {
    if (std::rename(previous_.c_str(), target_.c_str()) != 0) {
      refuse("cannot put the earlier set " + previous_ + " back as " + target_ + ": " +
             reasonOf(errno));
    }
    unmark(target_);
  }
  if (exists(staging_)) {
    if (!madeByRun(staging_)) {
      refuse(staging_ + " was not made by a run (it holds no " + kMarker + ") and is left as it "
             "is; a run makes its new set under that name: move it away");
    }
    removeTree(staging_);
  }
  if (exists(previous_)) {
    if (madeByRun(previous_)) {
      removeTree(previous_);
    } else {
      printWarning("WARNING: " + previous_ + " was not made by a run (it holds no " + kMarker +
                   ") and is left as it is");
    }
  }

  // The new set is made beside the old one and renamed into place: both need the directory
  // that holds them writable, and the old set must be removable.
  if (::access(parent.c_str(), W_OK | X_OK) != 0) {
    refuse("cannot write in " + parent + ", which holds " + shown_ + ": " + reasonOf(errno));
  }
  existedBefore_ = ::stat(target_.c_str(), &status) == 0;
  if (!existedBefore_) return;
  if (!force) refuseToReplaceForeignFiles();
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

bool OutputSet::madeByRun(const std::string& directory) const {
  // Beside "./output" itself the names belong to the run; beside a directory a link leads to
  // they may be a user's.
  return !linked_ || exists(directory + "/" + kMarker);
}

void OutputSet::refuseToReplaceForeignFiles() const {
  std::vector<std::string> foreign;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(target_, error), end; !error && entry != end;
       entry.increment(error)) {
    std::string name = entry->path().filename().string();
    std::error_code ignored;
    // A run writes no folder into its set, and follows no link.
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
      foreign.push_back(name + "/");
    } else if (!runFileName(name) || entry->is_symlink(ignored)) {
      foreign.push_back(std::move(name));
    }
  }
  if (error) refuse("cannot read " + target_ + ": " + error.message());
  if (foreign.empty()) return;
  std::sort(foreign.begin(), foreign.end());
  std::string shown;
  for (std::size_t k = 0; k < std::min(foreign.size(), kNamesShown); ++k) {
    if (k > 0) shown += ", ";
    shown += foreign[k];
  }
  if (foreign.size() > kNamesShown) {
    shown += " and " + std::to_string(foreign.size() - kNamesShown) + " more";
  }
  const std::string what = linked_ ? shown_ + " (a link to " + target_ + ")" : shown_;
  refuse(what + " holds what no run made (" + shown + "), and a run replaces its output folder "
         "whole: name a new or empty folder with -o, or add --force to replace " + shown_ +
         " with all it holds");
}

void OutputSet::refuseToReplaceInputs(const RunInputs& inputs) const {
  if (const std::string cause = inputsInsideCause(shown_, inputs); !cause.empty()) refuse(cause);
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
  if (linked_) mark(staging_);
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
    unmark(target_);
    fail("", "ERROR: cannot put the new output set " + staging_ + " in place of " + target_ +
                 ": " + reasonOf(reason) + "; " + target_ + " keeps the earlier set");
  };
  if (!exists(target_)) {
    unmark(staging_);
    if (std::rename(staging_.c_str(), target_.c_str()) != 0) cannotPlace(errno);
    committed_ = true;
    return;
  }
  // Beside a linked directory the earlier set carries the marker once it is set aside, so that
  // whatever moment a run is killed at, the next one knows it for a run's set.
  if (linked_) mark(target_);
  // One step where the file system offers it: the output directory holds the old set up to the
  // exchange and the new one from then on.
  if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), RENAME_EXCHANGE) == 0) {
    committed_ = true;
    unmark(target_);
    removeEarlierSet(staging_);  // now the earlier set
    return;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) cannotPlace(errno);
  // Two renames otherwise: between them only the aside name holds the earlier set, and a run
  // that finds it so puts it back. A directory of that name that no run made is not replaced.
  if (exists(previous_)) cannotPlace(EEXIST);
  if (std::rename(target_.c_str(), previous_.c_str()) != 0) cannotPlace(errno);
  if (std::rename(staging_.c_str(), target_.c_str()) != 0) {
    const int reason = errno;
    std::rename(previous_.c_str(), target_.c_str());
    cannotPlace(reason);
  }
  committed_ = true;
  unmark(target_);
  removeEarlierSet(previous_);
}

void OutputSet::removeEarlierSet(const std::string& directory) const {
  const std::string fault = removeSet(directory);
  if (fault.empty()) return;
  // The new set is in place; only the earlier one stays behind, and the next run stops at it.
  printWarning("WARNING: the earlier set, set aside as " + directory + ", cannot be removed (" +
               fault + "); it is left there, and the next run stops until it is gone: remove "
               "it as whoever may delete its files");
}

}  // namespace vorlyn
