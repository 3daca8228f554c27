// Genome input: the reference (genome 0) and the queries 1..N, each from its own text file whose
// first line is a header. Only the bases A, C, G, T (either case) are kept, X becomes A; a
// genome with its reverse flag set is stored as its reverse complement.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "config/ini_file.h"

namespace vorlyn {

// One record (one '>' entry) of a genome file: its name, the first word of its header line, and
// its extent in the genome's joined sequence (0-based, in the stored orientation). A file
// without '>' lines is one record named by the first word of its first line. The records of a
// reversed genome are listed in stored order, which is the file order reversed, and marked
// reversed: stored position start + i is then the complement of the base at offset
// length - 1 - i of the record in the file.
struct SequenceRecord {
  std::string name;
  std::int64_t start = 0;
  std::int64_t length = 0;
  bool reversed = false;  // the genome is stored as its reverse complement
};

// The longest genome a run searches, in bases. A region keeps the length of its shortest genome
// in a count that saturates at this value (Region::kNoGenomeMinLength), so a longer genome would
// be searched with the minimum match length of a shorter one; a longer file is refused, and an
// endless input (a device, a pipe) ends there instead of filling the memory.
inline constexpr std::size_t kLongestGenome = 500000000;

struct LoadedGenomes {
  std::vector<std::string> sequences;  // upper-case A, C, G, T only
  std::vector<std::string> paths;      // as configured
  std::vector<std::string> headers;    // first line of each file, at most 299 characters
  std::vector<float> gcPercentages;
  std::vector<float> atPercentages;
  std::vector<std::vector<SequenceRecord>> records;  // per genome, in file order
};

// Reads genome 0 from Reference/file and genome k from Query/file<k> (k = 1..queryCount),
// each reverse-complemented when its reverse entry is non-zero. A file that cannot be opened,
// that is not a regular file (a device or a pipe may never end), that holds no base or more
// than kLongestGenome bases ends the run with status 1.
LoadedGenomes loadGenomes(const CIniFile& ini, std::size_t queryCount, bool referenceReverse);

// The complement of a base A, C, G or T (either case); 0 for any other byte.
char complementBase(char base);

// Reverse complement of a DNA text; letters other than A, C, G, T (either case) are dropped.
std::string reverseComplement(std::string_view text);

}  // namespace vorlyn
