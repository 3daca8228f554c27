#include "search/anchor_search.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "base/console.h"
#include "base/fatal.h"
#include "genome/genome.h"
#include "graph/page_memory.h"
#include "graph/scan.h"
#include "graph/suffix_graph.h"
#include "search/expression.h"
#include "search/strand.h"

namespace vorlyn {
namespace {

// The last window of a region is widened backwards by this much when it would be shorter
// than kShortWindow bases, so that it overlaps the window before it.
constexpr std::int64_t kShortWindow = 49;
constexpr std::int64_t kWidening = 50;

double secondsSince(std::time_t from) { return std::difftime(std::time(nullptr), from); }

// Whether stretch, read as its reverse complement, spells reference; compared in place so that
// no candidate needs a copy of its texts.
bool equalsReverseComplement(std::string_view reference, std::string_view stretch) {
  if (reference.size() != stretch.size()) return false;
  const std::size_t length = stretch.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (complementBase(stretch[length - 1 - i]) != reference[i]) return false;
  }
  return true;
}

// A match read off its stored starts must spell the same text in every genome: the unique-match
// scan only proves uniqueness inside one window, so this is what keeps false matches out.
bool sequencesAgree(const Framework& framework, const Mum& mum) {
  const auto length = static_cast<std::size_t>(mum.length);
  const std::string_view reference =
      std::string_view(framework.sequences.at(0)).substr(static_cast<std::size_t>(mum.starts.at(0)));
  if (reference.size() < length) return false;
  const std::string_view referenceText = reference.substr(0, length);
  for (std::size_t k = 1; k < framework.genomeCount; ++k) {
    const std::string_view genome(framework.sequences.at(k));
    const auto start = static_cast<std::size_t>(mum.starts.at(k));
    if (start > genome.size() || genome.size() - start < length) return false;
    const std::string_view text = genome.substr(start, length);
    const bool agrees = mum.strands.at(k) != 0 ? text == referenceText
                                               : equalsReverseComplement(referenceText, text);
    if (!agrees) return false;
  }
  return true;
}

// Candidates of one window in flat per-genome rows, reused from window to window.
struct Candidates {
  std::size_t genomeCount = 0;
  std::vector<std::int64_t> positions;  // 1-based, genomeCount per candidate
  std::vector<std::int32_t> strands;    // genomeCount per candidate
  std::vector<std::int64_t> lengths;

  std::size_t size() const { return lengths.size(); }
  void clear() {
    positions.clear();
    strands.clear();
    lengths.clear();
  }
};

// The working arrays of a window, sized for the largest window of the call and reused. Every
// genome has scan arrays of its own, so that all scans of a window can run in turns before
// the folds.
struct WindowArrays {
  PageVector<MatchInterval> forwardAccumulator;
  PageVector<MatchInterval> reverseAccumulator;
  std::vector<PageVector<MatchInterval>> forwardScans;     // per genome k >= 1
  std::vector<PageVector<MatchInterval>> reverseScans;     // per genome k >= 1
  std::vector<PageVector<std::int64_t>> reversePositions;  // per genome k >= 1
  std::vector<PageVector<std::int64_t>> queryPositions;    // per genome k >= 1
  std::vector<PageVector<std::uint8_t>> strands;           // per genome k >= 1

