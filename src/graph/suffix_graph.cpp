/*
 * Builds a graph of a text's substrings from left to right; a node can have several parents.
 * buildGraph sets up the node pool and the child arena, run reads up to the terminator, and
 * linkLeaves then chains the open-ended nodes, which needs the finished graph. Nodes name each
 * other by pool index. An edge whose parent ends at the child's depth lies on the child's longest
 * path; the build follows such an edge as it is and clones the child behind another.
 */
#include "graph/suffix_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "base/fatal.h"

namespace vorlyn {

namespace detail {

bool ChildArena::reserve(std::uint64_t capacity) {
  clear();
  block_ = PageBlock(capacity * sizeof(std::uint32_t));
  if (block_.data() == nullptr) return false;
  base_ = static_cast<std::uint32_t*>(block_.data());
  capacity_ = capacity;
  return true;
}

std::uint32_t ChildArena::allocate(unsigned size) {
  std::uint32_t& freeList = size == 2 ? freePairs_ : freeQuads_;
  // A free array keeps the index of the next free one in its first slot. An array is handed out
  // uncleared, so the caller has to write all its slots.
  if (freeList != kEmptySlot) {
    const std::uint32_t index = freeList;
    freeList = *slots(index);
    return index;
  }
  if (used_ + size > capacity_) failInternal("suffix graph child arena exhausted");
  const auto index = static_cast<std::uint32_t>(used_);
  used_ += size;
  return index;
}

std::size_t ChildArena::bytes() const {
  return roundedToHugePages(used_ * sizeof(std::uint32_t));
}

void ChildArena::release(std::uint32_t index, unsigned size) {
  std::uint32_t& freeList = size == 2 ? freePairs_ : freeQuads_;
  *slots(index) = freeList;
  freeList = index;
}

void ChildArena::clear() {
  block_.release();
  base_ = nullptr;
  capacity_ = 0;
  used_ = 0;
  freePairs_ = kEmptySlot;
  freeQuads_ = kEmptySlot;
}

}  // namespace detail

unsigned SuffixGraph::childCount(NodeId v) const {
  const GraphNode& n = node(v);
  switch (n.linkAndKind >> detail::kKindShift) {
    case detail::kNoChild: return 0;
    case detail::kOneChild: return 1;
    case detail::kPair: return 2;
    default: return arena_.slots(n.child)[3] == detail::kEmptySlot ? 3 : 4;
  }
}

NodeId SuffixGraph::child(NodeId v, unsigned slot) const {
  const GraphNode& n = node(v);
  if ((n.linkAndKind >> detail::kKindShift) == detail::kOneChild) {
    return n.child & detail::kIndexMask;
  }
  return arena_.slots(n.child)[slot] & detail::kIndexMask;
}

std::size_t SuffixGraph::memoryBytes() const {
  return static_cast<std::size_t>(slotsTaken_) * sizeof(GraphNode) + arena_.bytes() +
         sizeof(*this);
}

// Slot indices are 30 bits wide; the last value is the null and the one below it the sentinel.
constexpr std::int64_t kMaxPool = std::int64_t{kNoNode} - 1;

// The on-line construction. Every step works on pool slots by index; a slot that is taken
// again after being given back keeps whatever its previous node left in the fields the
// making step does not set.
class GraphBuilder {
 public:
  GraphBuilder(SuffixGraph& graph) : g_(graph), text_(graph.text_), nodes_(graph.nodes_) {}

  void run();
  void linkLeaves();

