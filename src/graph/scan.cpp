#include "graph/scan.h"

#include <algorithm>

#include "driver/fatal.h"

namespace vorlyn {

void scanQuery(const SuffixGraph& graph, const char* query, std::int64_t* queryPositions,
               MatchInterval* scan) {
  const auto* const queryStart = reinterpret_cast<const unsigned char*>(query);
  const unsigned char* const text = graph.text();
  const std::int64_t n = graph.textLength();
  constexpr NodeId root = SuffixGraph::root;

  const unsigned char* p = queryStart;
  NodeId v = kNoNode;
  for (; *p != kTerminator; ++p) {
    v = graph.findChild(root, *p);
    if (v != kNoNode) break;
  }
  if (*p == kTerminator) return;

  std::int64_t len = graph.node(v).labelLength;
  std::int64_t depth = 0;  // string depth at the start of v's label on the current path
  std::int64_t m = 0;      // characters of v's label known to match the query at p
  while (true) {
    const GraphNode& current = graph.node(v);
    const bool open = current.labelLength < 0;
    if (m == 0) {
      if (v == root) {
        m = 1;
      } else {
        const std::int64_t limit = graph.labelLen(v);
        const unsigned char* label = text + current.label;
        if (limit > 0 && label[0] == *p) {
          while (m < limit && label[m] == p[m]) ++m;
        }
      }
    }
    NodeId next;
    NodeId below = kNoNode;
    if (!open && len <= m) below = graph.findChild(v, p[len]);
    if (!open && (len < m || (len == m && below != kNoNode))) {
      if (below == kNoNode) failInternal("scan: a matched character has no edge");
      m -= len;
      depth += len;
      p += len;
      next = below;
    } else {
      if (open) {
        const std::int64_t labelStart = current.label;
        const std::int64_t end = labelStart + m;
        const std::int64_t start = labelStart - depth;
        if (start < 0 || start >= n) failInternal("scan: match start outside the window");
        const std::int64_t matchQueryStart = (p - queryStart) + m - (end - start);
        MatchInterval& entry = scan[start];
        if (entry.hi == 0) {
          entry.lo = static_cast<std::int32_t>(labelStart);
          entry.hi = static_cast<std::int32_t>(end);
          queryPositions[start] = matchQueryStart;
        } else if (entry.lo < end) {
          if (entry.hi < end) {
            entry.lo = entry.hi;
            entry.hi = static_cast<std::int32_t>(end);
            queryPositions[start] = matchQueryStart;
          } else {
            entry.lo = static_cast<std::int32_t>(end);
          }
        }
        // The leaves of the following suffixes lie further along the chain; positions jumped
        // over here are filled in by the fold.
        NodeId successor = graph.nextLeaf(v);
        std::int64_t step = std::int64_t{graph.node(successor).label} + 1 - graph.node(v).label;
        while (step <= m) {
          v = successor;
          p += step - 1;
          m -= step - 1;
          successor = graph.nextLeaf(v);
          step = std::int64_t{graph.node(successor).label} + 1 - graph.node(v).label;
        }
      }
      const NodeId link = graph.node(v).suffixLink;
      if (link == root) {
        depth = -1;
      } else {
        if (link == kNoNode) failInternal("scan: node without suffix link");
        depth = graph.node(link).depth;
      }
      next = link;
    }
    len = graph.node(next).labelLength;
    if (next == v) ++p;
    v = next;
    if (*p == kTerminator) break;
  }
}

void foldIntervals(MatchInterval* accumulator, MatchInterval* scan, std::int64_t n,
                   std::int64_t* queryPositions) {
  if (n < 1) return;
  accumulator[0].lo = std::max(accumulator[0].lo, scan[0].lo);
  accumulator[0].hi = std::min(accumulator[0].hi, scan[0].hi);
  for (std::int64_t i = 0; i + 1 < n; ++i) {
    MatchInterval& here = scan[i];
    MatchInterval& after = scan[i + 1];
    std::int32_t cur = after.lo;
    if (here.lo > cur) {
      after.lo = here.lo;
      cur = here.lo;
      if (cur > after.hi) {
        after.hi = cur;
        queryPositions[i + 1] = queryPositions[i] + 1;
      }
    }
    if (here.hi > cur) {
      if (here.hi < after.hi) {
        after.lo = here.hi;
        cur = here.hi;
      } else {
        const std::int32_t oldHi = after.hi;
        after.lo = oldHi;
        after.hi = here.hi;
        cur = oldHi;
        queryPositions[i + 1] = queryPositions[i] + 1;
      }
    }
    accumulator[i + 1].lo = std::max(accumulator[i + 1].lo, cur);
    accumulator[i + 1].hi = std::min(accumulator[i + 1].hi, after.hi);
    here = MatchInterval{};
  }
  scan[n - 1] = MatchInterval{};
}

}  // namespace vorlyn
