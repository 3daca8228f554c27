#!/usr/bin/python3
"""Writes a seeded set of related genomes, and optionally their true homology, for the benches.

A random root genome evolves down a balanced binary tree of N leaves. Along every branch it
takes point substitutions (a fraction of its bases), small insertions and deletions (a fraction
of its bases, 1 to 10 bases each), and, now and then, an inversion, a translocation, a
duplication, a novel insertion (a gain, present below that branch only) or a deletion of a
segment (a loss). The leaves are written as FASTA files, with an INI file that takes leaf 1 as
the reference and the others as queries (one window above the longest genome, the bundled
example's expressions), and the true tree in Newick (branch lengths in substitutions per site).

With --truth every base carries its origin along the tree: the position of the root (or of the
gained stretch) it descends from, and whether it now reads on the other strand. Each leaf's
origins go to leafK.truth.npy (int64 per base: origin * 2 + 1 when reversed), which
bench/score_alignment.py reads.

Usage: bench/make_genome_set.py --leaves N --out DIR [--root-length BASES] [--seed S]
                                 [--substitutions FRACTION] [--indels FRACTION]
                                 [--events MEAN] [--truth]
The same arguments always give the same bytes. NumPy (Debian python3-numpy) makes a thousand
genomes of 5 Mbp in minutes.
"""

import argparse
import os

import numpy as np

LETTERS = np.frombuffer(b"ACGT", dtype=np.uint8)


class Genome:
    """Base codes 0..3 (A, C, G, T) and, when the truth is kept, the origin of every base."""

    def __init__(self, codes, origins):
        self.codes = codes
        self.origins = origins

    def __len__(self):
        return len(self.codes)

    def cut(self, keep):
        return Genome(self.codes[keep], None if self.origins is None else self.origins[keep])

    @staticmethod
    def join(parts):
        codes = np.concatenate([p.codes for p in parts])
        origins = None if parts[0].origins is None else np.concatenate([p.origins for p in parts])
        return Genome(codes, origins)

    def piece(self, start, end):
        return Genome(self.codes[start:end],
                      None if self.origins is None else self.origins[start:end])

    def reverse_complement(self):
        origins = None if self.origins is None else (self.origins[::-1] ^ 1)
        return Genome((3 - self.codes[::-1]).astype(np.uint8), origins)


class Origins:
    """Gives out origins for bases that descend from nothing before them."""

    def __init__(self, keep):
        self.keep = keep
        self.next = 0

    def fresh(self, rng, length):
        codes = rng.integers(0, 4, size=length, dtype=np.uint8)
        origins = None
        if self.keep:
            origins = (np.arange(self.next, self.next + length, dtype=np.int64) * 2)
        self.next += length
        return Genome(codes, origins)


def substitute(rng, genome, fraction):
    """Point substitutions at about fraction * len(genome) distinct positions."""
    count = int(round(len(genome) * fraction))
    if count == 0:
        return genome, 0
    codes = genome.codes.copy()
    positions = rng.choice(len(codes), size=count, replace=False)
    codes[positions] = (codes[positions] + rng.integers(1, 4, size=count, dtype=np.uint8)) % 4
    return Genome(codes, genome.origins), count


def small_indels(rng, genome, fraction, origins):
    """About fraction * len(genome) bases deleted and as many inserted, 1 to 10 at a time."""
    events = int(round(len(genome) * fraction / 5.5 / 2))
    if events == 0:
        return genome
    keep = np.ones(len(genome), dtype=bool)
    for start in rng.integers(0, len(genome), size=events):
        keep[start:start + int(rng.integers(1, 11))] = False
    kept = genome.cut(keep)
    places = np.sort(rng.integers(0, len(kept) + 1, size=events))
    parts, before = [], 0
    for place in places:
        parts.append(kept.piece(before, place))
        parts.append(origins.fresh(rng, int(rng.integers(1, 11))))
        before = place
    parts.append(kept.piece(before, len(kept)))
    return Genome.join(parts)


