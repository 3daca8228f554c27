// The compressed suffix graph over one reference window: built on-line from left to right,
// walked by the unique-match scan, released before the next window. Nodes live in one
// zero-filled pool and refer to each other by 32-bit pool index.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorlyn {

struct MatchInterval { std::int32_t lo = 0; std::int32_t hi = 0; };

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;  // the null reference
inline constexpr unsigned char kTerminator = 0x04;

// One node stands for the edge that enters it together with the node at its end: the label is
// that of the entering edge, the children are the edges leaving it. 24 bytes:
//   child       one child: its index; two or more: index of a child array in the arena;
//               none on an open-ended node: the next leaf of the leaf chain
//   suffixLink  kNoNode until set
//   label       text offset of the label's first byte
//   labelLength -1: open-ended, the label runs to the end of the text
//   depth       longest path from the root to the start of the label (compared unsigned)
//   flags       bits 0-2 the number of children, bit 3 the end mark
struct GraphNode {
  std::uint32_t child;
  std::uint32_t suffixLink;
  std::uint32_t label;
  std::int32_t labelLength;
  std::uint32_t depth;
  std::uint8_t flags;
};

namespace detail {
struct FreeDeleter {
  void operator()(void* memory) const noexcept { std::free(memory); }
};

// Child arrays of 2 or 4 slots, carved from large chunks and recycled through free lists so
// that a node's children cost no heap allocation of their own.
class ChildArena {
 public:
  static constexpr unsigned kChunkShift = 16;
  static constexpr std::uint32_t kChunkSlots = 1u << kChunkShift;

  std::uint32_t* slots(std::uint32_t index) {
    return chunks_[index >> kChunkShift].get() + (index & (kChunkSlots - 1));
  }
  const std::uint32_t* slots(std::uint32_t index) const {
    return chunks_[index >> kChunkShift].get() + (index & (kChunkSlots - 1));
  }
  std::uint32_t allocate(unsigned size);  // size 2 or 4
  void release(std::uint32_t index, unsigned size);
  std::size_t bytes() const { return chunks_.size() * kChunkSlots * sizeof(std::uint32_t); }
  void clear();

 private:
  std::vector<std::unique_ptr<std::uint32_t[]>> chunks_;
  std::uint64_t used_ = 0;
  std::uint32_t freePairs_ = kNoNode;  // free lists, linked through the first slot
  std::uint32_t freeQuads_ = kNoNode;
};
}  // namespace detail

class SuffixGraph {
 public:
  static constexpr NodeId root = 0;
  static constexpr std::uint8_t kCountMask = 0x07;
  static constexpr std::uint8_t kEndMark = 0x08;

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
  NodeId sentinel() const { return static_cast<NodeId>(poolSize_); }

  const GraphNode& node(NodeId v) const { return nodePool_.get()[v]; }
  bool isOpenEnded(NodeId v) const { return node(v).labelLength < 0; }
  std::int64_t labelLen(NodeId v) const {
    const GraphNode& n = node(v);
    return n.labelLength >= 0 ? n.labelLength : textLength_ - n.label;
  }
  unsigned childCount(NodeId v) const { return node(v).flags & kCountMask; }
  bool endMarked(NodeId v) const { return (node(v).flags & kEndMark) != 0; }
  // The successor of an open-ended node on the leaf chain.
  NodeId nextLeaf(NodeId v) const { return node(v).child; }
  NodeId child(NodeId v, unsigned slot) const;  // slot < childCount(v)

  NodeId findChild(NodeId v, unsigned char c) const {
    const GraphNode& n = node(v);
    const unsigned count = n.flags & kCountMask;
    if (count == 1) return text_[node(n.child).label] == c ? n.child : kNoNode;
    if (count == 0) return kNoNode;
    const std::uint32_t* slots = arena_.slots(n.child);
    for (unsigned slot = count; slot-- > 0;) {
      if (text_[node(slots[slot]).label] == c) return slots[slot];
    }
    return kNoNode;
  }

 private:
  friend class GraphBuilder;
  friend SuffixGraph buildGraph(const char*, std::int64_t, float);
  friend void releaseGraph(SuffixGraph&);

  std::unique_ptr<GraphNode, detail::FreeDeleter> nodePool_;
  std::uint32_t slotsTaken_ = 0;  // the last slot in use is slotsTaken_ - 1
  const unsigned char* text_ = nullptr;
  std::int64_t textLength_ = 0;
  std::int64_t poolSize_ = 0;
  detail::ChildArena arena_;
};

// text: n bases (A, C, G, T) followed by the terminator 0x04 and zero bytes; the buffer holds
// at least n + 10 bytes and must outlive the graph.
SuffixGraph buildGraph(const char* text, std::int64_t n, float factor);
void releaseGraph(SuffixGraph& graph);  // the destructor releases too
std::string makeSearchText(std::string_view bases);  // bases + 0x04, zero-filled to size + 10

}  // namespace vorlyn
