#include "search/anchor_search.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>


#include "base/byte_codec.h"
#include "base/console.h"
#include "base/fatal.h"
#include "base/machine.h"
#include "base/setting_names.h"
#include "genome/genome.h"
#include "graph/page_memory.h"
#include "graph/scan.h"
#include "graph/suffix_graph.h"
#include "search/expression.h"
#include "search/window_words.h"
#include "base/strand.h"

#include <tbb/global_control.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_invoke.h>

namespace vorlyn {
namespace {

// The last window of a region is widened backwards by this much when it would be shorter
// than kShortWindow bases, so that it overlaps the window before it.
constexpr std::int64_t kShortWindow = 49;
constexpr std::int64_t kWidening = 50;

double secondsSince(std::time_t from) { return std::difftime(std::time(nullptr), from); }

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

// Where one genome's match lies at the window positions that can still start a MUM, as runs:
// from `windowPosition` up to the next run, the match at position j starts at
// queryStart + (j - windowPosition) of the text searched on `strand`. A position that can no
// longer start a MUM gets no entry of its own, so a match that goes on along one diagonal costs
// one entry however long it is: 16 bytes per run instead of nine per window position.
struct Placement {
  std::uint32_t windowPosition;
  std::uint32_t strand;  // 1 forward, 0 reverse complement
  std::int64_t queryStart;
};

// One genome's two scans of a window: its texts and the arrays a scan writes. The scan arrays
// are all (0, 0) between scans (the fold clears what a scan wrote), so they are cleared only
// when they grow.
struct GenomeScan {
  SearchText forwardText;
  SearchText reverseText;
  std::string reversed;  // the reverse complement on its way into reverseText
  PageVector<MatchInterval> forward;
  PageVector<MatchInterval> reverse;
  PageVector<std::int32_t> forwardPositions;  // query starts; stretches stay below 2^31 bases
  PageVector<std::int32_t> reversePositions;

  // The arrays of one orientation at window length at least; the two are prepared apart so
  // that the workers scanning them clear their first touch of fresh pages side by side.
  void prepare(std::size_t window, bool forwardStrand) {
    PageVector<MatchInterval>& scan = forwardStrand ? forward : reverse;
    if (scan.size() >= window) return;
    scan.assign(window, MatchInterval{});
    (forwardStrand ? forwardPositions : reversePositions).resize(window);
  }
  void prepare(std::size_t window) {
    prepare(window, true);
    prepare(window, false);
  }

