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

// The matches of the file in file order, with regionLength 10000. Neither layout writes the
// strands down, so the reader recovers them from the genomes: genome 0 reads forward, and
// another genome is on the reverse strand when its stretch is the reverse complement of genome
// 0's (a stretch that is its own reverse complement is taken as forward). The run ends with
// status 1 and one "ERROR: " line naming the file and the line when the file cannot be opened
// or is not a regular file, when its header lines give other genome lengths than the genomes',
// when a coordinate line does not hold one integer start per genome and an integer length and
// nothing after it, when a match reaches outside a genome or repeats an earlier match, when a
// text line is missing, cut off, of another length than the match or not the match's text in
// its genome (forward, or reverse-complemented as the MUM file writes a reverse match), when a
// genome's stretch is neither genome 0's text nor its reverse complement, and when no match
// follows the header lines. Blank lines at the end are ignored.
std::vector<Mum> readMatchFile(const std::string& path, const std::vector<std::string>& genomes);

}  // namespace vorlyn
