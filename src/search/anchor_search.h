// The MUM search over one region: one stretch of every genome. The reference stretch is cut
// into windows of p bases; each window gets its own suffix graph, every other genome's stretch
// is streamed through it forward and reverse-complemented, and the unique matches at least as
// long as the minimum length are verified against the sequences, trimmed where they touch
// covered positions and counted into the coverage masks.
#pragma once

#include <vector>

#include "base/framework.h"
#include "graph/suffix_graph.h"
#include "search/records.h"

namespace vorlyn {

// Appends every accepted MUM to results, in the order found, already counted in the coverage
// masks. initial: the whole-genome search of Step 2 (anchor expression, console lines, MUM
// anchor size); otherwise a Step 3 region (MUM expression, silent).
void anchorSearch(Framework& framework, Region region, std::vector<Mum>& results, bool initial);

// The suffix graph of one reference window; a graph that does not fit ends the run with a
// message naming the setting to change (p or factor).
SuffixGraph buildWindowGraph(const SearchText& text, float factor);
SuffixGraph buildWindowGraph(SearchText&&, float) = delete;

// Trims a MUM at both ends while it touches covered positions (the byte after its end counts).
void trimCovered(const Framework& framework, Mum& mum);

}  // namespace vorlyn