  // The genome whose texts and arrays were made ready ahead of its round (while the window's
  // graph was built), or kNotReady; cleared by the round that scans them, so that a reused
  // scan never meets the texts of an earlier region.
  static constexpr std::size_t kNotReady = static_cast<std::size_t>(-1);
  std::size_t readyFor = kNotReady;
};

// Bytes the arrays of one genome's scans take per window position.
constexpr std::size_t kScanBytesPerPosition =
    2 * (sizeof(MatchInterval) + sizeof(std::int32_t));

// The workers the run allows (--threads).
std::size_t workerCount() {
  return std::max<std::size_t>(
      1, tbb::global_control::active_value(tbb::global_control::max_allowed_parallelism));
}

// A quarter of the memory this process may use (base/machine.h), read once for the run: the
// searches of Step 3 ask for every region.
std::size_t defaultScanMemory() { return static_cast<std::size_t>(defaultScanMemoryBytes()); }

// How many genomes of a window are scanned at once. A worker steps its scans in turns so that
// their loads from the graph overlap; one genome gives it two (forward and reverse complement),
// and about eight in turns overlap best (fewer leave the memory idle, more crowd the caches). So
// every worker gets four genomes, as far as the scan arrays stay within the cap
// (framework.scanMemory, or a quarter of the process's memory), and at least one genome is
// scanned whatever the cap. A last round of fewer than half that many is shared out among the
// rounds before it: its scans alone would wait on their loads with little to overlap them (the
// six genomes of one 0.5 Mbp window took a tenth less time to scan in one round than in rounds
// of four and one).
std::size_t genomesInFlight(const Framework& framework, std::size_t window, std::size_t queries) {
  const std::size_t perGenome = std::max<std::size_t>(1, kScanBytesPerPosition * window);
  const std::size_t cap = framework.scanMemory != 0 ? framework.scanMemory : defaultScanMemory();
  const std::size_t byCap = std::max<std::size_t>(1, cap / perGenome);
  const std::size_t genomes = std::max<std::size_t>(1, queries);
  const std::size_t most = std::clamp<std::size_t>(std::min(4 * workerCount(), byCap), 1, genomes);
  std::size_t rounds = genomes / most;
  if (genomes % most >= (most + 1) / 2) ++rounds;
  return std::min((genomes + rounds - 1) / rounds, byCap);
}

// Spreads every record of one scan to the positions after it (spreadInterval), in place: what
// a position's match says of the next one depends on that scan alone, so each worker spreads
// its own scans and the fold, which runs in genome order, is left only the accumulator.
void spreadScan(MatchInterval* scan, std::int32_t* queryPositions, std::size_t window) {
  MatchInterval before{};
  std::int64_t beforeQuery = 0;
  for (std::size_t j = 0; j < window; ++j) {
    MatchInterval here = scan[j];
    std::int64_t query = queryPositions[j];
    if (j > 0) spreadInterval(before, beforeQuery, here, query);
    scan[j] = here;
    queryPositions[j] = static_cast<std::int32_t>(query);
    before = here;
    beforeQuery = query;
  }
}

// Folds one genome's spread forward and reverse-complement scans into the accumulator and
// keeps, per position, the orientation whose folded end is larger (ties go to the reverse
// complement), exactly as folding both into copies of the accumulator and keeping the better
// copy would. The chosen query starts are kept as placements at the positions that can still
// start a MUM of minimumMatch bases: the accumulator's end only falls and its bound only rises
// with every further genome, so a position dead now stays dead. Leaves both scan arrays all
// (0, 0).
void foldGenome(MatchInterval* accumulator, std::size_t window, std::int32_t minimumMatch,
                GenomeScan& scan, std::vector<Placement>& placements) {
  placements.clear();
  MatchInterval* forward = scan.forward.data();
  MatchInterval* reverse = scan.reverse.data();
  const std::int32_t* forwardPositions = scan.forwardPositions.data();
  const std::int32_t* reversePositions = scan.reversePositions.data();
  for (std::size_t j = 0; j < window; ++j) {
    const MatchInterval forwardHere = forward[j];
    const MatchInterval reverseHere = reverse[j];
    forward[j] = MatchInterval{};
    reverse[j] = MatchInterval{};

    MatchInterval& folded = accumulator[j];
    const std::int32_t forwardHi = std::min(folded.hi, forwardHere.hi);
    const std::int32_t reverseHi = std::min(folded.hi, reverseHere.hi);
    std::uint32_t strand = 1;
    std::int64_t query = forwardPositions[j];
    if (forwardHi > reverseHi) {
      folded.lo = std::max(folded.lo, forwardHere.lo);
      folded.hi = forwardHi;
    } else {
      folded.lo = std::max(folded.lo, reverseHere.lo);
      folded.hi = reverseHi;
      strand = 0;
      query = reversePositions[j];
    }
    const bool live = folded.hi > folded.lo &&
                      std::int64_t{folded.hi} - static_cast<std::int64_t>(j) >= minimumMatch;
    if (!live) continue;
    const auto position = static_cast<std::uint32_t>(j);
    if (!placements.empty()) {
      const Placement& run = placements.back();
      if (run.strand == strand && run.queryStart + (position - run.windowPosition) == query) {
        continue;
      }
    }
    placements.push_back(Placement{position, strand, query});
  }
}

// The folded accumulator of a window and the placements of every genome k >= 1.
struct WindowFold {
  std::vector<MatchInterval> accumulator;
  std::vector<std::vector<Placement>> placements;  // per genome k >= 1

