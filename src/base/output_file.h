// Buffered writing of the output files: every file collects its text in memory and hands it to
// the system in large blocks, so that writing stays linear however many short lines there are.
// The byte content is exactly what the calls append, in their order. Every hand-over and the
// close are checked: a file that cannot be created or written ends the run with "ERROR: "
// naming the file and the system's reason, so that a full disk never passes for a finished run.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/decimal.h"

namespace vorlyn {

class OutputFile {
 public:
  // Creates the file anew (truncating it); one that cannot be created ends the run.
  explicit OutputFile(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Closes a file the writer did not close itself. A destructor cannot end the run, so a
  // failure found here is kept for pendingWriteFailure(); a writer calls close() instead.
  ~OutputFile();

  bool isOpen() const { return descriptor_ >= 0; }
  const std::string& path() const { return path_; }

  OutputFile& operator<<(std::string_view text);
  OutputFile& operator<<(char character);
  template <std::integral Number>
  OutputFile& operator<<(Number value) {
    if constexpr (std::is_signed_v<Number>) {
      appendNumber(buffer_, static_cast<std::int64_t>(value));
    } else {
      appendNumber(buffer_, static_cast<std::uint64_t>(value));
    }
    spillIfFull();
    return *this;
  }

  // Hands everything written so far to the file (for files another process reads at once).
  void flush();
  // Hands over the rest and closes the file; a failure of either ends the run.
  void close();

 private:
  void spillIfFull();
  void writeAll(const char* data, std::size_t size);

  std::string path_;
  int descriptor_ = -1;
  std::string buffer_;
};

// The first write failure that a file met while it was closed by its destructor ("ERROR: ..."
// naming the file and the reason); empty when there was none. A run does not put an output set
// in place while one is pending.
std::string pendingWriteFailure();

// Writes a whole file beside its place and renames it into place, so that no reader ever meets
// it half written and an earlier file of that name stays whole until then; a failure ends the
// run naming the file, and removes what was written. The file beside it is named
// "PATH.partial-HOST-PID-COUNT" (this host, process and write: unique among the hosts that
// share a file system). A write killed before its rename leaves that file behind; the next
// write of PATH removes such files beside it: of this host when their process is gone, of
// another host when last written before this process started (less a minute, for clocks that
// differ). Nothing else is removed: no other name, and no file of a process that may still run.
void writeFileInPlace(const std::string& path, std::string_view content);

// A genome-derived text in lines of 80 characters, the last line holding the rest: a text of
// exactly 80 characters is one line, an empty text one empty line. A last piece shorter than
// minLastPiece is left out (the uncovered-stretches file skips pieces of fewer than 2).
void writeTextBlock(OutputFile& out, std::string_view text, std::size_t minLastPiece = 0);

}  // namespace vorlyn
