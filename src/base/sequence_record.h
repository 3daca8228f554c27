// A record (one '>' entry, or one GenBank or EMBL record) of a genome file as the run keeps
// it, and the longest genome a run searches. The loader makes the records; the exports read them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vorlyn {

// One record (one '>' entry) of a genome file: its name, the first word of its header line, and
// its extent in the genome's joined sequence (0-based, in the stored orientation). A file
// without '>' lines is one record named by the first word of its first line. The records of a
// reversed genome are listed in stored order, which is the file order reversed, and marked
// reversed: stored position start + i is then the complement of the base at offset
// length - 1 - i of the record in the file.
//
// Letters of the file that are not kept (N and the other ambiguity codes) still hold places
// in the file: dropped lists each run of them by the count of kept bases before it in the
// record, in file order, so a position in kept bases can be turned back into the file's own.
// Runs that repeat at a fixed spacing with the same number of letters (a genome of "AN"
// repeated drops one N after every base) share one entry: the entry's first run, then count - 1
// runs of letters letters each, one every period kept bases. A run joins the last entry when
// it follows that spacing, or when the entry holds one run only, so an entry never holds fewer
// than two runs but the last: at most 16 bytes per run, and a regular pattern costs one entry.
struct DroppedLetters {
  std::int64_t before = 0;    // kept bases of the record, in file order, before the first run
  std::int64_t through = 0;   // letters dropped in the record up to the end of the first run
  std::uint32_t count = 1;    // runs in the entry
  std::uint32_t period = 0;   // kept bases from one run of the entry to the next
  std::uint32_t letters = 0;  // letters of each run after the first
};

struct SequenceRecord {
  SequenceRecord() = default;
  SequenceRecord(std::string name, std::int64_t start, std::int64_t length, bool reversed = false,
                 std::vector<DroppedLetters> dropped = {})
      : name(std::move(name)), start(start), length(length), reversed(reversed),
        dropped(std::move(dropped)) {}

  std::string name;
  std::int64_t start = 0;
  std::int64_t length = 0;  // kept bases
  bool reversed = false;  // the genome is stored as its reverse complement
  std::vector<DroppedLetters> dropped;  // in file order, at most one run per value of before

  // Adds a run of letters dropped after before kept bases, after every run noted so far.
  void noteDropped(std::int64_t before, std::int64_t letters);

  // The record's length in the file: its kept bases and the letters dropped among them.
  std::int64_t fileLength() const;
  // The 0-based place in the file's record of the kept base at offset (counted in file order).
  std::int64_t filePosition(std::int64_t offset) const;
  // The offset (counted in file order) of the kept base at place position of the file's record:
  // filePosition turned round, for a position that holds a kept base.
  std::int64_t keptOffset(std::int64_t position) const;
  // Whether the file has letters that were dropped between kept bases offset - 1 and offset.
  bool droppedBefore(std::int64_t offset) const;
};

// The longest genome a run searches, in bases. A region keeps the length of its shortest genome
// in a count that saturates at this value (Region::kNoGenomeMinLength), so a longer genome would
// be searched with the minimum match length of a shorter one; a longer file is refused, and an
// endless input (a device, a pipe) ends there instead of filling the memory.
inline constexpr std::size_t kLongestGenome = 500000000;

}  // namespace vorlyn
