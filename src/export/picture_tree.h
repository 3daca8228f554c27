// The run's tree in the cluster picture: the order of the tracks, and the tree drawn beside
// them. The tree is hung from the branch of the reference, which becomes its first leaf; every
// node keeps the order in which the Newick text goes round it, so that the leaves read top to
// bottom in the text's order turned to start at the reference, and no branch crosses another.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "base/framework.h"
#include "export/newick.h"
#include "export/svg_text.h"

namespace vorlyn {

struct PictureTree {
  struct Node {
    std::size_t parent = kNoNewickNode;  // in nodes; the root has none
    double depth = 0;  // from the root: summed branch lengths, or steps for a tree drawn without
    double row = 0;    // a leaf's track (0 at the top); an inner node's is its children's middle
    bool leaf = false;
  };
  std::vector<std::size_t> order;  // the genomes top to bottom, the reference first
  std::vector<Node> nodes;         // parents before children, the root first
  bool byLength = false;  // depths are branch lengths (a phylogram); else every leaf at the deepest
  double deepest = 0;
};

// The tree of a Newick text whose leaves are the rows of core.fa (sampleNames of the genomes'
// labels); nothing when the text holds no tree or its leaves are not the genomes one to one.
std::optional<PictureTree> pictureTree(const Framework& framework, std::string_view newick);

// The genomes top to bottom: the tree's order where the text holds a tree of the genomes, input
// order otherwise.
std::vector<std::size_t> trackOrder(const Framework& framework, std::string_view newick);

// Where drawTree puts the tree: the root at left, the deepest leaf at right, row k's height at
// firstRow + k * pitch.
struct TreeFrame {
  double left = 0;
  double right = 0;
  double firstRow = 0;
  double pitch = 0;
  double barY = 0;  // the scale bar's height, for a tree drawn by branch lengths
};

// The branches as one path of horizontal strokes (each node's branch from its parent's depth)
// and vertical ones (joining an inner node's first and last child), the leaders from the leaves
// to the right edge where they end short of it, and a scale bar of substitutions per site.
void drawTree(SvgText& svg, const PictureTree& tree, const TreeFrame& frame);

}  // namespace vorlyn
