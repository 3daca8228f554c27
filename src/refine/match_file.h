// The MUM and anchor file format, written by Step 7 and read back by Steps 2 and 5: two header
// lines (the longest genome length; every genome length followed by a comma), then one group of
// n + 1 lines per match: the coordinate line ("start_0  start_1  ...  length") and the match's
// text in each of the n genomes, which the reader checks against the genomes.
#pragma once

#include <string>
#include <vector>

#include "base/records.h"

namespace vorlyn {

// The two header lines, which the framework and data files share.
void appendMatchFileHeader(std::string& out, const std::vector<std::string>& genomes);

// The coordinate line of a match: every start and the length, separated by two spaces. A
// cluster member's line (signByStrand) negates the start on a reverse strand.
void appendMatchLine(std::string& out, const Mum& mum, std::size_t genomeCount,
                     bool signByStrand);

// One match group: the coordinate line, then the match's text in every genome, each on its own
// line; read on the match's strand when followStrands (the MUM file), else forward (anchors).
void appendMatchGroup(std::string& out, const Mum& mum, const std::vector<std::string>& genomes,
                      bool followStrands);

// The matches of the file in file order, every strand forward and regionLength 10000. A file
// that cannot be opened or is not a regular file, header lines that give other genome lengths
// than the genomes', a coordinate line that does not hold one integer start per genome and an
// integer length, a match reaching outside a genome, a text line that is not the match's text
// in its genome (forward, or reverse-complemented as the MUM file writes a reverse match), or a
// missing text line ends the run with status 1 and one "ERROR: " line naming the file and the
// line. A file with no coordinate line gives none.
std::vector<Mum> readMatchFile(const std::string& path, const std::vector<std::string>& genomes);

}  // namespace vorlyn