  void start(std::size_t window, std::size_t genomeCount) {
    accumulator.assign(window, MatchInterval{0, static_cast<std::int32_t>(window)});
    // Every genome's placements are cleared by its fold; the lists keep their memory.
    placements.resize(genomeCount);
  }
};

// Makes one orientation of genome k ready for its scan: the arrays at window length and the
// text (the genome's stretch of the region, or its reverse complement).
// Genome k's stretch of the region.
std::string_view stretchOf(const Framework& framework, const Region& region, std::size_t k) {
  return std::string_view(framework.sequences.at(k))
      .substr(static_cast<std::size_t>(region.starts.at(k)),
              static_cast<std::size_t>(region.lengths.at(k)));
}

void loadScan(const Framework& framework, const Region& region, std::size_t window,
              std::size_t k, bool forwardStrand, GenomeScan& scan) {
  scan.prepare(window, forwardStrand);
  const std::string_view stretch = stretchOf(framework, region, k);
  if (forwardStrand) {
    scan.forwardText.assign(stretch);
  } else {
    reverseComplementInto(stretch, scan.reversed);
    scan.reverseText.assign(scan.reversed);
  }
}

// Makes the first round's genomes (from genome 1) ready while another worker builds the
// window's graph: clearing their fresh pages and complementing their texts need no graph.
void loadFirstRound(const Framework& framework, const Region& region, std::size_t window,
                    std::vector<GenomeScan>& scans) {
  const std::size_t count =
      framework.genomeCount < 2
          ? 0
          : genomesInFlight(framework, window, framework.genomeCount - 1);
  if (scans.size() < count) scans.resize(count);
  for (std::size_t r = 0; r < count; ++r) {
    loadScan(framework, region, window, 1 + r, true, scans[r]);
    loadScan(framework, region, window, 1 + r, false, scans[r]);
    scans[r].readyFor = 1 + r;
  }
}

// Windows up to this many bases look up the words of a reverse complement before scanning it
// (the table takes 16 bytes a window base). The reverse complement of a whole genome nearly
// always shares words of anchor length with it (inverted repeats), so a large window would pay
// for the table and skip nothing.
constexpr std::size_t kLongestWordWindow = std::size_t{1} << 16;
// Words shorter than this are shared by chance in most windows, and the look-up would cost
// more than the scans it saves.
constexpr std::int32_t kShortestFilterWord = 8;

// The words of the window's reverse complement, or none where the window does not look them
// up. A genome's reverse complement shares a word with the window exactly when the genome's
// own stretch holds a word of the window's reverse complement, so the stretch is tested as it
// lies, before its reverse complement is made. reversed: room for the reverse complement.
const WindowWords* reverseWordsOfWindow(WindowWords& words, std::string& reversed,
                                        std::string_view window, std::int32_t minimumMatch) {
  if (window.size() > kLongestWordWindow || minimumMatch < kShortestFilterWord) return nullptr;
  reverseComplementInto(window, reversed);
  words.assign(reversed, std::min<std::size_t>(static_cast<std::size_t>(minimumMatch),
                                               WindowWords::kLongestWord));
  return &words;
}

// Streams genomes first .. first + count - 1 through the window graph in both orientations
// into scans[0 .. count - 1] and spreads each scan. Reads only the graph and the genomes, so
// the workers share the scans (and make the texts too: one genome's pair at a time, unless
// loadFirstRound made them ready). With the words of the window's reverse complement, a
// reverse complement that shares no word with the window is neither made nor scanned: its
// arrays stay all (0, 0), as if it had matched nothing.
void scanRound(const Framework& framework, const Region& region, const SuffixGraph& graph,
               std::size_t window, const WindowWords* reverseWords, std::size_t first,
               std::size_t count, std::vector<GenomeScan>& scans) {
  if (scans.size() < count) scans.resize(count);
  // Two jobs per genome: forward (even) and reverse complement (odd). Each worker prepares the
  // arrays of its own jobs and runs those that can record a match, moved to the front of its
  // share of the job list.
  const std::size_t jobCount = 2 * count;
  std::vector<CompactScanJob> jobs(jobCount);
  const std::size_t parts = std::min(workerCount(), jobCount);
  tbb::parallel_for(std::size_t{0}, parts, [&](std::size_t part) {
    const std::size_t from = part * jobCount / parts;
    const std::size_t to = (part + 1) * jobCount / parts;
    std::size_t run = from;
    for (std::size_t job = from; job < to; ++job) {
      const std::size_t k = first + job / 2;
      GenomeScan& scan = scans[job / 2];
      const bool forwardStrand = job % 2 == 0;
      if (!forwardStrand && reverseWords != nullptr && scan.readyFor != k &&
          !reverseWords->sharedWith(stretchOf(framework, region, k))) {
        scan.prepare(window, false);  // the fold reads the arrays all the same
        continue;
      }
      if (scan.readyFor != k) loadScan(framework, region, window, k, forwardStrand, scan);
      CompactScanJob& next = jobs[run++];
      next.scan = forwardStrand ? scan.forward.data() : scan.reverse.data();
      next.queryPositions =
          forwardStrand ? scan.forwardPositions.data() : scan.reversePositions.data();
      next.query = forwardStrand ? &scan.forwardText : &scan.reverseText;
    }
    scanQueries(graph, std::span<const CompactScanJob>(jobs.data() + from, run - from));
    for (std::size_t job = from; job < run; ++job) {
      spreadScan(jobs[job].scan, jobs[job].queryPositions, window);
    }
  });
  for (std::size_t r = 0; r < count; ++r) scans[r].readyFor = GenomeScan::kNotReady;
}

// Scans genomes first .. end - 1 through the window graph, a round of genomes in flight at a
// time, and hands each genome's spread scans to `take` in genome order (take leaves them all
// (0, 0), as the fold and the encoding do).
template <typename Take>
void scanGenomes(const Framework& framework, const Region& region, const SuffixGraph& graph,
                 std::size_t window, const WindowWords* reverseWords, std::size_t first,
                 std::size_t end, std::vector<GenomeScan>& scans, Take&& take) {
  const std::size_t inFlight = genomesInFlight(framework, window, end - first);
  for (std::size_t k = first; k < end; k += inFlight) {
    const std::size_t round = std::min(inFlight, end - k);
    scanRound(framework, region, graph, window, reverseWords, k, round, scans);
    for (std::size_t r = 0; r < round; ++r) take(k + r, scans[r]);
  }
}

// Streams every genome k >= 1 through the window graph and folds the scans in genome order:
// genome k's choice of orientation changes what genome k + 1's fold meets, so the folds run
// one after the other, while the scans run on the workers, a round of genomes at a time.
void scanAndFold(const Framework& framework, const Region& region, const SuffixGraph& graph,
                 std::size_t window, std::int32_t minimumMatch, const WindowWords* reverseWords,
                 const std::string& progressLabel, std::vector<GenomeScan>& scans,
                 WindowFold& fold) {
  const std::size_t genomeCount = framework.genomeCount;
  fold.start(window, genomeCount);
  if (genomeCount < 2) return;
  scanGenomes(framework, region, graph, window, reverseWords, 1, genomeCount, scans,
              [&](std::size_t k, GenomeScan& scan) {
                foldGenome(fold.accumulator.data(), window, minimumMatch, scan,
                           fold.placements[k]);
                if (!progressLabel.empty()) showProgress(progressLabel.c_str(), k, genomeCount - 1);
              });
}

// What the search of one window needs beside the graph: the scans of the genomes in flight and
// the fold. A recursive search meets tens of thousands of small regions, and making these anew
// for each (a text, its reverse complement, four arrays and a placement list per genome) cost
// more than scanning them; so the searches of Step 3 take them from a pool and give them back.
// Their arrays are all (0, 0) between scans (see GenomeScan), so a reused one holds nothing of
// the search before; one left by a failed search is dropped, never given back.
struct WindowScratch {
  std::vector<GenomeScan> scans;
  WindowFold fold;
  WindowWords reverseWords;
  std::string reversedWindow;
};

class ScratchPool {
 public:
  std::unique_ptr<WindowScratch> take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (free_.empty()) return std::make_unique<WindowScratch>();
    std::unique_ptr<WindowScratch> scratch = std::move(free_.back());
    free_.pop_back();
    return scratch;
  }
  void give(std::unique_ptr<WindowScratch> scratch) {
    const std::lock_guard<std::mutex> lock(mutex_);
    free_.push_back(std::move(scratch));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<WindowScratch>> free_;
};

// One search's scratch: from the pool for the regions of Step 3; of its own for a window of
// Step 2, whose arrays span the whole reference and are freed as soon as the window is done.
class ScratchLease {
 public:
  explicit ScratchLease(bool pooled)
      : pooled_(pooled),
        exceptions_(std::uncaught_exceptions()),
        scratch_(pooled ? pool().take() : std::make_unique<WindowScratch>()) {}
  ~ScratchLease() {
    if (pooled_ && std::uncaught_exceptions() == exceptions_) pool().give(std::move(scratch_));
  }
  ScratchLease(const ScratchLease&) = delete;
  ScratchLease& operator=(const ScratchLease&) = delete;

