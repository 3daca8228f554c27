// The collection form of a run: genomes named on the command line, found in a folder or listed
// in a file, and every setting taken from its option or from a default that suits bacterial
// collections. It ends in an INI text of the same settings, so that a collection run and the
// run of the INI that --write-ini writes are one and the same run.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "config/ini_file.h"
#include "driver/command_line.h"

namespace vorlyn {

// A genome of the collection: its path as the run reads it and whether it is reverse-complemented.
struct CollectionGenome {
  std::string path;
  bool reverse = false;
};

// The genomes, the reference first: -r (or the first genome found), then the genomes named on
// the line, the FASTA files of every -d folder in name order, the lines of every --list file.
// A reference found again in a folder or a list is taken once, as the reference. A genome named
// twice, a folder without a FASTA file, a list line that names no readable file, or a --reverse
// that names no genome of the collection ends the run (status 1) before any work.
std::vector<CollectionGenome> collectGenomes(const CommandLine& line);

// The run's settings as an INI: the example's defaults, the options over them, the genomes.
// Without --window the window length p is left empty; the run sets it to the reference's length
// once that is known (see setWholeReferenceWindow).
CIniFile collectionSettings(const CommandLine& line, const std::vector<CollectionGenome>& genomes);

// Without --window, one window covers the whole reference: p becomes its length (at least 50).
void setWholeReferenceWindow(CIniFile& ini, std::size_t referenceLength);

// The INI text of settings made by collectionSettings: read back, it gives the same settings.
std::string iniText(const CIniFile& ini);

}  // namespace vorlyn