def segment(rng, genome, shortest, longest):
    length = int(rng.integers(shortest, min(longest, len(genome) // 4) + 1))
    start = int(rng.integers(0, len(genome) - length))
    return start, start + length


def rearrange(rng, genome, mean_events, origins):
    """A few structural events, each kind Poisson-distributed with the given mean."""
    for kind in ("inversion", "translocation", "duplication", "insertion", "deletion"):
        for _ in range(int(rng.poisson(mean_events))):
            if kind == "inversion":
                start, end = segment(rng, genome, 2000, 40000)
                genome = Genome.join([genome.piece(0, start),
                                      genome.piece(start, end).reverse_complement(),
                                      genome.piece(end, len(genome))])
            elif kind == "translocation":
                start, end = segment(rng, genome, 2000, 30000)
                piece = genome.piece(start, end)
                rest = Genome.join([genome.piece(0, start), genome.piece(end, len(genome))])
                target = int(rng.integers(0, len(rest)))
                genome = Genome.join([rest.piece(0, target), piece,
                                      rest.piece(target, len(rest))])
            elif kind == "duplication":
                start, end = segment(rng, genome, 1000, 8000)
                target = int(rng.integers(0, len(genome)))
                genome = Genome.join([genome.piece(0, target), genome.piece(start, end),
                                      genome.piece(target, len(genome))])
            elif kind == "insertion":
                target = int(rng.integers(0, len(genome)))
                gained = origins.fresh(rng, int(rng.integers(500, 6001)))
                genome = Genome.join([genome.piece(0, target), gained,
                                      genome.piece(target, len(genome))])
            else:
                start, end = segment(rng, genome, 500, 6000)
                genome = Genome.join([genome.piece(0, start), genome.piece(end, len(genome))])
    return genome


def write_fasta(path, name, codes):
    """80 bases a line, written in one piece."""
    text = LETTERS[codes]
    full = len(text) // 80 * 80
    lines = np.empty((full // 80, 81), dtype=np.uint8)
    lines[:, :80] = text[:full].reshape(-1, 80)
    lines[:, 80] = ord("\n")
    with open(path, "wb") as out:
        out.write((">%s simulated\n" % name).encode())
        out.write(lines.tobytes())
        if full < len(text):
            out.write(text[full:].tobytes() + b"\n")


def evolve(rng, genome, leaves, first_leaf, args, origins, write_leaf):
    """Returns the Newick text of the subtree; writes its leaves as they are reached, so only
    the genomes on the path from the root are held at once."""
    if leaves == 1:
        name = "leaf%d" % first_leaf
        write_leaf(name, genome)
        return name
    left = leaves // 2
    parts = []
    for count, first in ((left, first_leaf), (leaves - left, first_leaf + left)):
        child, substitutions = substitute(rng, genome, args.substitutions)
        child = small_indels(rng, child, args.indels, origins)
        child = rearrange(rng, child, args.events, origins)
        subtree = evolve(rng, child, count, first, args, origins, write_leaf)
        parts.append("%s:%.6f" % (subtree, substitutions / max(1, len(genome))))
    return "(%s)" % ",".join(parts)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--leaves", type=int, required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--root-length", type=int, default=1000000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--substitutions", type=float, default=0.001)
    parser.add_argument("--indels", type=float, default=0.0,
                        help="fraction of bases deleted (and as many inserted) per branch")
    parser.add_argument("--events", type=float, default=0.25,
                        help="mean number of events of each kind per branch")
    parser.add_argument("--truth", action="store_true",
                        help="write every leaf's origins as leafK.truth.npy")
    args = parser.parse_args()
    if args.leaves < 2:
        parser.error("--leaves must be at least 2")

    os.makedirs(args.out, exist_ok=True)
    rng = np.random.default_rng(args.seed)
    origins = Origins(args.truth)
    root = origins.fresh(rng, args.root_length)
    names, lengths = [], []

    def write_leaf(name, genome):
        write_fasta(os.path.join(args.out, name + ".fa"), name, genome.codes)
        if args.truth:
            np.save(os.path.join(args.out, name + ".truth.npy"), genome.origins)
        names.append(name)
        lengths.append(len(genome))

    newick = evolve(rng, root, args.leaves, 1, args, origins, write_leaf) + ";\n"
    with open(os.path.join(args.out, "tree.nwk"), "w") as out:
        out.write(newick)
    with open(os.path.join(args.out, "set.ini"), "w") as out:
        out.write("; %d simulated genomes, seed %d; one window over the whole reference\n"
                  % (args.leaves, args.seed))
        out.write("[ClusterParams]\np=%d\nq=10\nd=500\nc=100\ndoalign=0\n\n" % (max(lengths) + 1))
        out.write("[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n\n")
        out.write("[Reference]\nfile=%s.fa\nreverse=0\n\n[Query]\n" % names[0])
        for k, name in enumerate(names[1:], start=1):
            out.write("file%d=%s.fa\nreverse%d=0\n" % (k, name, k))


if __name__ == "__main__":
    main()
