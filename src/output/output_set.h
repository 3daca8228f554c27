// The output set of a run. The output directory ("./output") belongs to the run that holds its
// lock, and it is replaced whole: a run writes its files into a staging directory beside it and
// puts that in place only once every file is complete, so the output directory holds either the
// complete set of an earlier run or the complete set of this one, never a mixture, a stale file
// or a half-written one.
//
// Beside the output directory D (the directory a link "./output" leads to, else "./output"):
//   D.lock      the lock file; a run holds its lock from before Step 1 to its end, and a second
//               run in the same working directory stops at once. It also covers the aligner's
//               exchange files in the working directory. The file stays; it is empty.
//   D.partial   the staging directory of the running run. A run that is killed leaves it; the
//               next run removes it.
//   D.previous  the earlier set, for the instant between two renames on a file system that
//               cannot exchange two directories in one step; the next run puts it back when
//               D is missing, and removes it otherwise.
// When "./output" is a link, D.partial and D.previous lie beside a directory of the user's
// choosing, where those names may be the user's own: they are removed only when they hold the
// marker file a run puts into every set it makes or sets aside. Nothing is removed that a run
// cannot show it made.
//
// D itself is replaced only when it is missing, empty, or holds nothing but the files a run
// writes (runFileName): a folder of the user's named with -o, or a "./output" the user keeps
// notes in, is refused before any work, unless the run is told to replace it whole (--force).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorlyn {

// The files a run reads. None may lie inside the set a run replaces; a match file read in Step 2
// or 5 may be a run's own file of that set (a run restarted from ./output/vorlyn.mums), as it is
// read before the new set takes its place.
struct RunInputs {
  std::vector<std::string> files;
  std::vector<std::string> matchFiles;
};

// Whether a name in an output directory is one a run writes there: the framework files, the
// cluster alignments, the exports and the pictures, and the marker of a run's set.
bool runFileName(std::string_view name);

// The output directory as a run takes it: "out/", "out/." and "./out//" are "out".
std::string plainDirectoryName(const std::string& directory);

// Whether path, resolved from the working directory with its links followed as far as they
// exist, is folder (resolved alike) or lies inside it.
bool folderHolds(const std::string& folder, const std::string& path);

// Why a run may not replace the output directory: it is, or leads to, a directory that holds
// the working directory or a file the run reads (in the words of the refusal); empty when it
// holds neither, or does not exist.
std::string inputsInsideCause(const std::string& directory, const RunInputs& inputs);

class OutputSet {
 public:
  // Checks the output directory and the directory that holds it, takes the lock and tidies what
  // an interrupted run left. A directory that cannot be replaced (a plain file or a dangling link
  // of that name, a directory that cannot be written, one owned by another user, a mount point,
  // a working directory that cannot be written, one that holds the working directory or one of
  // inputs, the files the run reads) ends the run with the console line
  // "VORLYN:: error creating output directory, exiting.." and the cause on standard error; a
  // lock held by another run ends it with the cause on standard error only.
  // A folder that holds files no run writes is refused unless force is set. Missing folders
  // above the output directory are made.
  OutputSet(std::string directory, const RunInputs& inputs, bool force = false);
  ~OutputSet();  // removes a staging directory that was not put in place; releases the lock
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;

  // True when the output directory existed when the run began.
  bool existedBefore() const { return existedBefore_; }
  // The output directory as the run names it ("./output", or -o plainly named).
  const std::string& shownDirectory() const { return shown_; }
  // Where this run writes its files.
  const std::string& stagingDirectory() const { return staging_; }

  // Creates the staging directory when the output directory exists. When it does not, Step 7's
  // writer creates the staging directory and says that the output directory is created.
  void beginStaging();
  // Puts the staged set in place of the output directory and removes the earlier set (an
  // earlier set that cannot be removed is left with a warning). A write failure still pending
  // ends the run instead, leaving the earlier set. Nothing happens when nothing was staged.
  void commit();

 private:
  bool madeByRun(const std::string& directory) const;
  void refuseToReplaceInputs(const RunInputs& inputs) const;
  void refuseToReplaceForeignFiles() const;
  void removeEarlierSet(const std::string& directory) const;

  std::string shown_;     // the output directory as the run names it ("./output")
  std::string target_;    // the directory that is replaced
  std::string staging_;   // target_ + ".partial"
  std::string previous_;  // target_ + ".previous"
  bool linked_ = false;   // shown_ is a link to target_
  bool existedBefore_ = false;
  bool committed_ = false;
  int lock_ = -1;
};

}  // namespace vorlyn
