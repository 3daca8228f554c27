#include "graph/scan.h"

#include <algorithm>
#include <vector>

#include "base/fatal.h"

namespace vorlyn {

namespace {

// Windows of this many bases or more have graphs (about 32 bytes a base) beyond the processor's
// own caches. Staged steps took a little less time on windows of 0.5 and 2.8 Mbp (0.98 and 0.99
// of it, medians of paired runs of Step 2), and staged on every graph a ninth more on a run
// whose small regions of a recursive search take most of its time.
constexpr std::int64_t kStagedGraph = std::int64_t{1} << 16;

// One scan in progress: the query position, the node reached and what is known to match.
// Kept as an object so that several scans can advance in turns: each step waits on a chain of
// dependent loads from the graph, and the processor overlaps the chains of the scans.
template <class Position>
class ScanCursor {
 public:
  ScanCursor(const SuffixGraph& graph, const char* query, Position* queryPositions,
             MatchInterval* scan, bool staged)
      : graph_(graph),
        text_(graph.text()),
        n_(graph.textLength()),
        queryStart_(reinterpret_cast<const unsigned char*>(query)),
        p_(queryStart_),
        queryPositions_(queryPositions),
        scan_(scan),
        staged_(staged) {
    for (; *p_ != kTerminator; ++p_) {
      v_ = graph.findChild(SuffixGraph::root, *p_);
      if (v_ != kNoNode) break;
    }
    done_ = *p_ == kTerminator;
  }

  bool done() const { return done_; }
  void step();
  // Writes the record the last step left pending; called once the scan is done.
  void finish() { applyPending(); }

 private:
  // A record is written one step late: its entry of the scan array, a load from anywhere in
  // the window, is fetched meanwhile, while the other scans take their turns.
  struct Pending {
    std::int64_t start = -1;  // -1: nothing pending
    std::int32_t labelStart = 0;
    std::int32_t end = 0;
    Position queryStart = 0;
  };
  void record(std::int64_t labelStart);
  void applyPending();

