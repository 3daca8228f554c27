// Newick text as the tree programs write it: the leaves in text order through nesting, support
// values, lengths, blanks, quotes, comments and the raw names FastTree writes; a text that is no
// tree gives none; and the leaves matched to the genomes' names in the forms the programs give
// them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/newick.h"

namespace vorlyn {
namespace {

using Names = std::vector<std::string>;

TEST(Newick, LeavesInTextOrder) {
  struct Case {
    const char* name;
    const char* text;
    Names leaves;  // none: not a tree
  };
  const std::vector<Case> cases = {
      {"flat", "(A,B,C);", {"A", "B", "C"}},
      {"nested", "((A,(B,C)),(D,E),F);", {"A", "B", "C", "D", "E", "F"}},
      {"support values and lengths",
       "((A:0.1,B:2e-3)0.95:0.3,(C:1E-2,D:-0.0)1.000:0.5,E:0);", {"A", "B", "C", "D", "E"}},
      {"FastTree's root and a labelled root", "(A:1,B:1,(C:1,D:1)0.7:1)root:0;", {"A", "B", "C", "D"}},
      {"blanks and line ends", " ( A : 1 ,\n B:2 ,\tC ) ;\n", {"A", "B", "C"}},
      {"quoted", "('strain A':0.1,'it''s':0.2,'a,b:(c)');", {"strain A", "it's", "a,b:(c)"}},
      {"FastTree's raw names", "(n16;z:0.05,u[v]:0.1,a'b:0.2,w]x);", {"n16;z", "u[v]", "a'b", "w]x"}},
      {"comments before nodes and lengths", "[&R] ([x]A:[y]1,(B,C)[&s=1]:2);", {"A", "B", "C"}},
      {"one leaf", "A;", {"A"}},
      {"no closing semicolon", "(A,B)", {"A", "B"}},
      {"only the first tree", "(A,B);(C,D);", {"A", "B"}},
      {"unlabelled leaves", "(,A,);", {"", "A", ""}},
      {"a bracket left open", "((A,B);", {}},
      {"a bracket too many", "(A,B));", {}},
      {"a comma outside the brackets", "A,B;", {}},
      {"a quote not closed", "('A,B);", {}},
      {"a comment not closed", "(A,B)[x;", {}},
      {"a bracket after a label", "(A,B)C(D);", {}},
      {"two lengths", "(A:1:2,B);", {}},
      {"nothing", "", {}},
      {"only blanks", "  \n;", {}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    EXPECT_EQ(newickLeafNames(one.text), one.leaves) << one.text;
    EXPECT_EQ(parseNewick(one.text).has_value(), !one.leaves.empty());
  }
}

TEST(Newick, NodesKeepTheirLengthsAndParents) {
  const auto tree = parseNewick("((A:0.5,B)0.9:0.25,C:2);");
  ASSERT_TRUE(tree);
  ASSERT_EQ(tree->nodes.size(), 5u);
  ASSERT_EQ(tree->leaves, (std::vector<std::size_t>{2, 3, 4}));
  const NewickNode& inner = tree->nodes[1];
  EXPECT_EQ(inner.parent, 0u);
  EXPECT_EQ(inner.name, "");  // a support value is no name
  EXPECT_TRUE(inner.hasLength);
  EXPECT_DOUBLE_EQ(inner.length, 0.25);
  EXPECT_EQ(inner.children, (std::vector<std::size_t>{2, 3}));
  EXPECT_DOUBLE_EQ(tree->nodes[2].length, 0.5);
  EXPECT_FALSE(tree->nodes[3].hasLength);
  EXPECT_EQ(tree->nodes[4].parent, 0u);
  EXPECT_EQ(tree->nodes[0].parent, kNoNewickNode);
}

// FastTree and IQ-TREE as installed wrote these for rows named as in names: IQ-TREE turns each
// byte it does not take into '_' (two for a two-byte letter), FastTree cuts before "(),:".
TEST(Newick, LeavesAreMatchedToTheGenomesInTheProgramsForms) {
  struct Case {
    const char* name;
    Names names;
    const char* text;
    std::vector<std::size_t> genomes;  // none: no match
  };
  const std::vector<Case> cases = {
      {"as named", {"A", "B", "C"}, "(C,A,B);", {2, 0, 1}},
      {"IQ-TREE's", {"a#1", "M\xC3\xBCller", "c.d|e/f-g"}, "(M__ller,(a_1,c.d|e/f-g));", {1, 0, 2}},
      {"FastTree's", {"x(1)", "y:2", "z,3"}, "(z:1,x:1,y:1);", {2, 0, 1}},
      {"names alike in no form", {"p(1)", "p(2)", "q"}, "(p,p,q);", {}},
      {"a genome missing", {"A", "B", "C", "D"}, "(A,B,C);", {}},
      {"a leaf twice", {"A", "B", "C"}, "(A,B,B);", {}},
      {"a leaf of no genome", {"A", "B", "C"}, "(A,B,X);", {}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const auto tree = parseNewick(one.text);
    ASSERT_TRUE(tree);
    EXPECT_EQ(leafGenomes(*tree, one.names), one.genomes);
  }
}

// The depth of every leaf from the root, as the report page draws the tree to scale.
TEST(Newick, LeavesInTextOrderAtTheirDepths) {
  struct Case {
    const char* text;
    bool tree;
    std::vector<std::string> leaves;  // in Newick order
    std::vector<double> depths;       // root to leaf
  };
  const std::vector<Case> cases = {
      {"(A:1,B:2);", true, {"A", "B"}, {1, 2}},
      // Support values and names of inner nodes; the root's own length is no branch.
      {"((A:1,B:2)0.95:0.5,C:3)root:7;\n", true, {"A", "B", "C"}, {1.5, 2.5, 3}},
      {"('a b':1,'it''s':2e-3,(c,d));", true, {"a b", "it's", "c", "d"}, {1, 0.002, 0, 0}},
      {" [a comment] ( A : 1 ,\n B:2 [x] ) ; ", true, {"A", "B"}, {1, 2}},
      {"A;", true, {"A"}, {0}},
      // Negative lengths (FastTree's rounding) count as none.
      {"(A:-1e-9,B:1);", true, {"A", "B"}, {0, 1}},
      // A tree without its closing ';' is read all the same.
      {"(A:1,B:2)", true, {"A", "B"}, {1, 2}},
      {"((A,B);", false, {}, {}},
      {"(A,B));", false, {}, {}},
      // A leaf without a label is a leaf all the same (no genome matches it).
      {"(A,,B);", true, {"A", "", "B"}, {0, 0, 0}},
      {"(A:x,B);", false, {}, {}},
      {"('A,B);", false, {}, {}},
      {"(A,B);(C,D);", true, {"A", "B"}, {0, 0}},
      {"", false, {}, {}},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.text);
    const auto tree = parseNewick(one.text);
    ASSERT_EQ(tree.has_value(), one.tree);
    if (!tree) continue;
    const std::vector<NewickNode>* nodes = &tree->nodes;
    std::vector<std::string> leaves;
    std::vector<double> depths;
    for (std::size_t k = 0; k < nodes->size(); ++k) {
      const NewickNode& node = (*nodes)[k];
      if (k > 0) {
        EXPECT_LT(node.parent, k);
      }
      if (!node.children.empty()) continue;
      leaves.push_back(node.name);
      double depth = 0;
      for (std::size_t at = k; at != 0; at = (*nodes)[at].parent) {
        depth += std::max(0.0, (*nodes)[at].length);
      }
      depths.push_back(depth);
    }
    EXPECT_EQ(leaves, one.leaves);
    ASSERT_EQ(depths.size(), one.depths.size());
    for (std::size_t k = 0; k < depths.size(); ++k) EXPECT_DOUBLE_EQ(depths[k], one.depths[k]);
  }
}

}  // namespace
}  // namespace vorlyn