  void prepare(std::size_t genomeCount, std::size_t window) {
    forwardAccumulator.assign(window, MatchInterval{0, static_cast<std::int32_t>(window)});
    reverseAccumulator.assign(window, MatchInterval{0, static_cast<std::int32_t>(window)});
    forwardScans.resize(genomeCount);
    reverseScans.resize(genomeCount);
    reversePositions.resize(genomeCount);
    queryPositions.resize(genomeCount);
    strands.resize(genomeCount);
    for (std::size_t k = 1; k < genomeCount; ++k) {
      // The fold leaves every scan entry it passes (0, 0), so only new entries need clearing.
      forwardScans[k].resize(window);
      reverseScans[k].resize(window);
      reversePositions[k].assign(window, 0);
      queryPositions[k].resize(window);
      strands[k].resize(window);
    }
  }
};

// Streams every genome k >= 1 through the window graph in both orientations, all scans in
// turns so that their chains of loads from the graph overlap.
void scanGenomes(const SuffixGraph& graph, const std::vector<SearchText>& forwardTexts,
                 const std::vector<SearchText>& reverseTexts, std::size_t genomeCount,
                 WindowArrays& arrays) {
  std::vector<ScanJob> jobs;
  jobs.reserve(2 * genomeCount);
  for (std::size_t k = 1; k < genomeCount; ++k) {
    jobs.push_back(ScanJob{&forwardTexts.at(k), arrays.queryPositions.at(k).data(),
                           arrays.forwardScans.at(k).data()});
    jobs.push_back(ScanJob{&reverseTexts.at(k), arrays.reversePositions.at(k).data(),
                           arrays.reverseScans.at(k).data()});
  }
  scanQueries(graph, jobs);
}

// Folds genome k's scans into the accumulators and keeps, per window position, the better
// orientation in both (ties go to the reverse complement). Genome k's choice changes what
// genome k + 1's folds meet, so the genomes are folded in order.
void foldGenome(std::size_t k, std::size_t window, WindowArrays& arrays) {
  std::int64_t* positions = arrays.queryPositions.at(k).data();
  std::int64_t* reversePositions = arrays.reversePositions.at(k).data();
  std::uint8_t* strand = arrays.strands.at(k).data();
  std::fill(strand, strand + window, std::uint8_t{1});

  const auto count = static_cast<std::int64_t>(window);
  foldIntervals(arrays.forwardAccumulator.data(), arrays.forwardScans.at(k).data(), count,
                positions);
  foldIntervals(arrays.reverseAccumulator.data(), arrays.reverseScans.at(k).data(), count,
                reversePositions);

  MatchInterval* forward = arrays.forwardAccumulator.data();
  MatchInterval* reverse = arrays.reverseAccumulator.data();
  for (std::size_t l = 0; l < window; ++l) {
    if (forward[l].hi > reverse[l].hi) {
      reverse[l] = forward[l];
      reversePositions[l] = positions[l];
    } else {
      forward[l] = reverse[l];
      positions[l] = reversePositions[l];
      strand[l] = 0;
    }
  }
}

// Unique matches start where the folded end rises above the one before it and above the
// uniqueness bound.
void collectCandidates(const Region& region, std::int64_t windowStart, std::size_t window,
                       std::int32_t minimumMatch, const WindowArrays& arrays,
                       Candidates& candidates) {
  const std::size_t genomeCount = candidates.genomeCount;
  std::int32_t previousHi = 0;
  for (std::size_t j = 0; j < window; ++j) {
    const MatchInterval interval = arrays.forwardAccumulator[j];
    const std::int64_t length = static_cast<std::int64_t>(interval.hi) - static_cast<std::int64_t>(j);
    if (interval.hi > previousHi && interval.hi > interval.lo && length >= minimumMatch) {
      candidates.positions.push_back(windowStart + static_cast<std::int64_t>(j) + 1);
      candidates.strands.push_back(1);
      for (std::size_t k = 1; k < genomeCount; ++k) {
        candidates.positions.push_back(region.starts.at(k) + arrays.queryPositions[k][j] + 1);
        candidates.strands.push_back(arrays.strands[k][j]);
      }
      candidates.lengths.push_back(length);
    }
    previousHi = interval.hi;
  }
}

// Scratch lists handed to the Mum constructor, reused for every candidate.
struct CandidateScratch {
  std::vector<std::int64_t> positions;
  std::vector<std::int32_t> strands;
};

void checkCandidate(Framework& framework, const Region& region, const Candidates& candidates,
                    std::size_t index, CandidateScratch& scratch, std::vector<Mum>& results) {
  const std::size_t genomeCount = candidates.genomeCount;
  const std::int64_t* position = candidates.positions.data() + index * genomeCount;
  const std::int32_t* strand = candidates.strands.data() + index * genomeCount;
  const std::int64_t length = candidates.lengths[index];

  bool bad = false;
  for (std::size_t k = 0; k < genomeCount; ++k) {
    const std::int64_t regionStart = region.starts.at(k);
    const std::int64_t regionLength = region.lengths.at(k);
    const std::int64_t offset = position[k] - regionStart;
    if (offset > static_cast<std::int64_t>(static_cast<std::uint32_t>(regionLength))) {
      printWarning("badmum j:" + std::to_string(k) + " SP:" + std::to_string(position[k]) +
                       " region start: " + std::to_string(regionStart) +
                       " region length:" + std::to_string(regionLength),
                   std::cout);
      bad = true;
    }
    // A reverse-strand position is handed on in the reverse complement of the whole genome.
    scratch.positions[k] =
        strand[k] != 0
            ? position[k] - 1
            : otherStrandStart(regionStart, regionLength, framework.genomeLength(k)) + (offset - 1);
    scratch.strands[k] = strand[k];
  }
  if (bad) return;

  bool valid = false;
  Mum mum(scratch.positions, length, scratch.strands, framework.sequences, valid);
  if (!valid) return;
  trimCovered(framework, mum);
  if (mum.length <= 1) return;
  if (!sequencesAgree(framework, mum)) return;

  countCoverage(framework, mum, 1);
  mum.regionLength = region.minLength;
  results.push_back(std::move(mum));
}

// Every genome's stretch must lie inside its genome with a length of zero or more; the
// region queue guarantees it, so anything else is a fault of the program.
void checkRegion(const Framework& framework, const Region& region) {
  for (std::size_t k = 0; k < framework.genomeCount; ++k) {
    const std::int64_t start = region.starts.at(k);
    const std::int64_t length = region.lengths.at(k);
    if (length < 0 || start < 0 || start + length > framework.genomeLength(k)) {
      failInternal("region of genome " + std::to_string(k) + " from " + std::to_string(start) +
                   " of length " + std::to_string(length) + " cannot be searched");
    }
  }
}

}  // namespace

