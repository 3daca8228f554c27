// The MUM search over one region: one stretch of every genome. The reference stretch is cut
// into windows of p bases; each window gets its own suffix graph, every other genome's stretch
// is streamed through it forward and reverse-complemented, and the unique matches at least as
// long as the minimum length are verified against the sequences, trimmed where they touch
// covered positions and counted into the coverage masks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/framework.h"
#include "graph/suffix_graph.h"
#include "base/records.h"

namespace vorlyn {

// Appends every accepted MUM to results, in the order found, already counted in the coverage
// masks. initial: the whole-genome search of Step 2 (anchor expression, console lines, MUM
// anchor size); otherwise a Step 3 region (MUM expression, silent).
void anchorSearch(Framework& framework, Region region, std::vector<Mum>& results, bool initial);

// The candidate MUMs of a region, every window, before they are checked: per candidate a
// 1-based position and a strand byte per genome (flat rows of genomeCount) and a length.
struct RegionCandidates {
  std::size_t genomeCount = 0;
  std::vector<std::int64_t> positions;
  std::vector<std::uint8_t> strands;
  std::vector<std::int64_t> lengths;

  std::size_t size() const { return lengths.size(); }
};

// The search of a region in normal mode split in two: finding the candidates reads the
// Framework only (the sequences and settings), so regions can be searched side by side;
// accepting them checks each against the coverage masks and the sequences, in order, and
// counts the survivors in. anchorSearch(..., false) is the one followed by the other.
RegionCandidates findRegionCandidates(const Framework& framework, const Region& region);
void acceptRegionCandidates(Framework& framework, const Region& region,
                            const RegionCandidates& candidates, std::vector<Mum>& results);

// The suffix graph of one reference window; a graph that does not fit ends the run with a
// message naming the setting to change (p or factor).
SuffixGraph buildWindowGraph(const SearchText& text, float factor);
SuffixGraph buildWindowGraph(SearchText&&, float) = delete;

// The region of the initial search: every genome whole.
Region wholeGenomes(const Framework& framework);

// Step 2 window by window. A source gives the candidates of one window of the region (and
// may restart the window's clock, whose elapsed time is printed after the window); each
// window's candidates are checked and counted in before the next window's are taken.
using WindowSource =
    std::function<void(std::size_t window, RegionCandidates& candidates, std::time_t& clock)>;
// The source that searches each window here: its graph, every genome's scans, the fold.
WindowSource searchedWindows(const Framework& framework, const Region& region);
void acceptWindows(Framework& framework, const Region& region, const WindowSource& source,
                   std::vector<Mum>& results);

// The same windows cut into jobs that run apart: one job scans some of the genomes through a
// window's graph and encodes their spread scans; the window's merge folds the encodings of
// all genomes in genome order and reads the candidates off, exactly as the search here would.
std::size_t initialWindowCount(const Framework& framework);
// Scans genomes first .. end - 1 through window `window` of the initial search over `region`
// (every genome whole: wholeGenomes of the full run); the encoded scans, in genome order. Only
// the reference and the genomes scanned need be loaded.
std::string scanWindowGenomes(const Framework& framework, const Region& region,
                              std::size_t window, std::size_t first, std::size_t end);
class WindowMerge {
 public:
  // Reads the settings of the Framework and the genome lengths of the region only.
  WindowMerge(const Framework& framework, const Region& region, std::size_t window);
  ~WindowMerge();
  // Folds the next genomes' encoded scans (MalformedBytes for bytes that are not such scans).
  void fold(std::string_view encoded);
  std::size_t genomesFolded() const;
  // The window's candidates, once every genome is folded.
  RegionCandidates candidates() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Trims a MUM at both ends while it touches covered positions (the byte after its end counts).
void trimCovered(const Framework& framework, Mum& mum);

}  // namespace vorlyn
