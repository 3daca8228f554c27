// Genome input: the reference (genome 0) and the queries 1..N, each from its own text file whose
// first line is a header. Only the bases A, C, G, T (either case) are kept, X becomes A; a
// genome with its reverse flag set is stored as its reverse complement. A GenBank or EMBL file
// loads as the FASTA of its records would (see flat_file.h); FASTQ reads and protein sequences
// are refused by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/sequence_record.h"
#include "config/ini_file.h"

namespace vorlyn {

struct LoadedGenomes {
  std::vector<std::string> sequences;  // upper-case A, C, G, T only
  std::vector<std::string> paths;      // as configured
  std::vector<std::string> headers;    // first line of each file, at most 299 characters; of
                                       // a GenBank or EMBL file, its first record's FASTA line
  std::vector<float> gcPercentages;
  std::vector<float> atPercentages;
  std::vector<std::vector<SequenceRecord>> records;  // per genome, in file order
};

// Reads genome 0 from Reference/file and genome k from Query/file<k> (k = 1..queryCount),
// each reverse-complemented when its reverse entry is non-zero. A file that cannot be opened,
// that is not a regular file (a device or a pipe may never end), that holds no base or more
// than kLongestGenome bases, that is FASTQ, protein (see GenomeTextReader in genome.cpp for
// the rule), or a GenBank or EMBL record without sequence ends the run with status 1.
// wanted: which genomes to read (by number, the reference 0); the others keep their place with
// their path and nothing else (no bases, header or records). Null: every genome.
LoadedGenomes loadGenomes(const CIniFile& ini, std::size_t queryCount, bool referenceReverse,
                          const std::vector<bool>* wanted = nullptr);

// Gives every record of a genome file a name of its own, in file order: a record without a
// name is named by its number ("record<k>"), one whose name an earlier record has gets "_<k>"
// added, and a made-up name keeps out of every name of the file (see uniqueNames). Returns how
// many name lookups it made: a few per record, so the naming stays linear in the record count.
std::size_t nameRecords(std::vector<SequenceRecord>& records);

// The complement of a base A, C, G or T (either case); 0 for any other byte.
char complementBase(char base);

// The two-bit code of an upper-case base (A 0, C 1, G 2, T 3); kNoBase for any other byte.
inline constexpr std::uint32_t kNoBase = 4;
inline std::uint32_t baseCode(char base) {
  switch (base) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    default: return kNoBase;
  }
}

// Reverse complement of a DNA text; letters other than A, C, G, T (either case) are dropped.
std::string reverseComplement(std::string_view text);
// The same into result, whose memory is reused: the searches of many small regions would
// otherwise pay an allocation for every genome of every region.
void reverseComplementInto(std::string_view text, std::string& result);

// Whether stretch, read as its reverse complement, spells reference; compared in place so that
// no caller needs a copy of its texts.
bool equalsReverseComplement(std::string_view reference, std::string_view stretch);

}  // namespace vorlyn
