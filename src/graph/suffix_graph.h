// The compressed suffix graph over one reference window: built on-line from left to right,
// walked by the unique-match scan, released before the next window. Nodes live in one
// zero-filled pool and refer to each other by 32-bit pool index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "graph/page_memory.h"
#include "graph/search_text.h"

namespace vorlyn {

// Why the graph of a window cannot be built. The graph knows nothing of the settings that chose
// the window and the pool; the search turns this into a message that names them.
struct GraphBuildError : std::exception {
  enum class Kind {
    factorBelowOne,         // the pool would hold fewer nodes than the window has bases
    windowBeyondPositions,  // the window's offsets do not fit in a label's 31 bits
    poolAllocation,         // the node pool cannot be mapped
    arenaAllocation,        // the child arrays cannot be mapped
    poolAtLargestSize,      // the pool ran out at the largest size a node index can address
    poolExhausted,          // the pool ran out at the size the factor gave it
  };
  Kind kind;
  std::int64_t windowLength;  // bases of the window
  std::int64_t poolSize;      // nodes of the pool (0 before the pool is sized)
  float factor;               // the pool size per window base asked for

  GraphBuildError(Kind why, std::int64_t length, std::int64_t pool, float poolFactor = 0)
      : kind(why), windowLength(length), poolSize(pool), factor(poolFactor) {}
  const char* what() const noexcept override;  // one line for standard error
};

struct MatchInterval { std::int32_t lo = 0; std::int32_t hi = 0; };

using NodeId = std::uint32_t;              // a pool slot; 30 bits wide
inline constexpr NodeId kNoNode = 0x3FFFFFFFu;  // the null reference

// One node stands for the edge that enters it together with the node at its end: the label is
// that of the entering edge, the children are the edges leaving it. Pool indices are 30 bits
// wide, which frees two bits in every reference to a node; packed into 20 bytes:
//   child        one child: a child reference; two or more: the arena index of an array of
//                2 or 4 child references; none on an open-ended node: the next leaf's index
//   linkAndKind  bits 0-29 the suffix link (kNoNode until set); bits 30-31 the child kind:
//                0 none, 1 one child, 2 a pair array, 3 a quad array (3 or 4 children, an
//                unused fourth slot holding kEmptySlot)
//   labelAndEnd  bits 0-30 the text offset of the label's first byte; bit 31 the end mark
//   labelLength  -1: open-ended, the label runs to the end of the text
//   depth        longest path from the root to the start of the label (compared unsigned)
// A child reference is the child's index in bits 0-29 and the code of its first base
// (A 0, C 1, G 2, T 3) in bits 30-31, so finding a child never touches the children.
struct GraphNode {
  std::uint32_t child;
  std::uint32_t linkAndKind;
  std::uint32_t labelAndEnd;
  std::int32_t labelLength;
  std::uint32_t depth;
};

namespace detail {
inline constexpr std::uint32_t kIndexMask = 0x3FFFFFFFu;
inline constexpr std::uint32_t kEmptySlot = 0xFFFFFFFFu;
inline constexpr std::uint32_t kLabelMask = 0x7FFFFFFFu;
inline constexpr std::uint32_t kEndMark = 0x80000000u;
inline constexpr int kKindShift = 30;
enum ChildKind : std::uint32_t { kNoChild = 0, kOneChild = 1, kPair = 2, kQuad = 3 };

// The 2-bit code of a base; 4 for every other byte.
inline unsigned baseCode(unsigned char c) {
  switch (c) {
    case 'A': return 0;
    case 'C': return 1;
    case 'G': return 2;
    case 'T': return 3;
    default: return 4;
  }
}

// Child arrays of 2 or 4 slots, carved from one mapped block and recycled through free lists
// so that a node's children cost no heap allocation of their own. The block is mapped at its
// largest size up front; only the slots handed out so far are ever touched.
class ChildArena {
 public:
  std::uint32_t* slots(std::uint32_t index) { return base_ + index; }
  const std::uint32_t* slots(std::uint32_t index) const { return base_ + index; }
  // Maps room for `capacity` slots; false when the memory cannot be had.
  bool reserve(std::uint64_t capacity);
  std::uint32_t allocate(unsigned size);  // size 2 or 4
  void release(std::uint32_t index, unsigned size);
  std::size_t bytes() const;  // the slots handed out, in whole huge pages
  void clear();

