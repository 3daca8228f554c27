// Genomes too far from the reference for one comparison, told before the search from the
// genomes' k-mer sketches: one stray genome of another species empties the core of a whole
// collection, as the core holds only what every genome shares.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "driver/settings.h"
#include "genome/genome.h"

namespace vorlyn {


// About 5 % of bases different: the usual boundary of a bacterial species. The default of
// --max-distance, and the distance an INI run warns beyond.
inline constexpr double kSpeciesDistance = 0.05;

// Genomes shorter than this (or beside a reference shorter than this) are never screened: too
// few k-mers to tell a distance.
inline constexpr std::size_t kLeastScreenedBases = 5000;

// "differs from the reference in about 4.7 % of its bases"; beyond the sketches' ceiling "in
// more than 20.0 %", and for a genome unrelated to it "shares no sampled k-mer with the reference".
std::string distanceText(double distance);

// Estimates every query's distance to the reference. A run of the collection form leaves out,
// with a warning each, every query farther than its --max-distance: from the genomes and from
// the run's settings, whose INI then names only the genomes kept; fewer than two genomes left
// ends the run. A run of an INI file warns of every query farther than kSpeciesDistance and
// compares it all the same. Only a run that loaded every genome is screened. Returns the
// genomes left out, in genome order.
std::vector<LeftOutGenome> screenDistantGenomes(RunSettings& run, LoadedGenomes& genomes);

// Why a genome was left out: "differs from the reference in about 7.3 % of its bases
// (estimated from shared k-mers), above --max-distance 5.0 %".
std::string leftOutReason(const LeftOutGenome& genome, double maxDistance);

// The log's line for a genome left out.
std::string leftOutLine(const LeftOutGenome& genome, double maxDistance);

}  // namespace vorlyn
