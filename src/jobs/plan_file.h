// The plan of a split run: how many windows and genome batches the work has, the fingerprint
// of the run's inputs and every genome's digest, as the plan job found them. A text file, so
// that a workflow can read its counts, closed by a checksum line over all before it: an edited,
// cut or damaged plan is refused by name, and every number in it is checked against the others
// (a count never wraps around), before any job acts on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobs/work_file.h"

namespace vorlyn {

struct Plan {
  std::uint64_t batchSize = 0;
  std::uint64_t windows = 0;
  std::uint64_t batches = 0;
  std::uint64_t fingerprint = 0;
  std::vector<GenomeDigest> genomes;  // the reference first
};

// The scan jobs' batches of a plan: the queries cut into batches of batchSize, none when the
// run searches no window.
std::uint64_t planBatches(std::uint64_t genomeCount, std::uint64_t batchSize,
                          std::uint64_t windows);

// The plan's text, the checksum line last.
std::string planText(const Plan& plan);

// The plan in the file at path; a file that cannot be read, or that is not a whole plan of this
// vorlyn exactly as planText wrote it, ends the run naming the file.
Plan readPlanFile(const std::string& path);

}  // namespace vorlyn