SuffixGraph buildWindowGraph(const SearchText& text, float factor) {
  try {
    return buildGraph(text, factor);
  } catch (const GraphBuildError& error) {
    const std::string window = "a window of " + std::to_string(error.windowLength) + " bases";
    switch (error.kind) {
      case GraphBuildError::Kind::factorBelowOne: {
        char shown[32];
        std::snprintf(shown, sizeof shown, "%g", static_cast<double>(error.factor));
        fail(std::string("ERROR: factor ") + shown +
                 " leaves no room for the compressed suffix graph; raise factor in section "
                 "MumParams to 1 or more.",
             error.what());
      }
      case GraphBuildError::Kind::windowBeyondPositions:
      case GraphBuildError::Kind::poolAtLargestSize:
        fail("ERROR: " + window +
                 " is too long for the compressed suffix graph; lower p in section "
                 "ClusterParams.",
             error.what());
      case GraphBuildError::Kind::poolAllocation:
        fail("ERROR: cannot allocate the compressed suffix graph of " +
                 std::to_string(error.poolSize) + " nodes for " + window +
                 "; lower factor in section MumParams.",
             error.what());
      case GraphBuildError::Kind::arenaAllocation:
        fail("ERROR: cannot allocate the child lists of the compressed suffix graph for " +
                 window + "; lower factor in section MumParams.",
             error.what());
      case GraphBuildError::Kind::poolExhausted:
        fail("ERROR: the compressed suffix graph of " + window + " needs more than " +
                 std::to_string(error.poolSize) + " nodes; raise factor in section MumParams.",
             error.what());
    }
    failInternal(std::string("unknown graph build error: ") + error.what());
  }
}

