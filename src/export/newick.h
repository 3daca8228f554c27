// Reading a tree in Newick text, as vorlyn.tree.nwk holds it: its nodes with their branch
// lengths, and its leaves in the order the text lists them, matched to the genomes whose rows
// the tree was made of.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlyn {

inline constexpr std::size_t kNoNewickNode = static_cast<std::size_t>(-1);

struct NewickNode {
  std::string name;       // a leaf's label, unquoted; an inner node's label (a support value) is not kept
  double length = 0;      // of the branch to the parent
  bool hasLength = false;
  std::size_t parent = kNoNewickNode;
  std::vector<std::size_t> children;  // in the order the text lists them
};

struct NewickTree {
  std::vector<NewickNode> nodes;    // the root first
  std::vector<std::size_t> leaves;  // the nodes without children, in text order
};

// The first tree of a Newick text. A label is quoted ('it''s') or runs up to a blank or one of
// "(),:"; FastTree writes a name as it is, so that ';' and '[' stand inside labels there: ';'
// ends the tree only outside every bracket, and '[' opens a comment only where a label or a
// length could begin. Nothing for a text that is not one tree (brackets that do not pair, a
// quote that is not closed, a '(' after a label).
std::optional<NewickTree> parseNewick(std::string_view text);

// The leaves' labels in text order; none for a text that is not a tree.
std::vector<std::string> newickLeafNames(std::string_view text);

// The genome of each leaf, in leaf order, from the names of the rows the tree was made of
// (names[g] for genome g). A program may give a name in a form of its own: IQ-TREE turns every
// byte but letters, digits and "_-./|" into '_', FastTree cuts it before the first of "(),:".
// The first form in which the leaves are the names one to one decides; none when there is no
// such form.
std::vector<std::size_t> leafGenomes(const NewickTree& tree, const std::vector<std::string>& names);

}  // namespace vorlyn