 private:
  PageBlock block_;
  std::uint32_t* base_ = nullptr;  // the block's data
  std::uint64_t capacity_ = 0;
  std::uint64_t used_ = 0;
  std::uint32_t freePairs_ = kEmptySlot;  // free lists, linked through the first slot
  std::uint32_t freeQuads_ = kEmptySlot;
};
}  // namespace detail

class SuffixGraph {
 public:
  static constexpr NodeId root = 0;

  SuffixGraph() = default;
  SuffixGraph(SuffixGraph&&) noexcept = default;
  SuffixGraph& operator=(SuffixGraph&&) noexcept = default;
  SuffixGraph(const SuffixGraph&) = delete;
  SuffixGraph& operator=(const SuffixGraph&) = delete;

  // Pool statistics.
  std::int64_t nodesUsed() const { return slotsTaken_; }
  std::int64_t poolSize() const { return poolSize_; }
  static constexpr std::size_t bytesPerNode() { return sizeof(GraphNode); }
  // Bytes the graph holds: the nodes taken, the child arena and the object itself.
  std::size_t memoryBytes() const;

  const unsigned char* text() const { return text_; }
  std::int64_t textLength() const { return textLength_; }
  // The end sentinel, one slot past the pool.
  NodeId sentinel() const { return static_cast<NodeId>(poolSize_); }

  std::uint32_t labelStart(NodeId v) const { return node(v).labelAndEnd & detail::kLabelMask; }
  std::int32_t labelLength(NodeId v) const { return node(v).labelLength; }
  bool isOpenEnded(NodeId v) const { return node(v).labelLength < 0; }
  std::int64_t labelLen(NodeId v) const {
    const GraphNode& n = node(v);
    return n.labelLength >= 0 ? n.labelLength
                              : textLength_ - (n.labelAndEnd & detail::kLabelMask);
  }
  NodeId suffixLink(NodeId v) const { return node(v).linkAndKind & detail::kIndexMask; }
  std::uint32_t depth(NodeId v) const { return node(v).depth; }
  bool endMarked(NodeId v) const { return (node(v).labelAndEnd & detail::kEndMark) != 0; }
  // The successor of an open-ended node on the leaf chain.
  NodeId nextLeaf(NodeId v) const { return node(v).child; }
  unsigned childCount(NodeId v) const;
  NodeId child(NodeId v, unsigned slot) const;  // slot < childCount(v)

  NodeId findChild(NodeId v, unsigned char c) const {
    const GraphNode& n = node(v);
    const std::uint32_t kind = n.linkAndKind >> detail::kKindShift;
    const std::uint32_t code = detail::baseCode(c);
    if (kind == detail::kOneChild) {
      return (n.child >> detail::kKindShift) == code ? (n.child & detail::kIndexMask) : kNoNode;
    }
    if (kind == detail::kNoChild) return kNoNode;
    const std::uint32_t* slots = arena_.slots(n.child);
    // The highest slot is searched first; an unused fourth slot never matches.
    for (unsigned slot = kind == detail::kPair ? 2 : 4; slot-- > 0;) {
      if (slots[slot] != detail::kEmptySlot && (slots[slot] >> detail::kKindShift) == code) {
        return slots[slot] & detail::kIndexMask;
      }
    }
    return kNoNode;
  }

  const GraphNode& node(NodeId v) const { return nodes_[v]; }

  // Starts loading what a walk leaving v reads next, the suffix-link target and the child
  // array, so that their cache misses overlap with the comparison of v's label.
  void prefetchNext(NodeId v) const {
    const GraphNode& n = node(v);
    const NodeId link = n.linkAndKind & detail::kIndexMask;
    if (link != kNoNode) __builtin_prefetch(nodes_ + link);
    if ((n.linkAndKind >> detail::kKindShift) >= detail::kPair) {
      __builtin_prefetch(arena_.slots(n.child));
    }
  }

 private:
  friend class GraphBuilder;
  friend SuffixGraph buildGraph(const SearchText&, float);
  friend void releaseGraph(SuffixGraph&);

  PageBlock nodePool_;
  GraphNode* nodes_ = nullptr;  // the pool's data
  std::uint32_t slotsTaken_ = 0;  // the last slot in use is slotsTaken_ - 1
  const unsigned char* text_ = nullptr;
  std::int64_t textLength_ = 0;
  std::int64_t poolSize_ = 0;
  detail::ChildArena arena_;
};

// The graph over a text of bases A, C, G and T; the graph points into the text, which must
// outlive it. Throws GraphBuildError when the graph does not fit.
SuffixGraph buildGraph(const SearchText& text, float factor);
SuffixGraph buildGraph(SearchText&&, float) = delete;
void releaseGraph(SuffixGraph& graph);  // the destructor releases too

}  // namespace vorlyn