 private:
  GraphNode& at(NodeId v) { return nodes_[v]; }
  bool isOpen(NodeId v) const { return nodes_[v].labelLength < 0; }
  std::int64_t labelLen(NodeId v) const { return g_.labelLen(v); }
  std::uint32_t label(NodeId v) const { return nodes_[v].labelAndEnd & detail::kLabelMask; }
  void setLabel(NodeId v, std::uint32_t offset) {
    nodes_[v].labelAndEnd = (nodes_[v].labelAndEnd & detail::kEndMark) | offset;
  }
  void setEndMark(NodeId v) { nodes_[v].labelAndEnd |= detail::kEndMark; }
  bool endMarked(NodeId v) const { return (nodes_[v].labelAndEnd & detail::kEndMark) != 0; }
  NodeId link(NodeId v) const { return nodes_[v].linkAndKind & detail::kIndexMask; }
  void setLink(NodeId v, NodeId target) {
    nodes_[v].linkAndKind = (nodes_[v].linkAndKind & ~detail::kIndexMask) | target;
  }
  std::uint32_t kind(NodeId v) const { return nodes_[v].linkAndKind >> detail::kKindShift; }
  void setKind(NodeId v, std::uint32_t kind) {
    nodes_[v].linkAndKind = (nodes_[v].linkAndKind & detail::kIndexMask) | (kind << detail::kKindShift);
  }
  unsigned count(NodeId v) const { return g_.childCount(v); }
  unsigned char firstChar(NodeId v) const { return text_[label(v)]; }
  // A reference to v as its parents hold it: the index and the code of its first base.
  std::uint32_t childRef(NodeId v) const {
    return v | (detail::baseCode(firstChar(v)) << detail::kKindShift);
  }
  // The root carries a made-up label of length 1 but spells nothing, so its end depth is 0, not 1.
  std::uint32_t endDepth(NodeId v) const {
    if (v == SuffixGraph::root) return 0;
    return nodes_[v].depth + static_cast<std::uint32_t>(nodes_[v].labelLength);
  }
  NodeId findChild(NodeId v, unsigned char c) const { return g_.findChild(v, c); }
  NodeId findExistingChild(NodeId v, unsigned char c) const {
    const NodeId w = g_.findChild(v, c);
    if (w == kNoNode) failInternal("suffix graph: a child assumed by the construction is missing");
    return w;
  }

  NodeId takeSlot();
  void addChild(NodeId u, NodeId v);
  NodeId splitNode(NodeId v, std::int32_t k);
  void replaceChild(NodeId u, NodeId x, NodeId y);
  void canonize(NodeId& s, std::uint32_t x, std::int32_t& r) const;
  NodeId separateNode(NodeId p, NodeId q);
  NodeId redirectEdges(NodeId p, NodeId q, bool walk);
  NodeId update(NodeId p, NodeId q, std::uint32_t& pos);
  // A new open-ended leaf from pos below p; returns where the build goes on.
  NodeId attachLeaf(NodeId p, std::uint32_t& pos);