void trimCovered(const Framework& framework, Mum& mum) {
  for (std::size_t k = 0; k < framework.genomeCount; ++k) {
    const auto& mask = framework.coverage.at(k);
    for (std::int64_t i = mum.starts.at(k); i <= mum.ends.at(k); ++i) {
      if (!mask.covered(i)) break;
      mum.trimLeft();
    }
    for (std::int64_t i = mum.ends.at(k); mum.starts.at(k) <= i; --i) {
      if (!mask.covered(i)) break;
      mum.trimRight();
    }
  }
}

void anchorSearch(Framework& framework, Region region, std::vector<Mum>& results, bool initial) {
  const std::size_t genomeCount = framework.genomeCount;
  if (genomeCount == 0) return;
  checkRegion(framework, region);
  if (framework.p < kWidening) failInternal("window length below " + std::to_string(kWidening));

  const std::int32_t minimumMatch =
      initial ? minimumLength(framework.anchorExpression, "anchors",
                              static_cast<float>(region.minLength))
              : minimumLength(framework.mumExpression, "mums",
                              static_cast<float>(region.minLength));
  if (initial) framework.mumAnchorSize = static_cast<float>(minimumMatch);

  const std::int64_t referenceLength = region.lengths.at(0);
  const std::int64_t referenceStart = region.starts.at(0);
  const std::string& reference = framework.sequences.at(0);

  std::vector<SearchText> forwardTexts(genomeCount);
  std::vector<SearchText> reverseTexts(genomeCount);
  WindowArrays arrays;
  Candidates candidates;
  candidates.genomeCount = genomeCount;
  CandidateScratch scratch{std::vector<std::int64_t>(genomeCount),
                           std::vector<std::int32_t>(genomeCount)};

  std::int64_t window = std::min<std::int64_t>(framework.p, referenceLength);
  std::int64_t offset = 0;
  bool firstWindow = true;
  while (offset < referenceLength) {
    if (offset + window > referenceLength) {
      window = referenceLength - offset;
      if (window <= kShortWindow) {
        window += kWidening;
        offset -= kWidening;
      }
    }
    const std::int64_t windowStart = referenceStart + offset;
    const SearchText windowText(
        std::string_view(reference).substr(static_cast<std::size_t>(windowStart),
                                           static_cast<std::size_t>(window)));
    if (firstWindow) {
      for (std::size_t k = 1; k < genomeCount; ++k) {
        const std::string_view stretch =
            std::string_view(framework.sequences.at(k))
                .substr(static_cast<std::size_t>(region.starts.at(k)),
                        static_cast<std::size_t>(region.lengths.at(k)));
        forwardTexts[k] = SearchText(stretch);
        reverseTexts[k] = SearchText(reverseComplement(stretch));
      }
      firstWindow = false;
    }

    if (initial) printText("\n        Step 2a: constructing compressed suffix graph...\n");
    const std::time_t buildStart = std::time(nullptr);
    SuffixGraph graph = buildWindowGraph(windowText, framework.factor);
    if (initial) {
      printElapsed(
          "                 compressed suffix graph construction elapsed time: %.0lf seconds\n\n",
          secondsSince(buildStart));
    }

    const auto windowSize = static_cast<std::size_t>(window);
    arrays.prepare(genomeCount, windowSize);
    const std::time_t searchStart = std::time(nullptr);
    if (initial) {
      printText(
          "        Step 2b: performing initial search for exact matches in the sequences...\n");
    }
    scanGenomes(graph, forwardTexts, reverseTexts, genomeCount, arrays);
    for (std::size_t k = 1; k < genomeCount; ++k) foldGenome(k, windowSize, arrays);
    candidates.clear();
    collectCandidates(region, windowStart, windowSize, minimumMatch, arrays, candidates);
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      checkCandidate(framework, region, candidates, c, scratch, results);
    }
    if (initial) {
      printElapsed("                 MUM anchor search elapsed time: %.0lf seconds\n\n",
                   secondsSince(searchStart));
    }
    releaseGraph(graph);
    offset += window;
  }
}

}  // namespace vorlyn
