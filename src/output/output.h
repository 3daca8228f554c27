// Step 7: the output files under "./output/" (MUMs, anchors, framework, data, log, uncovered
// stretches) and, when doalign is set, the cluster alignments.
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "base/framework.h"

namespace vorlyn {

// alsoBeside, when given, runs beside the framework and data files, after the match files: work
// that reads only the genomes and the coverage masks, which nothing here reads. Of failures, the
// match files' come first, then the framework and data files', then alsoBeside's: the one a
// run meets when the three are written one after the other.
void writeOutput(Framework& framework, const std::string& name,
                 std::vector<float>& coverageHistory,
                 const std::function<void()>& alsoBeside = {});

// Lists the stretches no kept MUM covers in "./output/vorlyn.unalign"; consumes the masks.
int writeUnaligned(Framework& framework);

// The run summary of the log file; appends the total coverage to both lists.
void writeRunStatistics(std::ostream& log, Framework& framework,
                        std::vector<float>& coverageHistory);

}  // namespace vorlyn
