// Reading back a MUM or anchor file written by Step 7: two header lines, then one group of
// n + 1 lines per match: the coordinate line ("start_0  start_1  ...  length") and n sequence
// lines, which are not read.
#pragma once

#include <string>
#include <vector>

#include "search/records.h"

namespace vorlyn {

// The matches of the file in file order, every strand forward and regionLength 10000. A file
// that cannot be opened, a coordinate line that does not hold one integer start per genome and
// an integer length, or a match reaching outside a genome ends the run with status 1 and one
// "ERROR: " line naming the file and the line. A file with no coordinate line gives none.
std::vector<Mum> readMatchFile(const std::string& path, const std::vector<std::string>& genomes);

}  // namespace vorlyn
