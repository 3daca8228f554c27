// Step 7: the output files under "./output/" (MUMs, anchors, framework, data, log, uncovered
// stretches) and, when doalign is set, the cluster alignments.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "base/framework.h"

namespace vorlyn {

void writeOutput(Framework& framework, const std::string& name,
                 std::vector<float>& coverageHistory);

// Lists the stretches no kept MUM covers in "./output/vorlyn.unalign"; consumes the masks.
int writeUnaligned(Framework& framework);

// The run summary of the log file; appends the total coverage to both lists.
void writeRunStatistics(std::ostream& log, Framework& framework,
                        std::vector<float>& coverageHistory);

}  // namespace vorlyn