  const SuffixGraph& graph_;
  const unsigned char* const text_;
  const std::int64_t n_;
  const unsigned char* const queryStart_;
  const unsigned char* p_;
  Position* const queryPositions_;
  MatchInterval* const scan_;
  NodeId v_ = kNoNode;
  std::int64_t depth_ = 0;  // string depth at the start of v's label on the current path
  std::int64_t m_ = 0;      // characters of v's label known to match the query at p
  bool done_ = false;
  bool chaining_ = false;  // walking the leaf chain; the first leaf's match is recorded
  // A node just reached gets a turn of its own that only starts loading what its step reads
  // next (its child array, its suffix link's node, its label's text), which then come in while
  // the other scans step. On a small graph those loads hit the caches, and the extra turn
  // would only cost time.
  const bool staged_;
  bool arriving_ = false;  // v was just reached, and its step has not been prepared
  Pending pending_;
};

template <class Position>
inline void ScanCursor<Position>::record(std::int64_t labelStart) {
  const std::int64_t end = labelStart + m_;
  const std::int64_t start = labelStart - depth_;
  if (start < 0 || start >= n_) failInternal("scan: match start outside the window");
  applyPending();
  pending_.start = start;
  pending_.labelStart = static_cast<std::int32_t>(labelStart);
  pending_.end = static_cast<std::int32_t>(end);
  pending_.queryStart = static_cast<Position>((p_ - queryStart_) + m_ - (end - start));
  __builtin_prefetch(scan_ + start, 1);
  __builtin_prefetch(queryPositions_ + start, 1);
}

template <class Position>
inline void ScanCursor<Position>::applyPending() {
  if (pending_.start < 0) return;
  const std::int32_t end = pending_.end;
  MatchInterval& entry = scan_[pending_.start];
  if (entry.hi == 0) {
    entry.lo = pending_.labelStart;
    entry.hi = end;
    queryPositions_[pending_.start] = pending_.queryStart;
  } else if (entry.lo < end) {
    if (entry.hi < end) {
      entry.lo = entry.hi;
      entry.hi = end;
      queryPositions_[pending_.start] = pending_.queryStart;
    } else {
      entry.lo = end;
    }
  }
  pending_.start = -1;
}

template <class Position>
inline void ScanCursor<Position>::step() {
  constexpr NodeId root = SuffixGraph::root;
  if (arriving_) {
    arriving_ = false;
    graph_.prefetchNext(v_);
    __builtin_prefetch(text_ + graph_.labelStart(v_));
    // A leaf's step reads the next leaf of the chain.
    if (graph_.isOpenEnded(v_)) __builtin_prefetch(&graph_.node(graph_.nextLeaf(v_)));
    return;
  }
  const GraphNode& current = graph_.node(v_);
  const std::int64_t len = current.labelLength;
  const bool open = len < 0;
  if (m_ == 0) {
    graph_.prefetchNext(v_);
    if (v_ == root) {
      m_ = 1;
    } else {
      const std::int64_t limit = graph_.labelLen(v_);
      const unsigned char* label = text_ + graph_.labelStart(v_);
      if (limit > 0 && label[0] == *p_) {
        while (m_ < limit && label[m_] == p_[m_]) ++m_;
      }
    }
  }
  NodeId next;
  NodeId below = kNoNode;
  if (!open && len <= m_) below = graph_.findChild(v_, p_[len]);
  if (!open && (len < m_ || (len == m_ && below != kNoNode))) {
    if (below == kNoNode) failInternal("scan: a matched character has no edge");
    m_ -= len;
    depth_ += len;
    p_ += len;
    next = below;
  } else {
    if (open) {
      const std::int64_t labelStart = graph_.labelStart(v_);
      if (!chaining_) record(labelStart);
      // The leaves of the following suffixes lie further along the chain; positions jumped
      // over here are filled in by the fold. One leaf per turn: the next one is fetched while
      // the other scans step.
      const NodeId successor = graph_.nextLeaf(v_);
      const std::int64_t step = std::int64_t{graph_.labelStart(successor)} + 1 - labelStart;
      if (step <= m_) {
        v_ = successor;
        p_ += step - 1;
        m_ -= step - 1;
        chaining_ = true;
        __builtin_prefetch(&graph_.node(graph_.nextLeaf(v_)));
        // Where the chain stops, the walk goes on along this leaf's suffix link.
        if (staged_) __builtin_prefetch(&graph_.node(graph_.suffixLink(v_)));
        return;
      }
      chaining_ = false;
    }
    const NodeId link = graph_.suffixLink(v_);
    if (link == root) {
      depth_ = -1;
    } else {
      if (link == kNoNode) failInternal("scan: node without suffix link");
      depth_ = graph_.depth(link);
    }
    next = link;
  }
  // The next step starts by reading that node: with scans in turns, it comes in while the
  // other scans take their steps.
  __builtin_prefetch(&graph_.node(next));
  if (next == v_) ++p_;
  arriving_ = staged_ && next != v_;
  v_ = next;
  done_ = *p_ == kTerminator;
}

// One scan to its end on its own, its steps inlined into one loop.
template <class Position>
[[gnu::flatten]] void scanAlone(ScanCursor<Position>& cursor) {
  while (!cursor.done()) cursor.step();
  cursor.finish();
}

template <class Position>
void scanAll(const SuffixGraph& graph, std::span<const BasicScanJob<Position>> jobs,
                 ScanSteps steps) {
  using Cursor = ScanCursor<Position>;
  // On a graph within the processor's caches a step's loads hardly wait, and turns would only
  // add their bookkeeping: there the scans run one after the other. The regions of a recursive
  // search on the bench's sets 2.5 % diverged took less time so (with scanAlone, the framework
  // of collinear 0.025 of seed 1: 1.64 s instead of 1.93 s); the turns still pay on its
  // whole-genome window.
  if (steps == ScanSteps::bySize && graph.textLength() < kStagedGraph) {
    for (const BasicScanJob<Position>& job : jobs) {
      Cursor cursor(graph, job.query->data(), job.queryPositions, job.scan, false);
      scanAlone(cursor);
    }
    return;
  }
  const bool staged = steps != ScanSteps::plain;
  std::vector<Cursor> cursors;
  cursors.reserve(jobs.size());
  for (const BasicScanJob<Position>& job : jobs) {
    cursors.emplace_back(graph, job.query->data(), job.queryPositions, job.scan, staged);
  }
  // The scans still running, in turns; a finished one leaves the round so that the others
  // keep overlapping their loads.
  std::vector<Cursor*> running;
  running.reserve(cursors.size());
  for (Cursor& cursor : cursors) {
    if (!cursor.done()) running.push_back(&cursor);
  }
  while (!running.empty()) {
    bool anyDone = false;
    for (Cursor* cursor : running) {
      cursor->step();
      anyDone |= cursor->done();
    }
    if (anyDone) std::erase_if(running, [](const Cursor* cursor) { return cursor->done(); });
  }
  for (Cursor& cursor : cursors) cursor.finish();
}

}  // namespace

void scanQuery(const SuffixGraph& graph, const SearchText& query, std::int64_t* queryPositions,
               MatchInterval* scan) {
  // Alone, a scan has no turns to overlap its loads with.
  ScanCursor<std::int64_t> cursor(graph, query.data(), queryPositions, scan, false);
  scanAlone(cursor);
}

void scanQueries(const SuffixGraph& graph, std::span<const ScanJob> jobs, ScanSteps steps) {
  scanAll(graph, jobs, steps);
}

void scanQueries(const SuffixGraph& graph, std::span<const CompactScanJob> jobs,
                 ScanSteps steps) {
  scanAll(graph, jobs, steps);
}

void foldIntervals(MatchInterval* accumulator, MatchInterval* scan, std::int64_t n,
                   std::int64_t* queryPositions) {
  if (n < 1) return;
  accumulator[0].lo = std::max(accumulator[0].lo, scan[0].lo);
  accumulator[0].hi = std::min(accumulator[0].hi, scan[0].hi);
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    MatchInterval& after = scan[i + 1];
    spreadInterval(scan[i], queryPositions[i], after, queryPositions[i + 1]);
    accumulator[i + 1].lo = std::max(accumulator[i + 1].lo, after.lo);
    accumulator[i + 1].hi = std::min(accumulator[i + 1].hi, after.hi);
    scan[i] = MatchInterval{};
  }
  scan[n - 1] = MatchInterval{};
}

}  // namespace vorlyn
