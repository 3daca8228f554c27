#!/usr/bin/env python3
"""Writes a seeded set of related genomes for the scaling benchmarks.

A random root genome evolves down a balanced binary tree of N leaves. Along every branch it
takes point substitutions (about 0.1 % of its bases by default) and, now and then, an
inversion, a translocation, a duplication or a novel insertion. The leaves are written as
FASTA files, with an INI file that takes leaf 1 as the reference and the others as queries (one
window above the longest genome, the bundled example's expressions), and the true tree in
Newick (branch lengths in substitutions per site).

Usage: bench/make_genome_set.py --leaves N --out DIR [--root-length BASES] [--seed S]
                                 [--substitutions FRACTION] [--events MEAN]
The same arguments always give the same bytes.
"""

import argparse
import os
import random

BASES = "ACGT"
COMPLEMENT = str.maketrans("ACGT", "TGCA")


def reverse_complement(text):
    return text.translate(COMPLEMENT)[::-1]


def random_bases(rng, length):
    return "".join(rng.choices(BASES, k=length))


def substitute(rng, genome, fraction):
    """Point substitutions at about fraction * len(genome) distinct positions."""
    count = int(round(len(genome) * fraction))
    if count == 0:
        return genome, 0
    bases = bytearray(genome, "ascii")
    for position in rng.sample(range(len(bases)), count):
        old = chr(bases[position])
        bases[position] = ord(rng.choice([b for b in BASES if b != old]))
    return bases.decode("ascii"), count


def segment(rng, genome, shortest, longest):
    length = rng.randint(shortest, min(longest, len(genome) // 4))
    start = rng.randrange(0, len(genome) - length)
    return start, length


def rearrange(rng, genome, mean_events):
    """A few structural events, each kind Poisson-distributed with the given mean."""
    log = []
    for kind in ("inversion", "translocation", "duplication", "insertion"):
        # Poisson by counting unit-rate arrivals within the mean.
        events, total = 0, rng.expovariate(1.0)
        while total < mean_events:
            events += 1
            total += rng.expovariate(1.0)
        for _ in range(events):
            if kind == "inversion":
                start, length = segment(rng, genome, 2000, 40000)
                genome = (genome[:start] + reverse_complement(genome[start:start + length]) +
                          genome[start + length:])
            elif kind == "translocation":
                start, length = segment(rng, genome, 2000, 30000)
                piece = genome[start:start + length]
                rest = genome[:start] + genome[start + length:]
                target = rng.randrange(0, len(rest))
                genome = rest[:target] + piece + rest[target:]
            elif kind == "duplication":
                start, length = segment(rng, genome, 1000, 8000)
                piece = genome[start:start + length]
                target = rng.randrange(0, len(genome))
                genome = genome[:target] + piece + genome[target:]
            else:
                length = rng.randint(500, 6000)
                target = rng.randrange(0, len(genome))
                genome = genome[:target] + random_bases(rng, length) + genome[target:]
            log.append(kind)
    return genome, log


def evolve(rng, genome, leaves, first_leaf, fraction, mean_events, results):
    """Returns the Newick text of the subtree; appends (name, genome) of its leaves."""
    if leaves == 1:
        name = "leaf%d" % first_leaf
        results.append((name, genome))
        return name
    left = leaves // 2
    right = leaves - left
    parts = []
    for count, first in ((left, first_leaf), (right, first_leaf + left)):
        child, substitutions = substitute(rng, genome, fraction)
        child, _ = rearrange(rng, child, mean_events)
        subtree = evolve(rng, child, count, first, fraction, mean_events, results)
        parts.append("%s:%.6f" % (subtree, substitutions / max(1, len(genome))))
    return "(%s)" % ",".join(parts)


def write_fasta(path, name, genome):
    with open(path, "w") as out:
        out.write(">%s simulated\n" % name)
        for i in range(0, len(genome), 80):
            out.write(genome[i:i + 80])
            out.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--leaves", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--root-length", type=int, default=1000000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--substitutions", type=float, default=0.001)
    parser.add_argument("--events", type=float, default=0.25,
                        help="mean number of events of each kind per branch")
    args = parser.parse_args()
    if args.leaves < 2:
        parser.error("--leaves must be at least 2")

    rng = random.Random(args.seed)
    root = random_bases(rng, args.root_length)
    leaves = []
    newick = evolve(rng, root, args.leaves, 1, args.substitutions, args.events, leaves) + ";\n"

    os.makedirs(args.out, exist_ok=True)
    for name, genome in leaves:
        write_fasta(os.path.join(args.out, name + ".fa"), name, genome)
    with open(os.path.join(args.out, "tree.nwk"), "w") as out:
        out.write(newick)
    longest = max(len(genome) for _, genome in leaves)
    with open(os.path.join(args.out, "set.ini"), "w") as out:
        out.write("; %d simulated genomes, seed %d; one window over the whole reference\n"
                  % (args.leaves, args.seed))
        out.write("[ClusterParams]\np=%d\nq=10\nd=500\nc=100\ndoalign=0\n\n" % (longest + 1))
        out.write("[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n\n")
        out.write("[Reference]\nfile=%s.fa\nreverse=0\n\n[Query]\n" % leaves[0][0])
        for k, (name, _) in enumerate(leaves[1:], start=1):
            out.write("file%d=%s.fa\nreverse%d=0\n" % (k, name, k))


if __name__ == "__main__":
    main()
