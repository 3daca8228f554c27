#include "export/picture_tree.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "base/genome_labels.h"
#include "export/format_names.h"

namespace vorlyn {
namespace {

double branchLength(const NewickNode& node) {
  return node.hasLength && std::isfinite(node.length) && node.length > 0 ? node.length : 0;
}

// The Newick nodes a node touches, in the order the text goes round it: its parent, then its
// children.
std::vector<std::size_t> neighbours(const NewickTree& tree, std::size_t node) {
  std::vector<std::size_t> around;
  if (tree.nodes[node].parent != kNoNewickNode) around.push_back(tree.nodes[node].parent);
  around.insert(around.end(), tree.nodes[node].children.begin(), tree.nodes[node].children.end());
  return around;
}

double edgeLength(const NewickTree& tree, std::size_t node, std::size_t neighbour) {
  return branchLength(tree.nodes[tree.nodes[node].parent == neighbour ? node : neighbour]);
}

// The tree hung from the node the reference's leaf hangs from, before nodes of one child are
// joined away; a node is made before its children.
struct HungTree {
  std::vector<std::size_t> original;  // the Newick node each node stands for
  std::vector<double> length;         // of the branch to its parent
  std::vector<std::vector<std::size_t>> children;
};

// Every node's children are its other neighbours, going round it from the one it was reached
// by; the top's go round from the reference, which so comes first.
HungTree hungFromReference(const NewickTree& tree, std::size_t referenceLeaf) {
  HungTree hung;
  const auto add = [&hung](std::size_t original, double length) {
    hung.original.push_back(original);
    hung.length.push_back(length);
    hung.children.emplace_back();
    return hung.original.size() - 1;
  };
  add(tree.nodes[referenceLeaf].parent, 0);
  std::vector<std::pair<std::size_t, std::size_t>> pending{{0, referenceLeaf}};  // node, reached by
  while (!pending.empty()) {
    const auto [node, from] = pending.back();
    pending.pop_back();
    const std::size_t original = hung.original[node];
    const std::vector<std::size_t> around = neighbours(tree, original);
    const auto at = static_cast<std::size_t>(std::find(around.begin(), around.end(), from) - around.begin());
    for (std::size_t step = node == 0 ? 0 : 1; step < around.size(); ++step) {
      const std::size_t next = around[(at + step) % around.size()];
      const std::size_t child = add(next, edgeLength(tree, original, next));
      hung.children[node].push_back(child);
      pending.push_back({child, original});
    }
  }
  return hung;
}

// Joins each node of one child (where the text's root stood) into that child's branch, and drops
// a node with no leaf below it (a root of one child, reached from that child).
void joinSingleChildren(const NewickTree& tree, HungTree& hung) {
  std::vector<std::size_t> standsFor(hung.original.size(), kNoNewickNode);
  for (std::size_t node = hung.original.size(); node-- > 0;) {
    std::vector<std::size_t> kept;
    for (const std::size_t child : hung.children[node]) {
      if (standsFor[child] != kNoNewickNode) kept.push_back(standsFor[child]);
    }
    if (tree.nodes[hung.original[node]].children.empty() && node != 0) {
      standsFor[node] = node;
    } else if (kept.size() == 1 && node != 0) {
      standsFor[node] = kept[0];
      hung.length[kept[0]] += hung.length[node];
    } else if (!kept.empty()) {
      standsFor[node] = node;
      hung.children[node] = std::move(kept);
    }
  }
}

// Lays the hung tree out top to bottom: the leaves' rows in the order reached, the depths.
PictureTree laidOut(const HungTree& hung, const std::vector<std::size_t>& genomeOfNode,
                    bool byLength) {
  PictureTree picture;
  picture.byLength = byLength;
  std::vector<std::pair<std::size_t, std::size_t>> pending{{0, kNoNewickNode}};  // hung node, parent
  while (!pending.empty()) {
    const auto [node, parent] = pending.back();
    pending.pop_back();
    PictureTree::Node drawn;
    drawn.parent = parent;
    drawn.leaf = hung.children[node].empty();
    drawn.depth = parent == kNoNewickNode ? 0 : picture.nodes[parent].depth + hung.length[node];
    if (drawn.leaf) {
      drawn.row = static_cast<double>(picture.order.size());
      picture.order.push_back(genomeOfNode[hung.original[node]]);
    }
    picture.nodes.push_back(drawn);
    for (auto child = hung.children[node].rbegin(); child != hung.children[node].rend(); ++child) {
      pending.push_back({*child, picture.nodes.size() - 1});
    }
  }
  // Children come after their parent: from the last node back, each inner node's row and
  // height (edges to its farthest leaf) are known before its parent's.
  const std::size_t count = picture.nodes.size();
  std::vector<double> firstRow(count, std::numeric_limits<double>::max());
  std::vector<double> lastRow(count, std::numeric_limits<double>::lowest());
  std::vector<double> height(count, 0);
  for (std::size_t node = count; node-- > 0;) {
    PictureTree::Node& drawn = picture.nodes[node];
    if (!drawn.leaf) drawn.row = (firstRow[node] + lastRow[node]) / 2;
    if (drawn.parent == kNoNewickNode) continue;
    firstRow[drawn.parent] = std::min(firstRow[drawn.parent], drawn.row);
    lastRow[drawn.parent] = std::max(lastRow[drawn.parent], drawn.row);
    height[drawn.parent] = std::max(height[drawn.parent], height[node] + 1);
  }
  for (std::size_t node = 0; node < count; ++node) {
    if (!byLength) picture.nodes[node].depth = height[0] - height[node];
    picture.deepest = std::max(picture.deepest, picture.nodes[node].depth);
  }
  return picture;
}

// A round length for the tree's scale bar: 1, 2 or 5 times a power of ten, at most limit.
struct RoundLength {
  int mantissa = 1;
  int exponent = 0;
  double value() const { return mantissa * std::pow(10.0, exponent); }
  // Written out in full ("0.005", "20"), the same under any locale.
  std::string text() const {
    if (exponent >= 0) return std::to_string(mantissa) + std::string(static_cast<std::size_t>(exponent), '0');
    return "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + std::to_string(mantissa);
  }
};

RoundLength roundLengthBelow(double limit) {
  RoundLength best{1, static_cast<int>(std::floor(std::log10(limit)))};
  for (const int mantissa : {2, 5}) {
    const RoundLength bigger{mantissa, best.exponent};
    if (bigger.value() <= limit * (1 + 1e-9)) best = bigger;
  }
  return best;
}

}  // namespace

std::optional<PictureTree> pictureTree(const Framework& framework, std::string_view newick) {
  const std::size_t genomes = framework.sequences.size();
  if (newick.empty() || framework.genomeCount != genomes || framework.paths.size() < genomes) {
    return std::nullopt;
  }
  const std::optional<NewickTree> tree = parseNewick(newick);
  if (!tree || tree->leaves.size() < 2) return std::nullopt;
  const std::vector<std::size_t> leafGenome = leafGenomes(*tree, sampleNames(genomeLabels(framework)));
  if (leafGenome.empty()) return std::nullopt;
  std::vector<std::size_t> genomeOfNode(tree->nodes.size(), kNoNewickNode);
  std::size_t referenceLeaf = kNoNewickNode;
  bool byLength = true;
  for (std::size_t k = 0; k < tree->leaves.size(); ++k) {
    genomeOfNode[tree->leaves[k]] = leafGenome[k];
    if (leafGenome[k] == 0) referenceLeaf = tree->leaves[k];
  }
  for (std::size_t node = 1; node < tree->nodes.size(); ++node) byLength &= tree->nodes[node].hasLength;
  HungTree hung = hungFromReference(*tree, referenceLeaf);
  joinSingleChildren(*tree, hung);
  PictureTree picture = laidOut(hung, genomeOfNode, byLength);
  if (byLength && picture.deepest <= 0) picture = laidOut(hung, genomeOfNode, false);
  return picture;
}

std::vector<std::size_t> trackOrder(const Framework& framework, std::string_view newick) {
  if (const std::optional<PictureTree> tree = pictureTree(framework, newick)) return tree->order;
  std::vector<std::size_t> order(framework.sequences.size());
  for (std::size_t genome = 0; genome < order.size(); ++genome) order[genome] = genome;
  return order;
}

void drawTree(SvgText& svg, const PictureTree& tree, const TreeFrame& frame) {
  const auto x = [&](double depth) {
    return tree.deepest > 0 ? frame.left + (frame.right - frame.left) * depth / tree.deepest : frame.left;
  };
  const auto y = [&](double row) { return frame.firstRow + frame.pitch * row; };
  std::vector<double> firstRow(tree.nodes.size(), std::numeric_limits<double>::max());
  std::vector<double> lastRow(tree.nodes.size(), std::numeric_limits<double>::lowest());
  std::string branches;
  std::string leaders;
  appendPoint(branches, 'M', frame.left - 4, y(tree.nodes[0].row));
  appendStep(branches, 'h', 4);
  for (const PictureTree::Node& node : tree.nodes) {
    if (node.parent == kNoNewickNode) continue;
    const double from = roundedCoordinate(x(tree.nodes[node.parent].depth));
    appendPoint(branches, 'M', from, y(node.row));
    appendStep(branches, 'h', roundedCoordinate(x(node.depth)) - from);
    firstRow[node.parent] = std::min(firstRow[node.parent], node.row);
    lastRow[node.parent] = std::max(lastRow[node.parent], node.row);
    if (node.leaf && x(node.depth) < frame.right - 1) {
      appendPoint(leaders, 'M', x(node.depth) + 1, y(node.row));
      appendStep(leaders, 'h', roundedCoordinate(frame.right) - roundedCoordinate(x(node.depth) + 1));
    }
  }
  for (std::size_t node = 0; node < tree.nodes.size(); ++node) {
    if (tree.nodes[node].leaf) continue;
    const double top = roundedCoordinate(y(firstRow[node]));
    appendPoint(branches, 'M', x(tree.nodes[node].depth), top);
    appendStep(branches, 'v', roundedCoordinate(y(lastRow[node])) - top);
  }
  svg << "<g class=\"tree\" fill=\"none\">\n";
  if (!leaders.empty()) {
    svg << "<path class=\"tree-leaders\" stroke=\"#c4c4c4\" stroke-width=\"0.4\" "
           "stroke-dasharray=\"1 1.5\" d=\""
        << leaders << "\"/>\n";
  }
  svg << "<path class=\"tree-branches\" stroke=\"#444444\" stroke-width=\"0.7\" "
         "stroke-linecap=\"square\" d=\""
      << branches << "\"/>\n</g>\n";
  if (!tree.byLength) return;
  const RoundLength bar = roundLengthBelow(tree.deepest / 4);
  const double barEnd = x(bar.value());
  svg << "<g class=\"tree-scale\" stroke=\"#333333\" stroke-width=\"1\">\n";
  svg.line(frame.left, frame.barY, barEnd, frame.barY, "");
  svg.line(frame.left, frame.barY - 3, frame.left, frame.barY + 3, "");
  svg.line(barEnd, frame.barY - 3, barEnd, frame.barY + 3, "");
  svg.text(frame.left, frame.barY + 14, "stroke=\"none\" fill=\"#333333\" font-size=\"9\"",
           bar.text() + " substitutions per site");
  svg << "</g>\n";
}

}  // namespace vorlyn