  SuffixGraph& g_;
  const unsigned char* text_;
  GraphNode* nodes_;
};

NodeId GraphBuilder::takeSlot() {
  // The pool block has one slot more than poolSize_, kept for the sentinel and not given out here.
  // A full pool below kMaxPool gets its own kind, as a larger factor could still enlarge it.
  if (g_.slotsTaken_ >= g_.poolSize_) {
    throw GraphBuildError(g_.poolSize_ >= kMaxPool ? GraphBuildError::Kind::poolAtLargestSize
                                                   : GraphBuildError::Kind::poolExhausted,
                          g_.textLength_, g_.poolSize_);
  }
  return g_.slotsTaken_++;
}

void GraphBuilder::addChild(NodeId u, NodeId v) {
  if (firstChar(v) == kTerminator) {
    setEndMark(u);
    return;
  }
  GraphNode& parent = at(u);
  detail::ChildArena& arena = g_.arena_;
  switch (count(u)) {
    case 0:
      parent.child = childRef(v);
      setKind(u, detail::kOneChild);
      break;
    case 1: {
      const std::uint32_t array = arena.allocate(2);
      std::uint32_t* slots = arena.slots(array);
      slots[0] = parent.child;
      slots[1] = childRef(v);
      parent.child = array;
      setKind(u, detail::kPair);
      break;
    }
    case 2: {
      const std::uint32_t array = arena.allocate(4);
      std::uint32_t* slots = arena.slots(array);
      const std::uint32_t* old = arena.slots(parent.child);
      slots[0] = old[0];
      slots[1] = old[1];
      slots[2] = childRef(v);
      slots[3] = detail::kEmptySlot;
      // Given back only after both references are copied, as release overwrites the first slot
      // with the free-list link.
      arena.release(parent.child, 2);
      parent.child = array;
      setKind(u, detail::kQuad);
      break;
    }
    case 3:
      arena.slots(parent.child)[3] = childRef(v);
      break;
    default:
      failInternal("suffix graph: a fifth child");
  }
  // Depth keeps the longest way to a child with several parents: in AAC the leaf C hangs below A
  // (end depth 1) and the root (0), and stays at 1.
  at(v).depth = std::max(at(v).depth, endDepth(u));
}

// Cuts v's label after k bases. v keeps its index and label start, so references to it stay valid;
// the new node w takes the rest and, if v is closed, its children. A label at 10 of length 6 cut
// at k = 2 leaves v at 10 with length 2 and puts w at 12 with length 4. The caller has to see to
// w's suffix link.
NodeId GraphBuilder::splitNode(NodeId v, std::int32_t k) {
  if (k <= 0 || k >= labelLen(v)) failInternal("suffix graph: split outside a label");
  const NodeId w = takeSlot();
  setLink(w, kNoNode);
  setLabel(w, label(v) + static_cast<std::uint32_t>(k));
  const bool open = isOpen(v);
  if (open) {
    at(w).labelLength = -1;
  } else {
    at(w).labelLength = at(v).labelLength - k;
    at(w).child = at(v).child;
    setKind(w, kind(v));
    // Without this, addChild would put w beside the children it has just taken over.
    setKind(v, detail::kNoChild);
  }
  at(v).labelLength = k;
  if (!open) at(w).depth = endDepth(v);
  addChild(v, w);
  return w;
}

// Swaps the child x of u for y, which must begin with the same base and takes over x's depth. A
// lone child is replaced without a look at x; in an array, an x that is not there changes nothing.
void GraphBuilder::replaceChild(NodeId u, NodeId x, NodeId y) {
  const unsigned children = count(u);
  if (children == 1) {
    at(u).child = childRef(y);
  } else {
    std::uint32_t* slots = g_.arena_.slots(at(u).child);
    unsigned slot = children;
    while (slot > 0 && (slots[slot - 1] & detail::kIndexMask) != x) --slot;
    if (slot == 0) return;
    slots[slot - 1] = childRef(y);
  }
  at(y).depth = at(x).depth;
}

// Finds the node holding the point r bases down from the start of s's label, along the bases at x.
// With r = 5 and a label of 2 bases, one step leaves r = 3 in the child that starts with text_[x +
// 2]. A point at the end of a label stays in that node, with r equal to its length; an open node
// stops the walk.
void GraphBuilder::canonize(NodeId& s, std::uint32_t x, std::int32_t& r) const {
  if (s == kNoNode) failInternal("suffix graph: a suffix link followed before it was set");
  while (nodes_[s].labelLength >= 0 && nodes_[s].labelLength < r) {
    x += static_cast<std::uint32_t>(nodes_[s].labelLength);
    r -= nodes_[s].labelLength;
    s = findExistingChild(s, text_[x]);
  }
}

// Gives the shorter paths into q a node of their own, with q's label and children, and makes it
// q's suffix link. Starting at p, it follows suffix links and moves edges from q to the clone
// until one leads elsewhere or the root is done.
NodeId GraphBuilder::separateNode(NodeId p, NodeId q) {
  const std::uint32_t e = endDepth(p);
  const NodeId clone = takeSlot();
  if (!isOpen(q)) {
    for (const unsigned char base : {'G', 'C', 'T', 'A'}) {
      const NodeId w = findChild(q, base);
      if (w != kNoNode) addChild(clone, w);
    }
  }
  setLabel(clone, label(q));
  at(clone).labelLength = at(q).labelLength;
  setLink(clone, link(q));
  setLink(q, clone);

  const unsigned char c = firstChar(q);
  std::int32_t r = at(p).labelLength;
  NodeId cur = p;
  while (true) {
    const NodeId w = findExistingChild(cur, c);
    if (w == q) replaceChild(cur, q, clone);
    NodeId next = link(cur);
    canonize(next, label(cur), r);
    if (w != q || next == cur) break;
    cur = next;
  }
  // replaceChild gave the clone q's depth, so its own is set only after the walk.
  at(clone).depth = e;
  return clone;
}

// Completes a split of p whose lower part is q. With walk set, it first cuts the labels in which
// the same point lies for shorter suffixes; then it finds q's suffix link or merges q into an
// equal leaf. Returns the node to build on from.
NodeId GraphBuilder::redirectEdges(NodeId p, NodeId q, bool walk) {
  std::int32_t r = at(p).labelLength;
  const unsigned char c = firstChar(q);
  NodeId s = p;
  NodeId result = p;
  if (walk) {
    s = link(p);
    canonize(s, label(p), r);
    while (r != at(s).labelLength) {
      if (isOpen(s)) {
        // The point lies on a leaf: the leaf's upper part becomes the node the build goes on
        // from.
        at(p).labelLength -= r;
        // In ACACAG the first split leaves ACA above CAG, and the point falls two bases into the
        // leaf CACAG. p shrinks to A, this leaf becomes CA, and A, CA and CAG follow each other
        // with one shared tail.
        at(s).labelLength = r;
        replaceChild(p, q, s);
        at(s).depth = endDepth(p);
        p = s;
        result = s;
        addChild(s, q);
      } else {
        const NodeId n = splitNode(s, r);
        setLink(q, n);
        q = n;
        // The walk can land in the node just split: in AAAC, AA is cut again into A and A, and the
        // build must go on from the lower one.
        if (result == s) result = n;
      }
      const NodeId from = s;
      s = link(from);
      canonize(s, label(from), r);
    }
  }
  NodeId w = findChild(s, c);
  while (true) {
    if (link(q) != kNoNode) return result;
    if (p != s && w == kNoNode) failInternal("suffix graph: no edge to redirect");
    if (p == s || !isOpen(w)) {
      setLink(q, (w == q || w == kNoNode) ? SuffixGraph::root : w);
      return result;
    }
    if (at(w).depth == endDepth(s)) {
      // q turns out to be the same node as the leaf w: merge it away and give its slot back.
      replaceChild(p, q, w);
      // Lowering slotsTaken_ can give back only the slot taken last.
      if (q + 1 != g_.slotsTaken_) failInternal("suffix graph: merged node is not the newest");
      --g_.slotsTaken_;
      q = w;
    } else {
      replaceChild(s, w, q);
      const NodeId from = s;
      s = link(from);
      canonize(s, label(from), r);
      w = findChild(s, c);
    }
  }
}

// Adds the leaf q below the shorter suffixes of p that lack its first base, then links q and
// returns the node to go on from. In AAC the leaf C made below A is added below the root too.
NodeId GraphBuilder::update(NodeId p, NodeId q, std::uint32_t& pos) {
  const unsigned char c = firstChar(q);
  NodeId s = link(p);
  std::int32_t r = at(p).labelLength;
  canonize(s, label(p), r);
  NodeId w = findChild(s, c);
  NodeId prev = p;
  // Stops at the first node that already goes on with c. The terminator is not stored as a child,
  // so the end mark stands in for it.
  while (!(r == at(s).labelLength && (w != kNoNode || endMarked(s)))) {
    if (r != at(s).labelLength) {
      const NodeId n = splitNode(s, r);
      redirectEdges(s, n, false);
    }
    addChild(s, q);
    prev = s;
    const NodeId from = s;
    s = link(from);
    canonize(s, label(from), r);
    w = findChild(s, c);
  }
  // The leaf now hangs from the root as well, so its first base had not occurred before: that base
  // is used up and the build restarts at the root.
  if (prev == SuffixGraph::root) {
    if (text_[pos] != kTerminator) {
      setLink(q, SuffixGraph::root);
      ++pos;
    }
    return s;
  }
  if (text_[pos] == kTerminator) return s;
  if (w == kNoNode) failInternal("suffix graph: end-marked node without the next character");
  // pos stays on the leaf's first base, because run compares w's label with the text from there.
  if (at(w).depth != endDepth(s)) w = separateNode(s, w);
  setLink(q, w);
  return w;
}

NodeId GraphBuilder::attachLeaf(NodeId p, std::uint32_t& pos) {
  const NodeId q = takeSlot();
  setLabel(q, pos);
  at(q).labelLength = -1;
  setLink(q, kNoNode);
  addChild(p, q);
  return update(p, q, pos);
}

// At the top of each round, p's label is still to be compared with the text from pos on; the root
// has nothing to compare. A full match moves on to a child or a new leaf, a partial one splits the
// label.
void GraphBuilder::run() {
  NodeId p = SuffixGraph::root;
  std::uint32_t pos = 0;
  bool separated = false;
  NodeId orig = kNoNode;
  while (text_[pos] != kTerminator) {
    std::int64_t len = 1;
    std::int64_t matched = 1;
    std::int64_t advance = 0;
    if (p != SuffixGraph::root) {
      len = at(p).labelLength;
      const std::int64_t limit = labelLen(p);
      const unsigned char* label = text_ + this->label(p);
      const unsigned char* here = text_ + pos;
      matched = 0;
      if (limit >= 1 && label[0] == here[0]) {
        while (matched < limit && label[matched] == here[matched]) ++matched;
      }
      advance = matched;
    }
    // An open node has length -1, which matched cannot equal, so a leaf goes on to the split
    // below.
    if (matched == len) {
      pos += static_cast<std::uint32_t>(advance);
      const NodeId w = findChild(p, text_[pos]);
      if (w == kNoNode) {
        p = attachLeaf(p, pos);
        separated = false;
      } else if (at(w).depth == endDepth(p)) {
        p = w;
        separated = false;
      } else {
        orig = w;
        p = separateNode(p, w);
        separated = true;
      }
      continue;
    }
    const auto k = static_cast<std::int32_t>(matched);
    NodeId n;
    if (separated && orig != kNoNode && !isOpen(orig)) {
      // p is the clone of orig: both end where the text leaves the label, and below that
      // point the clone shares orig's lower part.
      n = splitNode(orig, k);
      at(p).labelLength = k;
      // The clone has an array of its own, which is not needed once n holds the children.
      if (kind(p) == detail::kPair) g_.arena_.release(at(p).child, 2);
      if (kind(p) == detail::kQuad) g_.arena_.release(at(p).child, 4);
      setKind(p, detail::kNoChild);
      addChild(p, n);
    } else {
      n = splitNode(p, k);
    }
    p = redirectEdges(p, n, true);
    if (p != SuffixGraph::root) pos += static_cast<std::uint32_t>(k);
    p = attachLeaf(p, pos);
    separated = false;
  }
}

void GraphBuilder::linkLeaves() {
  // A walk over the suffixes of the text meets every open-ended node once, in increasing label
  // order, and no two of them share a label start. So the chain is their order by label,
  // found here in one pass over the pool and one over the positions, not by that walk, whose
  // every step is a cache miss (the tests hold the two to the same chain).
  const auto n = static_cast<std::size_t>(g_.textLength_);
  std::vector<NodeId> leafAt(n, kNoNode);
  for (NodeId v = 1; v < g_.slotsTaken_; ++v) {
    if (!isOpen(v)) continue;
    const std::uint32_t start = label(v);
    // The leaf made at the terminator was never linked as a child: it is no part of the graph.
    if (start >= n) continue;
    if (leafAt[start] != kNoNode) failInternal("suffix graph: two leaves share a label start");
    leafAt[start] = v;
  }
  NodeId previous = kNoNode;
  for (const NodeId v : leafAt) {
    if (v == kNoNode) continue;
    // Open nodes have no children, so their child field is free for the chain. In AAC the leaves
    // start at 1 and 2, and the sentinel follows at 3.
    if (previous != kNoNode) at(previous).child = v;
    previous = v;
  }
  const NodeId sentinel = g_.sentinel();
  // This label start ends the scan's leaf chain: with n = 100 and the last leaf at 90, the step is
  // 100 + 1 - 90 = 11, more than the leaf's 10 bases.
  at(sentinel).labelAndEnd = static_cast<std::uint32_t>(g_.textLength_);
  at(sentinel).labelLength = -1;
  at(sentinel).linkAndKind = SuffixGraph::root;
  at(sentinel).child = SuffixGraph::root;
  if (previous == kNoNode) failInternal("suffix graph without a leaf");
  at(previous).child = sentinel;
}

SuffixGraph buildGraph(const SearchText& searchText, float factor) {
  const char* text = searchText.data();
  const std::int64_t n = searchText.length();
  // Written as a negation so that a NaN factor is refused too.
  if (!(factor >= 1.0f)) throw GraphBuildError(GraphBuildError::Kind::factorBelowOne, n, 0, factor);
  if (n < 1) failInternal("suffix graph over an empty window");
  if (n >= std::int64_t{detail::kLabelMask} - 16) {
    throw GraphBuildError(GraphBuildError::Kind::windowBeyondPositions, n, 0);
  }
  // Only the whole part of the factor counts: 2.9 over 1000 bases gives 2000 nodes. The limit is
  // tested before the cast, which is undefined for a double out of range.
  const double wholeFactor = std::floor(static_cast<double>(factor));
  const double wanted = wholeFactor * static_cast<double>(n);
  const std::int64_t poolSize =
      wanted >= static_cast<double>(kMaxPool) ? kMaxPool : static_cast<std::int64_t>(wanted);

  SuffixGraph graph;
  PageBlock pool((static_cast<std::size_t>(poolSize) + 1) * sizeof(GraphNode));
  if (pool.data() == nullptr) {
    throw GraphBuildError(GraphBuildError::Kind::poolAllocation, n, poolSize);
  }
  graph.nodes_ = static_cast<GraphNode*>(pool.data());
  // Moving the block keeps its address, so nodes_ stays valid. Its zero fill gives fresh slots
  // depth 0 and no end mark.
  graph.nodePool_ = std::move(pool);
  // A node holds at most one array, and new arrays are carved only while none of their size is
  // free, so neither the pairs nor the quads ever outnumber the nodes. Arena indices are 32 bits.
  const std::uint64_t arenaSlots =
      std::min<std::uint64_t>(6 * (static_cast<std::uint64_t>(poolSize) + 1),
                              std::numeric_limits<std::uint32_t>::max() - 4);
  if (!graph.arena_.reserve(arenaSlots)) {
    throw GraphBuildError(GraphBuildError::Kind::arenaAllocation, n, poolSize);
  }
  graph.poolSize_ = poolSize;
  graph.text_ = reinterpret_cast<const unsigned char*>(text);
  graph.textLength_ = n;
  graph.slotsTaken_ = 1;
  GraphNode& root = graph.nodes_[SuffixGraph::root];
  // A walk entering at the root passes this made-up label first and so drops one base: for a node
  // ACG linked to the root, r goes from 3 to 2 and the walk continues at C. The root's link to
  // itself ends the suffix walks.
  root.labelLength = 1;
  root.linkAndKind = SuffixGraph::root;
  root.labelAndEnd = 0;
  root.depth = 0;

  GraphBuilder builder(graph);
  builder.run();
  builder.linkLeaves();
  return graph;
}

// Frees both blocks while the object lives on; its destructor then finds nothing left to free.
void releaseGraph(SuffixGraph& graph) {
  graph.arena_.clear();
  graph.nodePool_.release();
  graph.nodes_ = nullptr;
  graph.slotsTaken_ = 0;
  graph.poolSize_ = 0;
  graph.text_ = nullptr;
  graph.textLength_ = 0;
}

const char* GraphBuildError::what() const noexcept {
  switch (kind) {
    case Kind::factorBelowOne: return "suffix graph memory factor below 1";
    case Kind::windowBeyondPositions: return "suffix graph window beyond 31-bit positions";
    case Kind::poolAllocation: return "suffix graph node pool allocation failed";
    case Kind::arenaAllocation: return "suffix graph child arena allocation failed";
    case Kind::poolAtLargestSize: return "suffix graph node pool at its largest size";
    case Kind::poolExhausted: return "suffix graph node pool exhausted";
  }
  return "suffix graph build failed";
}

}  // namespace vorlyn
