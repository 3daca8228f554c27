// What a run was given and what it made of its genomes before the search: the command line, the
// settings, when and on how many threads it ran, every genome's distance to the reference as
// its k-mer sketches estimate it, and the genomes it left out as too far. The driver fills it in
// the framework; the run's summary (export/summary.h) reads it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/sequence_record.h"

namespace vorlyn {

// A genome file as loaded: its records, its kept bases and the N50 of its records' lengths in
// the file (the length of the record that, with the longer ones, holds half the file's letters).
struct GenomeFacts {
  std::string path;
  std::size_t records = 0;
  std::int64_t bases = 0;
  std::int64_t n50 = 0;
};
GenomeFacts genomeFacts(const std::string& path, const std::vector<SequenceRecord>& records);

// A genome the collection form left out before the search, and why.
struct LeftOutFacts {
  GenomeFacts genome;
  double distance = 0;  // estimated, substitutions per base
  std::string reason;   // "differs from the reference in about 7.3 % of its bases ..."
};

// Marks a distance the run did not estimate (the reference's own; a genome too short to tell,
// or a run that does not screen its genomes).
inline constexpr double kNotEstimated = -1;

// One entry of the settings a run ran with.
struct SettingEntry {
  std::string section;
  std::string key;
  std::string value;
};

struct RunRecord {
  std::vector<std::string> command;   // the command line's words as given, the program first
  std::vector<SettingEntry> settings; // the INI the run ran with, in its order
  unsigned threads = 1;
  std::string date;      // when the run started, UTC, ISO 8601 ("2027-01-04T08:30:00Z")
  // Per genome of the framework (the reference first), its estimated distance to the
  // reference; kNotEstimated where there is none.
  std::vector<double> distances;
  std::vector<LeftOutFacts> leftOut;  // in the order of the genomes given
};

}  // namespace vorlyn
