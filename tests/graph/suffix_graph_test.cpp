#include "graph/suffix_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "base/fatal.h"
#include "texts.h"

namespace vorlyn {
namespace {

using testing::complementReversed;
using testing::fibonacciWord;
using testing::repeated;
using testing::shapedTexts;

// A position while reading a string from the root: inside or at the end of node's label.
struct Reading {
  NodeId node = kNoNode;
  std::int64_t offset = 0;  // characters of node's label read
  std::int64_t before = 0;  // characters read before node's label
};

// Reads one more character; false when the string cannot be read on.
bool readOn(const SuffixGraph& graph, Reading& reading, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (reading.node == kNoNode) {
    reading.node = graph.findChild(SuffixGraph::root, byte);
    if (reading.node == kNoNode) return false;
  } else if (reading.offset == graph.labelLen(reading.node)) {
    const NodeId next = graph.findChild(reading.node, byte);
    if (next == kNoNode) return false;
    reading.before += reading.offset;
    reading.node = next;
    reading.offset = 0;
  }
  if (graph.text()[graph.labelStart(reading.node) + reading.offset] != byte) return false;
  ++reading.offset;
  return true;
}

bool readable(const SuffixGraph& graph, const std::string& word) {
  Reading reading;
  for (char c : word) {
    if (!readOn(graph, reading, c)) return false;
  }
  return true;
}

// For every start i, the length of the longest prefix of text[i..] that also starts elsewhere.
std::vector<std::int64_t> longestRepeatAt(const std::string& text) {
  const std::size_t n = text.size();
  std::vector<std::int64_t> longest(n, 0);
  std::vector<std::int64_t> row(n + 1, 0), nextRow(n + 1, 0);
  // lcp[i][a] over a diagonal-free table, built from the end so each row needs the next one.
  for (std::size_t i = n; i-- > 0;) {
    for (std::size_t a = n; a-- > 0;) {
      row[a] = text[i] == text[a] ? 1 + nextRow[a + 1] : 0;
      if (a != i) longest[i] = std::max(longest[i], row[a]);
    }
    std::swap(row, nextRow);
  }
  return longest;
}

struct Built {
  SearchText text;
  SuffixGraph graph;
};

Built build(const std::string& bases, float factor = 3) {
  Built built{SearchText(bases), {}};
  built.graph = buildGraph(built.text, factor);
  return built;
}

std::vector<NodeId> reachableNodes(const SuffixGraph& graph) {
  std::vector<NodeId> nodes{SuffixGraph::root};
  std::set<NodeId> seen{SuffixGraph::root};
  for (std::size_t index = 0; index < nodes.size(); ++index) {
    const NodeId v = nodes[index];
    for (unsigned slot = 0; slot < graph.childCount(v); ++slot) {
      const NodeId child = graph.child(v, slot);
      if (seen.insert(child).second) nodes.push_back(child);
    }
  }
  return nodes;
}

// The leaves in the order a walk over the suffixes of the text meets them: down from the root
// along the first suffix, and from each leaf on through its suffix link, one suffix further.
std::vector<NodeId> leavesByWalk(const SuffixGraph& graph) {
  const unsigned char* text = graph.text();
  std::vector<NodeId> leaves;
  NodeId v = SuffixGraph::root;
  std::int64_t t = 0;
  while (text[t] != kTerminator) {
    NodeId from = v;
    if (graph.isOpenEnded(v)) {
      leaves.push_back(v);
      from = graph.suffixLink(v);
      t += from == SuffixGraph::root ? 1 : graph.labelLength(from);
    } else if (v != SuffixGraph::root) {
      t += graph.labelLength(v);
    }
    v = graph.findChild(from, text[t]);
    if (v == kNoNode && text[t] != kTerminator) {
      ADD_FAILURE() << "the walk leaves the graph at " << t;
      break;
    }
  }
  return leaves;
}

void checkGraph(const std::string& bases, std::mt19937& random) {
  SCOPED_TRACE("text " + bases);
  const Built built = build(bases);
  const SuffixGraph& graph = built.graph;
  const auto n = static_cast<std::int64_t>(bases.size());
  ASSERT_LE(graph.nodesUsed(), graph.poolSize());
  ASSERT_EQ(graph.poolSize(), 3 * n);

  // Every substring reads; unique ones end in an open-ended node at their own start.
  const std::vector<std::int64_t> repeat = longestRepeatAt(bases);
  for (std::int64_t start = 0; start < n; ++start) {
    Reading reading;
    for (std::int64_t length = 1; start + length <= n; ++length) {
      ASSERT_TRUE(readOn(graph, reading, bases[start + length - 1]))
          << "substring " << start << "+" << length;
      const bool unique = length > repeat[start];
      if (graph.isOpenEnded(reading.node)) {
        ASSERT_TRUE(unique) << "repeated substring " << start << "+" << length;
        ASSERT_EQ(std::int64_t{graph.labelStart(reading.node)} - reading.before, start);
      } else {
        ASSERT_FALSE(unique) << "unique substring " << start << "+" << length;
      }
    }
  }

  // Strings that are not substrings do not read.
  for (int trial = 0; trial < 20; ++trial) {
    std::string word;
    if (trial % 2 == 0) {
      const std::size_t start = random() % bases.size();
      word = bases.substr(start, 1 + random() % (bases.size() - start));
      word.back() = "ACGT"[random() % 4];
      if (trial % 4 == 0) word += "ACGT"[random() % 4];
    } else {
      word = testing::randomText(random, 1 + random() % 8, "ACGT");
    }
    ASSERT_EQ(readable(graph, word), bases.find(word) != std::string::npos) << "word " << word;
  }

  // Children: at most four, each starting with a distinct base, never with the terminator,
  // and found by that base.
  std::vector<NodeId> openNodes;
  for (const NodeId v : reachableNodes(graph)) {
    if (v != SuffixGraph::root && graph.isOpenEnded(v)) {
      openNodes.push_back(v);
      continue;
    }
    std::set<unsigned char> firsts;
    for (unsigned slot = 0; slot < graph.childCount(v); ++slot) {
      const NodeId child = graph.child(v, slot);
      const unsigned char first = graph.text()[graph.labelStart(child)];
      ASSERT_NE(std::string("ACGT").find(static_cast<char>(first)), std::string::npos);
      ASSERT_TRUE(firsts.insert(first).second);
      ASSERT_EQ(graph.findChild(v, first), child);
    }
  }

  // The leaf chain starts at the leaf of the whole text, visits every open-ended node in
  // increasing label order, as the walk over the suffixes meets them, and ends at the sentinel.
  Reading whole;
  for (char c : bases) ASSERT_TRUE(readOn(graph, whole, c));
  ASSERT_TRUE(graph.isOpenEnded(whole.node));
  std::vector<NodeId> chain;
  for (NodeId leaf = whole.node; leaf != graph.sentinel(); leaf = graph.nextLeaf(leaf)) {
    ASSERT_TRUE(graph.isOpenEnded(leaf));
    if (!chain.empty()) {
      ASSERT_LT(graph.labelStart(chain.back()), graph.labelStart(leaf));
    }
    chain.push_back(leaf);
    ASSERT_LE(chain.size(), openNodes.size());
  }
  EXPECT_EQ(chain, leavesByWalk(graph));
  std::sort(chain.begin(), chain.end());
  std::sort(openNodes.begin(), openNodes.end());
  EXPECT_EQ(chain, openNodes);
  const NodeId sentinel = graph.sentinel();
  EXPECT_EQ(graph.labelStart(sentinel), n);
  EXPECT_TRUE(graph.isOpenEnded(sentinel));
  EXPECT_EQ(graph.suffixLink(sentinel), SuffixGraph::root);
  EXPECT_EQ(graph.nextLeaf(sentinel), SuffixGraph::root);
}

TEST(SuffixGraph, ReadsExactlyTheSubstringsOfShapedTexts) {
  std::mt19937 random(20240611);
  for (const std::string& text : shapedTexts(7, 3000, 300)) {
    checkGraph(text, random);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

TEST(SuffixGraph, ReadsExactlyTheSubstringsOfFixedShapes) {
  std::mt19937 random(99);
  const std::vector<std::string> texts = {
      "A", "C", "AC", "AA", "ACGT", "TGCA", repeated("A", 300), repeated("AC", 300),
      repeated("ACG", 299), repeated("AACC", 256), fibonacciWord(300, 'A', 'C'),
      fibonacciWord(233, 'G', 'T'), "GATTACA" + complementReversed("GATTACA"),
      repeated("ACGTTGCA", 200) + complementReversed(repeated("ACGTTGCA", 200)),
  };
  for (const std::string& text : texts) checkGraph(text, random);
}

TEST(SuffixGraph, OneBaseHasOneLeafChainedToTheSentinel) {
  const Built built = build("G");
  const SuffixGraph& graph = built.graph;
  EXPECT_EQ(graph.nodesUsed(), 2);
  ASSERT_EQ(graph.childCount(SuffixGraph::root), 1u);
  const NodeId leaf = graph.findChild(SuffixGraph::root, 'G');
  ASSERT_NE(leaf, kNoNode);
  EXPECT_TRUE(graph.isOpenEnded(leaf));
  EXPECT_EQ(graph.nextLeaf(leaf), graph.sentinel());
  EXPECT_EQ(graph.findChild(leaf, 'G'), kNoNode);
  EXPECT_EQ(graph.findChild(SuffixGraph::root, 'A'), kNoNode);
}

TEST(SuffixGraph, PoolTooSmallOrFactorBelowOneIsItsOwnError) {
  struct Case {
    std::string bases;
    float factor;
    GraphBuildError::Kind kind;
    std::int64_t poolSize;  // as the error reports it
  };
  const std::vector<Case> cases = {
      {"GATTACAGGCTTAACCGTAGCATGCAATCGGATCCTAGT", 1.9f, GraphBuildError::Kind::poolExhausted, 39},
      {"A", 1.0f, GraphBuildError::Kind::poolExhausted, 1},
      {"ACGT", 0.99f, GraphBuildError::Kind::factorBelowOne, 0},
      {"ACGT", 0.0f, GraphBuildError::Kind::factorBelowOne, 0},
  };
  for (const Case& entry : cases) {
    SCOPED_TRACE(entry.bases + " factor " + std::to_string(entry.factor));
    const SearchText text(entry.bases);
    try {
      buildGraph(text, entry.factor);
      ADD_FAILURE() << "the build did not fail";
    } catch (const GraphBuildError& error) {
      EXPECT_EQ(error.kind, entry.kind);
      EXPECT_EQ(error.windowLength, static_cast<std::int64_t>(entry.bases.size()));
      EXPECT_EQ(error.poolSize, entry.poolSize);
      EXPECT_EQ(error.factor, entry.kind == GraphBuildError::Kind::factorBelowOne ? entry.factor : 0);
    }
  }
}

TEST(SuffixGraph, ReleaseLeavesAnEmptyGraphAndMovesKeepTheNodes) {
  Built built = build("ACGTACGGT");
  const std::int64_t used = built.graph.nodesUsed();
  SuffixGraph moved = std::move(built.graph);
  EXPECT_EQ(moved.nodesUsed(), used);
  EXPECT_NE(moved.findChild(SuffixGraph::root, 'C'), kNoNode);
  releaseGraph(moved);
  EXPECT_EQ(moved.nodesUsed(), 0);
  EXPECT_EQ(moved.poolSize(), 0);
}

TEST(SuffixGraph, SearchTextEndsInTheTerminatorAndZeros) {
  const SearchText text("ACG");
  EXPECT_EQ(text.whole(), std::string_view("ACG\x04\0\0\0\0\0\0\0\0\0", 13));
  EXPECT_EQ(text.bases(), "ACG");
  EXPECT_EQ(text.length(), 3);
}

// Short texts live inside a string object; a text moved with its graph must keep the bytes the
// graph points into, or a graph handed back from a helper reads a dead buffer.
TEST(SuffixGraph, AGraphStaysValidWhenItsTextMoves) {
  for (const std::string bases : {"ACG", "GATTACA", "ACGTACGTACGTACGTACGTACGTACGTACGTACGT"}) {
    SCOPED_TRACE(bases);
    Built built = build(bases);
    const char* before = built.text.data();
    Built moved = std::move(built);
    EXPECT_EQ(moved.text.data(), before);
    EXPECT_EQ(moved.graph.text(), reinterpret_cast<const unsigned char*>(moved.text.data()));
    EXPECT_NE(moved.graph.findChild(SuffixGraph::root, bases[0]), kNoNode);
  }
}

// A graph is never built over a temporary text, which would die before the graph.
template <typename Text>
constexpr bool buildsFrom = requires(Text&& text) { buildGraph(std::forward<Text>(text), 3.0f); };
static_assert(buildsFrom<const SearchText&>);
static_assert(buildsFrom<SearchText&>);
static_assert(!buildsFrom<SearchText>);

}  // namespace
}  // namespace vorlyn

namespace vorlyn {
namespace {

// Child arrays of two and four slots share one arena; arrays given back are handed out again,
// and no two live arrays may share a slot.
TEST(ChildArena, LiveArraysNeverShareASlot) {
  using detail::ChildArena;
  ChildArena arena;
  constexpr std::uint64_t kCapacity = 6 * 4096;
  ASSERT_TRUE(arena.reserve(kCapacity));
  std::mt19937 random(7);
  std::vector<std::pair<std::uint32_t, unsigned>> live;
  for (int step = 0; step < 4096; ++step) {
    if (!live.empty() && random() % 4 == 0) {  // a pair grown into a quad gives its slots back
      const std::size_t victim = random() % live.size();
      arena.release(live[victim].first, live[victim].second);
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
    }
    const unsigned size = random() % 3 == 0 ? 2 : 4;
    const std::uint32_t index = arena.allocate(size);
    ASSERT_LE(index + size, kCapacity);
    live.emplace_back(index, size);
  }
  std::vector<int> owners(kCapacity, 0);
  for (const auto& [index, size] : live) {
    for (unsigned slot = 0; slot < size; ++slot) ASSERT_EQ(++owners[index + slot], 1) << index;
  }
}

// A window of a bacterial-size stretch fills many arena chunks; every read of its own text
// must still succeed.
TEST(SuffixGraph, LargeTextReadsItsOwnSubstrings) {
  std::mt19937 random(11);
  std::string bases(300000, 'A');
  for (char& base : bases) base = "ACGT"[random() % 4];
  // Repeats make nodes with three and four children.
  for (int copy = 0; copy < 200; ++copy) {
    const std::size_t from = random() % (bases.size() - 500);
    const std::size_t to = random() % (bases.size() - 500);
    bases.replace(to, 300, bases, from, 300);
  }
  const Built built = build(bases);
  for (int probe = 0; probe < 2000; ++probe) {
    const std::size_t start = random() % (bases.size() - 40);
    ASSERT_TRUE(readable(built.graph, bases.substr(start, 1 + random() % 40))) << start;
  }
}

}  // namespace
}  // namespace vorlyn