  WindowScratch& operator*() const { return *scratch_; }

 private:
  static ScratchPool& pool() {
    static ScratchPool regions;
    return regions;
  }
  bool pooled_;
  int exceptions_;
  std::unique_ptr<WindowScratch> scratch_;
};

// Unique matches start where the folded end rises above the one before it and above the
// uniqueness bound.
void collectCandidates(const Region& region, std::int64_t windowStart, std::size_t window,
                       std::int32_t minimumMatch, const WindowFold& fold,
                       RegionCandidates& candidates) {
  const std::size_t genomeCount = candidates.genomeCount;
  std::vector<std::size_t> runOf(genomeCount, 0);  // per genome, the run reached so far
  std::int32_t previousHi = 0;
  for (std::size_t j = 0; j < window; ++j) {
    const MatchInterval interval = fold.accumulator[j];
    const std::int64_t length = static_cast<std::int64_t>(interval.hi) - static_cast<std::int64_t>(j);
    if (interval.hi > previousHi && interval.hi > interval.lo && length >= minimumMatch) {
      candidates.positions.push_back(windowStart + static_cast<std::int64_t>(j) + 1);
      candidates.strands.push_back(1);
      for (std::size_t k = 1; k < genomeCount; ++k) {
        // j was live when genome k was folded, so a run of genome k starts at or before it.
        const std::vector<Placement>& runs = fold.placements[k];
        std::size_t& run = runOf[k];
        while (run + 1 < runs.size() && runs[run + 1].windowPosition <= j) ++run;
        if (runs.empty() || runs[run].windowPosition > j) {
          failInternal("anchor search: a candidate without a placement");
        }
        const Placement& placement = runs[run];
        const std::int64_t query = placement.queryStart +
                                   (static_cast<std::int64_t>(j) - placement.windowPosition);
        candidates.positions.push_back(region.starts.at(k) + query + 1);
        candidates.strands.push_back(static_cast<std::uint8_t>(placement.strand));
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

void checkCandidate(Framework& framework, const Region& region,
                    const RegionCandidates& candidates, std::size_t index,
                    CandidateScratch& scratch, std::vector<Mum>& results) {
  const std::size_t genomeCount = candidates.genomeCount;
  const std::int64_t* position = candidates.positions.data() + index * genomeCount;
  const std::uint8_t* strand = candidates.strands.data() + index * genomeCount;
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
    // Query starts are kept as 32-bit numbers in the scans.
    if (length > std::numeric_limits<std::int32_t>::max()) {
      fail("ERROR: genome " + std::to_string(k) + " holds a stretch of " +
           std::to_string(length) + " bases to search; the search handles at most " +
           std::to_string(std::numeric_limits<std::int32_t>::max()) + " bases per genome");
    }
  }
}

std::int32_t minimumMatchOf(const Framework& framework, const Region& region, bool initial) {
  return initial ? minimumLength(framework.anchorExpression, "anchors",
                                 static_cast<float>(region.minLength))
                 : minimumLength(framework.mumExpression, "mums",
                                 static_cast<float>(region.minLength));
}

// The windows of a region's reference stretch, in order: (offset, length) pairs.
std::vector<std::pair<std::int64_t, std::int64_t>> windowsOf(const Framework& framework,
                                                             const Region& region) {
  std::vector<std::pair<std::int64_t, std::int64_t>> windows;
  const std::int64_t referenceLength = region.lengths.at(0);
  std::int64_t window = std::min<std::int64_t>(framework.p, referenceLength);
  std::int64_t offset = 0;
  while (offset < referenceLength) {
    if (offset + window > referenceLength) {
      window = referenceLength - offset;
      if (window <= kShortWindow) {
        window += kWidening;
        offset -= kWidening;
      }
    }
    windows.emplace_back(offset, window);
    offset += window;
  }
  return windows;
}

// Builds one window's graph, scans and folds every other genome and appends the window's
// candidates. Reads the Framework only.
void searchWindow(const Framework& framework, const Region& region, std::int64_t offset,
                  std::int64_t window, std::int32_t minimumMatch, bool initial,
                  const std::string& progressLabel, RegionCandidates& candidates,
                  std::time_t& searchStart) {
  const std::int64_t windowStart = region.starts.at(0) + offset;
  const SearchText windowText(
      std::string_view(framework.sequences.at(0))
          .substr(static_cast<std::size_t>(windowStart), static_cast<std::size_t>(window)));

  if (initial) printText("\n        Step 2a: constructing compressed suffix graph...\n");
  const std::time_t buildStart = std::time(nullptr);
  const auto windowSize = static_cast<std::size_t>(window);
  const ScratchLease scratch(!initial);
  SuffixGraph graph;
  if (initial) {
    // The graph is built on one worker; another makes the first round's scans ready meanwhile.
    tbb::parallel_invoke([&] { graph = buildWindowGraph(windowText, framework.factor); },
                         [&] { loadFirstRound(framework, region, windowSize, (*scratch).scans); });
  } else {
    graph = buildWindowGraph(windowText, framework.factor);
  }
  if (initial) {
    printElapsed(
        "                 compressed suffix graph construction elapsed time: %.0lf seconds\n\n",
        secondsSince(buildStart));
  }
  searchStart = std::time(nullptr);
  if (initial) {
    printText("        Step 2b: performing initial search for exact matches in the sequences...\n");
  }
  const WindowWords* reverseWords = reverseWordsOfWindow(
      (*scratch).reverseWords, (*scratch).reversedWindow, windowText.bases(), minimumMatch);
  scanAndFold(framework, region, graph, windowSize, minimumMatch, reverseWords, progressLabel,
              (*scratch).scans, (*scratch).fold);
  collectCandidates(region, windowStart, windowSize, minimumMatch, (*scratch).fold, candidates);
}

// The scans of a window as a job hands them to the merge. Per genome and orientation, the
// spread scan in runs: a run holds the positions where the match end stays the same and the
// query start goes up by one (one run along a diagonal however long), and each position's
// bound as a small step from the one before. A match end that cannot make a MUM of
// minimumMatch bases is written as no match: the fold of such a position gives a dead
// accumulator either way, and a dead position's values decide nothing, not even whether the
// position after it starts a candidate (a live one's end is always higher).
void encodeScan(MatchInterval* scan, const std::int32_t* queryPositions, std::size_t window,
                std::int32_t minimumMatch, ByteWriter& out) {
  std::size_t j = 0;
  std::int64_t expectedQuery = 0;
  std::int64_t previousLo = 0;
  while (j < window) {
    const auto endOf = [&](std::size_t at) {
      const MatchInterval here = scan[at];
      return std::int64_t{here.hi} - static_cast<std::int64_t>(at) >= minimumMatch ? here.hi : 0;
    };
    const std::int32_t hi = endOf(j);
    const std::int64_t query = hi != 0 ? queryPositions[j] : 0;
    std::size_t end = j + 1;
    while (end < window && endOf(end) == hi &&
           (hi == 0 || queryPositions[end] == query + static_cast<std::int64_t>(end - j))) {
      ++end;
    }
    out.unsignedNumber(end - j);
    out.unsignedNumber(static_cast<std::uint32_t>(hi));
    if (hi != 0) {
      out.signedNumber(query - expectedQuery);
      expectedQuery = query + static_cast<std::int64_t>(end - j);
      for (std::size_t at = j; at < end; ++at) {
        out.signedNumber(scan[at].lo - previousLo);
        previousLo = scan[at].lo;
      }
    }
    for (std::size_t at = j; at < end; ++at) scan[at] = MatchInterval{};
    j = end;
  }
}

void decodeScan(ByteReader& in, std::size_t window, MatchInterval* scan,
                std::int32_t* queryPositions) {
  std::size_t j = 0;
  std::int64_t expectedQuery = 0;
  std::int64_t previousLo = 0;
  while (j < window) {
    const std::uint64_t length = in.unsignedNumber();
    const std::uint64_t hi = in.unsignedNumber();
    if (length == 0 || length > window - j || hi > window) {
      throw MalformedBytes("a scan run outside its window");
    }
    const std::size_t end = j + static_cast<std::size_t>(length);
    if (hi == 0) {
      for (std::size_t at = j; at < end; ++at) {
        scan[at] = MatchInterval{};
        queryPositions[at] = 0;
      }
    } else {
      const std::int64_t query = expectedQuery + in.signedNumber();
      expectedQuery = query + static_cast<std::int64_t>(length);
      if (query < 0 || expectedQuery > std::numeric_limits<std::int32_t>::max()) {
        throw MalformedBytes("a query start outside its genome");
      }
      for (std::size_t at = j; at < end; ++at) {
        previousLo += in.signedNumber();
        if (previousLo < 0 || previousLo > static_cast<std::int64_t>(window)) {
          throw MalformedBytes("a match bound outside its window");
        }
        scan[at] = MatchInterval{static_cast<std::int32_t>(previousLo),
                                 static_cast<std::int32_t>(hi)};
        queryPositions[at] = static_cast<std::int32_t>(query + static_cast<std::int64_t>(at - j));
      }
    }
    j = end;
  }
}

}  // namespace

Region wholeGenomes(const Framework& framework) {
  const std::size_t genomeCount = framework.genomeCount;
  std::vector<std::int64_t> starts(genomeCount, 0);
  std::vector<std::int64_t> ends(genomeCount);
  for (std::size_t g = 0; g < genomeCount; ++g) ends[g] = framework.genomeLength(g);
  return Region(std::move(starts), std::move(ends));
}

std::size_t initialWindowCount(const Framework& framework) {
  const Region region = wholeGenomes(framework);
  checkRegion(framework, region);
  return windowsOf(framework, region).size();
}

std::string scanWindowGenomes(const Framework& framework, const Region& region,
                              std::size_t window, std::size_t first, std::size_t end) {
  const auto windows = windowsOf(framework, region);
  if (window >= windows.size() || first < 1 || end > framework.genomeCount || first > end) {
    failInternal("scan of window " + std::to_string(window) + " for genomes " +
                 std::to_string(first) + ".." + std::to_string(end));
  }
  // Only the reference and the genomes scanned need be loaded; theirs must be the lengths
  // the region was made from.
  for (std::size_t k = 0; k < end; k = k == 0 ? first : k + 1) {
    if (region.starts.at(k) != 0 || region.lengths.at(k) != framework.genomeLength(k)) {
      failInternal("scan of genome " + std::to_string(k) + " against a region of another length");
    }
  }
  const auto [offset, length] = windows[window];
  const std::int32_t minimumMatch = minimumMatchOf(framework, region, true);
  const SearchText windowText(std::string_view(framework.sequences.at(0))
                                  .substr(static_cast<std::size_t>(offset),
                                          static_cast<std::size_t>(length)));
  const SuffixGraph graph = buildWindowGraph(windowText, framework.factor);
  const auto windowSize = static_cast<std::size_t>(length);
  ByteWriter out;
  out.unsignedNumber(end - first);
  std::vector<GenomeScan> scans;
  WindowWords wordTable;
  std::string reversedWindow;
  const WindowWords* reverseWords =
      reverseWordsOfWindow(wordTable, reversedWindow, windowText.bases(), minimumMatch);
  scanGenomes(framework, region, graph, windowSize, reverseWords, first, end, scans,
              [&](std::size_t, GenomeScan& scan) {
                encodeScan(scan.forward.data(), scan.forwardPositions.data(), windowSize,
                           minimumMatch, out);
                encodeScan(scan.reverse.data(), scan.reversePositions.data(), windowSize,
                           minimumMatch, out);
              });
  return std::move(out.bytes());
}

struct WindowMerge::State {
  Region region;
  std::int64_t windowStart = 0;
  std::size_t window = 0;
  std::int32_t minimumMatch = 0;
  std::size_t genomeCount = 0;
  std::size_t next = 1;  // the genome whose scans come next
  GenomeScan scan;
  WindowFold fold;
};

WindowMerge::WindowMerge(const Framework& framework, const Region& region, std::size_t window)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.region = region;
  const auto windows = windowsOf(framework, state.region);
  if (window >= windows.size()) failInternal("merge of window " + std::to_string(window));
  state.windowStart = windows[window].first;
  state.window = static_cast<std::size_t>(windows[window].second);
  state.minimumMatch = minimumMatchOf(framework, state.region, true);
  state.genomeCount = framework.genomeCount;
  state.fold.start(state.window, state.genomeCount);
  state.scan.prepare(state.window);
}

WindowMerge::~WindowMerge() = default;

void WindowMerge::fold(std::string_view encoded) {
  State& state = *state_;
  ByteReader in(encoded);
  const std::uint64_t genomes = in.unsignedNumber();
  if (genomes > state.genomeCount - state.next) throw MalformedBytes("more genomes than the run");
  for (std::uint64_t g = 0; g < genomes; ++g) {
    GenomeScan& scan = state.scan;
    decodeScan(in, state.window, scan.forward.data(), scan.forwardPositions.data());
    decodeScan(in, state.window, scan.reverse.data(), scan.reversePositions.data());
    foldGenome(state.fold.accumulator.data(), state.window, state.minimumMatch, scan,
               state.fold.placements[state.next]);
    ++state.next;
  }
  if (!in.done()) throw MalformedBytes("bytes after the last genome");
}

std::size_t WindowMerge::genomesFolded() const { return state_->next - 1; }

RegionCandidates WindowMerge::candidates() const {
  const State& state = *state_;
  if (state.next != state.genomeCount) failInternal("candidates of a window not fully merged");
  RegionCandidates candidates;
  candidates.genomeCount = state.genomeCount;
  collectCandidates(state.region, state.windowStart, state.window, state.minimumMatch,
                    state.fold, candidates);
  return candidates;
}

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
                 " leaves no room for the compressed suffix graph; raise " +
                 settingName("MumParams", "factor") + " to 1 or more.",
             error.what());
      }
      case GraphBuildError::Kind::windowBeyondPositions:
      case GraphBuildError::Kind::poolAtLargestSize:
        fail("ERROR: " + window +
                 " is too long for the compressed suffix graph; lower " +
                 settingName("ClusterParams", "p") + ".",
             error.what());
      case GraphBuildError::Kind::poolAllocation:
        fail("ERROR: cannot allocate the compressed suffix graph of " +
                 std::to_string(error.poolSize) + " nodes for " + window +
                 "; lower " + settingName("MumParams", "factor") + ".",
             error.what());
      case GraphBuildError::Kind::arenaAllocation:
        fail("ERROR: cannot allocate the child lists of the compressed suffix graph for " +
                 window + "; lower " + settingName("MumParams", "factor") + ".",
             error.what());
      case GraphBuildError::Kind::poolExhausted:
        fail("ERROR: the compressed suffix graph of " + window + " needs more than " +
                 std::to_string(error.poolSize) + " nodes; raise " + settingName("MumParams", "factor") + ".",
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

RegionCandidates findRegionCandidates(const Framework& framework, const Region& region) {
  RegionCandidates candidates;
  candidates.genomeCount = framework.genomeCount;
  if (framework.genomeCount == 0) return candidates;
  checkRegion(framework, region);
  if (framework.p < kWidening) failInternal("window length below " + std::to_string(kWidening));
  const std::int32_t minimumMatch = minimumMatchOf(framework, region, false);
  std::time_t searchStart = 0;
  for (const auto& [offset, window] : windowsOf(framework, region)) {
    searchWindow(framework, region, offset, window, minimumMatch, false, {}, candidates,
                 searchStart);
  }
  return candidates;
}

void acceptRegionCandidates(Framework& framework, const Region& region,
                            const RegionCandidates& candidates, std::vector<Mum>& results) {
  if (candidates.size() == 0) return;
  const std::size_t genomeCount = framework.genomeCount;
  CandidateScratch scratch{std::vector<std::int64_t>(genomeCount),
                           std::vector<std::int32_t>(genomeCount)};
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    checkCandidate(framework, region, candidates, c, scratch, results);
  }
}

WindowSource searchedWindows(const Framework& framework, const Region& region) {
  return [&framework, region](std::size_t w, RegionCandidates& candidates,
                              std::time_t& searchStart) {
    const auto windows = windowsOf(framework, region);
    const auto [offset, window] = windows.at(w);
    const std::string progressLabel = "Step 2: window " + std::to_string(w + 1) + "/" +
                                      std::to_string(windows.size()) + ", genomes scanned";
    searchWindow(framework, region, offset, window, minimumMatchOf(framework, region, true),
                 true, progressLabel, candidates, searchStart);
  };
}

void acceptWindows(Framework& framework, const Region& region, const WindowSource& source,
                   std::vector<Mum>& results) {
  if (framework.genomeCount == 0) return;
  checkRegion(framework, region);
  if (framework.p < kWidening) failInternal("window length below " + std::to_string(kWidening));
  framework.mumAnchorSize = static_cast<float>(minimumMatchOf(framework, region, true));

  // Each window's candidates are checked before the next window's are taken, so its console
  // lines come in the order of the work.
  const std::size_t windowCount = windowsOf(framework, region).size();
  for (std::size_t w = 0; w < windowCount; ++w) {
    RegionCandidates candidates;
    candidates.genomeCount = framework.genomeCount;
    std::time_t searchStart = std::time(nullptr);
    source(w, candidates, searchStart);
    if (candidates.genomeCount != framework.genomeCount) {
      failInternal("window candidates of another genome count");
    }
    acceptRegionCandidates(framework, region, candidates, results);
    printElapsed("                 MUM anchor search elapsed time: %.0lf seconds\n\n",
                 secondsSince(searchStart));
  }
}

void anchorSearch(Framework& framework, Region region, std::vector<Mum>& results, bool initial) {
  if (!initial) {
    acceptRegionCandidates(framework, region, findRegionCandidates(framework, region), results);
    return;
  }
  acceptWindows(framework, region, searchedWindows(framework, region), results);
}

}  // namespace vorlyn
