#!/usr/bin/python3
"""Scores an XMFA alignment of a simulated genome set against its true homology.

Sum of pairs, as whole-genome aligners are compared: every column of a block pairs each two of
its bases from different genomes. A pair is right when both bases descend from the same base of
an ancestor and read on the same strand relative to each other (bench/make_genome_set.py --truth
keeps that origin for every base). Two bases are truly homologous when they share an origin.

  sensitivity  right pairs / truly homologous pairs across genomes
  PPV          right pairs / aligned pairs
  core ...     the same, counting only bases whose origin is present once in every genome

Usage: bench/score_alignment.py SET_DIR ALIGNMENT.xmfa [--label NAME]
The genomes are taken from the #Sequence<k>File lines of the XMFA, by file name (without .gz
and the FASTA ending) in SET_DIR, each with its leafK.truth.npy; they hold one record each, so a
block's positions are positions in the genome.
"""

import argparse
import os
import re
import sys

import numpy as np

HEADER = re.compile(r"^>\s*(\d+):(\d+)-(\d+)\s+([+-])")


def genome_name(path):
    name = os.path.basename(path)
    for ending in (".gz", ".fasta", ".fna", ".fas", ".fa"):
        if name.endswith(ending):
            name = name[: -len(ending)]
    return name


def read_blocks(path):
    """Yields (files, blocks): files by sequence index; a block is a list of
    (index, start, end, strand, text)."""
    files = {}
    blocks, rows, current = [], [], None

    def close_row():
        if current is not None:
            index, start, end, strand, pieces = current
            rows.append((index, start, end, strand, "".join(pieces)))

    with open(path) as xmfa:
        for line in xmfa:
            line = line.rstrip("\n")
            if line.startswith("#"):
                match = re.match(r"#Sequence(\d+)File\s+(.*)", line)
                if match:
                    files[int(match.group(1))] = match.group(2).strip()
                continue
            if line.startswith(">"):
                close_row()
                match = HEADER.match(line)
                if not match:
                    sys.exit("cannot read the block row: " + line)
                current = (int(match.group(1)), int(match.group(2)), int(match.group(3)),
                           match.group(4), [])
            elif line.startswith("="):
                close_row()
                current = None
                if rows:
                    blocks.append(rows)
                rows = []
            elif current is not None:
                current[4].append(line.strip())
    close_row()
    if rows:
        blocks.append(rows)
    return files, blocks


def row_origins(truth, start, end, strand, text):
    """Per column: the origin of the row's base (-1 at a gap) and its strand relative to the
    row (0 or 1)."""
    chars = np.frombuffer(text.encode(), dtype=np.uint8)
    present = chars != ord("-")
    ids = np.full(len(chars), -1, dtype=np.int64)
    orientation = np.zeros(len(chars), dtype=np.int64)
    count = int(present.sum())
    if start == 0 or count == 0:
        return ids, orientation
    if count != end - start + 1:
        sys.exit("a row of %d bases claims %d-%d" % (count, start, end))
    if strand == "+":
        positions = np.arange(start - 1, end)
    else:
        positions = np.arange(end - 1, start - 2, -1)
    origins = truth[positions]
    ids[present] = origins >> 1
    orientation[present] = (origins & 1) ^ (1 if strand == "-" else 0)
    return ids, orientation


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("set_dir")
    parser.add_argument("xmfa")
    parser.add_argument("--label", default="")
    args = parser.parse_args()

    files, blocks = read_blocks(args.xmfa)
    order = sorted(files)
    truths = {k: np.load(os.path.join(args.set_dir, genome_name(files[k]) + ".truth.npy"))
              for k in order}

    # Origins present once in every genome, and the true pairs.
    largest = max(int(t.max()) for t in truths.values()) // 2 + 1
    counts = np.stack([np.bincount(truths[k] >> 1, minlength=largest) for k in order])
    total = counts.sum(axis=0)
    true_pairs = int(((total * total - (counts * counts).sum(axis=0)) // 2).sum())
    core = (counts == 1).all(axis=0)
    n = len(order)
    core_pairs = int(core.sum()) * n * (n - 1) // 2

    aligned = right = aligned_core = right_core = 0
    for block in blocks:
        rows = [(index,) + row_origins(truths[index], start, end, strand, text)
                for index, start, end, strand, text in block]
        for a in range(len(rows)):
            for b in range(a + 1, len(rows)):
                if rows[a][0] == rows[b][0]:
                    continue
                ids_a, strand_a = rows[a][1], rows[a][2]
                ids_b, strand_b = rows[b][1], rows[b][2]
                both = (ids_a >= 0) & (ids_b >= 0)
                good = both & (ids_a == ids_b) & (strand_a == strand_b)
                in_core = both & core[np.maximum(ids_a, 0)] & core[np.maximum(ids_b, 0)]
                aligned += int(both.sum())
                right += int(good.sum())
                aligned_core += int(in_core.sum())
                right_core += int((good & in_core).sum())

    def share(part, whole):
        return 100.0 * part / whole if whole else float("nan")

    print("%-28s sensitivity %6.2f %%  PPV %6.2f %%  core sensitivity %6.2f %%  core PPV %6.2f %%"
          % (args.label or os.path.basename(args.xmfa), share(right, true_pairs),
             share(right, aligned), share(right_core, core_pairs),
             share(right_core, aligned_core)))


if __name__ == "__main__":
    main()
