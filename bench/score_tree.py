#!/usr/bin/python3
"""Scores a run's tree against the true tree of bench/make_genome_set.py.

Prints one line: the Robinson-Foulds distance (the splits in one unrooted tree and not in the
other, both ways), the tree lengths (sum of branch lengths, substitutions per site) of the true
and the inferred tree and their ratio, and, over the branches whose split both trees hold
(leaf branches included), the median and the largest relative error of the inferred length
against the true one.

Usage: bench/score_tree.py TRUE.nwk INFERRED.nwk [--label NAME]
DendroPy (Debian python3-dendropy).
"""

import argparse

import dendropy
from dendropy.calculate import treecompare


def branch_lengths(tree):
    """Length per split (bipartition bitmask normalised to leave out the first taxon)."""
    tree.encode_bipartitions()
    lengths = {}
    for edge in tree.postorder_edge_iter():
        if edge.tail_node is None:
            continue
        lengths[edge.bipartition.split_bitmask] = lengths.get(edge.bipartition.split_bitmask, 0.0) + (
            edge.length or 0.0)
    return lengths


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("true_tree")
    parser.add_argument("inferred_tree")
    parser.add_argument("--label", default="")
    args = parser.parse_args()
    taxa = dendropy.TaxonNamespace()
    true_tree = dendropy.Tree.get(path=args.true_tree, schema="newick", taxon_namespace=taxa,
                                  rooting="force-unrooted", preserve_underscores=True)
    inferred = dendropy.Tree.get(path=args.inferred_tree, schema="newick", taxon_namespace=taxa,
                                 rooting="force-unrooted", preserve_underscores=True)
    # A rooted true tree's two root branches are one branch of the unrooted tree.
    true_tree.collapse_basal_bifurcation()
    inferred.collapse_basal_bifurcation()
    rf = treecompare.symmetric_difference(true_tree, inferred)
    true_lengths = branch_lengths(true_tree)
    inferred_lengths = branch_lengths(inferred)
    errors = sorted(abs(inferred_lengths[split] - length) / length
                    for split, length in true_lengths.items()
                    if split in inferred_lengths and length > 0)
    total_true = sum(true_lengths.values())
    total_inferred = sum(inferred_lengths.values())
    median = errors[len(errors) // 2] if errors else float("nan")
    print("%s: RF %d | tree length %.6f true, %.6f inferred, ratio %.4f | branch length error "
          "median %.2f %%, largest %.2f %% (%d branches)"
          % (args.label, rf, total_true, total_inferred, total_inferred / total_true,
             100 * median, 100 * (errors[-1] if errors else float("nan")), len(errors)))


if __name__ == "__main__":
    main()
