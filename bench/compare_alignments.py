#!/usr/bin/python3
"""Compares two XMFA alignments of the same genomes, base pair by base pair.

For each file: the share of all bases (the sum of the genome lengths) that lie in a block
holding two or more genomes; and the agreement, in both directions: of the base pairs one file
aligns (two bases of different genomes in one column), the share that the other file also puts
in one column, on the same strands relative to each other.

Usage: bench/compare_alignments.py FIRST.xmfa SECOND.xmfa [--labels A B] [--genomes DIR]
                                   [--where] [--regions N] [--identity]
       bench/compare_alignments.py --self-test
The genomes are matched by the file names of the #Sequence<k>File lines (without directory,
.gz and the FASTA ending), so their order may differ between the files. Their lengths are read
from the FASTA files, found in DIR (--genomes) or at the paths the XMFA gives; every genome holds
one record, so a block's positions are positions in the genome. --where says where the bases that
only the second file puts in blocks of two or more genomes lie: by genome, by how many genomes
the second file's column holds (1: gapped against the rest of its block), and as stretches (the
N longest listed). --identity says, of the pairs the first file aligns that the second does not
align alike, how alike the first file's two rows are around them (the share of the 51 columns
centred on the pair, where either row has a base, in which both hold the same letter) and where
the second file puts the two bases: one of them in no block of two or more genomes, both in one
block (gapped against each other there, or facing other bases), or in different blocks.
"""

import argparse
import gzip
import os
import sys
import tempfile

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from score_alignment import genome_name, read_blocks  # noqa: E402


def fasta_length(path):
    opener = gzip.open if path.endswith(".gz") else open
    length = 0
    with opener(path, "rt") as fasta:
        for line in fasta:
            if not line.startswith(">"):
                length += len(line.strip())
    return length


def find_fasta(name, listed, xmfa_dir, genomes_dir):
    candidates = []
    if genomes_dir:
        for ending in ("", ".fa", ".fasta", ".fna", ".fas", ".fa.gz", ".fasta.gz", ".fna.gz"):
            candidates.append(os.path.join(genomes_dir, name + ending))
    candidates += [listed, os.path.join(xmfa_dir, listed)]
    for candidate in candidates:
        if os.path.isfile(candidate):
            return candidate
    return None


def row_positions(start, end, strand, text):
    """Per column of the row: the 0-based genome position of its base, -1 at a gap."""
    chars = np.frombuffer(text.encode(), dtype=np.uint8)
    present = chars != ord("-")
    positions = np.full(len(chars), -1, dtype=np.int64)
    count = int(present.sum())
    if start == 0 or count == 0:
        return positions
    if count != end - start + 1:
        sys.exit("a row of %d bases claims %d-%d" % (count, start, end))
    if strand == "+":
        positions[present] = np.arange(start - 1, end)
    else:  # the row lists the reverse complement: its first base is the genome's last
        positions[present] = np.arange(end - 1, start - 2, -1)
    return positions


class Alignment:
    """One XMFA over named genomes.

    column[g][p]  the column holding base p of genome g, times two, plus 1 when the row reads
                  the reverse strand; -1 when the base lies in no block of two or more genomes
                  (int32: the columns of eight bacterial genomes stay far below 2^30)
    depth[g][p]   how many genomes that column holds a base of (0 outside those blocks)
    blocks        per block, its rows as (genome name, positions by column, strand bit)
    """

    def __init__(self, path, lengths_by_name=None, genomes_dir=None):
        files, raw_blocks = read_blocks(path)
        self.names = {k: genome_name(f) for k, f in files.items()}
        if len(set(self.names.values())) != len(self.names):
            sys.exit("%s: two sequences share a file name" % path)
        self.lengths = dict(lengths_by_name or {})
        for k, f in files.items():
            name = self.names[k]
            if name not in self.lengths:
                fasta = find_fasta(name, f, os.path.dirname(path), genomes_dir)
                if fasta is None:
                    sys.exit("%s: cannot find the FASTA of %s (give --genomes DIR)" % (path, f))
                self.lengths[name] = fasta_length(fasta)
        self.column = {n: np.full(self.lengths[n], -1, dtype=np.int32) for n in self.names.values()}
        self.depth = {n: np.zeros(self.lengths[n], dtype=np.uint8) for n in self.names.values()}
        self.blocks = []
        self.twice = 0  # bases that lie in more than one block of two or more genomes
        first_column = 0
        for block in raw_blocks:
            rows = []
            for index, start, end, strand, text in block:
                positions = row_positions(start, end, strand, text)
                if (positions >= 0).any():
                    rows.append((self.names[index], positions, 1 if strand == "-" else 0))
            if len({name for name, _, _ in rows}) < 2:
                continue
            width = len(rows[0][1])
            genomes_in_column = np.zeros(width, dtype=np.int64)
            for name in {name for name, _, _ in rows}:
                here = np.zeros(width, dtype=bool)
                for other, positions, _ in rows:
                    if other == name:
                        here |= positions >= 0
                genomes_in_column += here
            for name, positions, strand in rows:
                present = positions >= 0
                if positions[present].max() >= self.lengths[name]:
                    sys.exit("%s: a block of %s ends past its %d bases" % (path, name,
                                                                             self.lengths[name]))
                where = positions[present]
                self.twice += int((self.column[name][where] >= 0).sum())
                ids = (first_column + np.flatnonzero(present)) * 2 + strand
                self.column[name][where] = ids
                self.depth[name][where] = genomes_in_column[present]
            self.blocks.append(rows)
            first_column += width
        if first_column * 2 >= 2 ** 31:
            sys.exit("%s: too many columns for the 32-bit column map" % path)

    def total_bases(self):
        return sum(self.lengths.values())

    def bases_in_shared_blocks(self):
        return sum(int((c >= 0).sum()) for c in self.column.values())

    def bases_paired(self):
        """Bases in a column with a base of another genome (not gapped against all of them)."""
        return sum(int((d >= 2).sum()) for d in self.depth.values())

    def pairs_agreeing(self, other):
        """(pairs this alignment aligns, of them the ones the other also aligns alike)."""
        aligned = agreeing = 0
        for rows in self.blocks:
            for a in range(len(rows)):
                for b in range(a + 1, len(rows)):
                    name_a, positions_a, strand_a = rows[a]
                    name_b, positions_b, strand_b = rows[b]
                    if name_a == name_b:
                        continue
                    both = (positions_a >= 0) & (positions_b >= 0)
                    if not both.any():
                        continue
                    theirs_a = other.column[name_a][positions_a[both]]
                    theirs_b = other.column[name_b][positions_b[both]]
                    same = ((theirs_a >= 0) & (theirs_b >= 0) & (theirs_a >> 1 == theirs_b >> 1)
                            & (((theirs_a ^ theirs_b) & 1) == (strand_a ^ strand_b)))
                    aligned += int(both.sum())
                    agreeing += int(same.sum())
        return aligned, agreeing


def share(part, whole):
    return 100.0 * part / whole if whole else float("nan")


def compare(first, second, labels, out=sys.stdout):
    """Prints the figures and returns them as (shares, agreements) in percent."""
    if set(first.names.values()) != set(second.names.values()):
        sys.exit("the two files hold different genomes: %s / %s"
                 % (sorted(first.names.values()), sorted(second.names.values())))
    for name in first.lengths:
        if first.lengths[name] != second.lengths[name]:
            sys.exit("%s has %d bases in one file and %d in the other"
                     % (name, first.lengths[name], second.lengths[name]))
    total = first.total_bases()
    shares, agreements = [], []
    width = max(len(label) for label in labels)
    out.write("%d genomes, %d bases in all\n" % (len(first.lengths), total))
    for label, this, that, other_label in ((labels[0], first, second, labels[1]),
                                           (labels[1], second, first, labels[0])):
        in_blocks = this.bases_in_shared_blocks()
        aligned, agreeing = this.pairs_agreeing(that)
        shares.append(share(in_blocks, total))
        agreements.append(share(agreeing, aligned))
        out.write("%-*s  bases in blocks of two or more genomes %6.2f %% (%d; paired with a base of "
                  "another genome %.2f %%)  aligned pairs %d, of them aligned alike by %s %6.2f %%\n"
                  % (width, label, shares[-1], in_blocks, share(this.bases_paired(), total),
                     aligned, other_label, agreements[-1]))
        if this.twice:
            out.write("%-*s  NOTE: %d bases lie in more than one block (the last one counted)\n"
                      % (width, label, this.twice))
    return shares, agreements


def runs(mask):
    """Start and end (exclusive) of every stretch of True in mask."""
    edges = np.diff(np.concatenate(([0], mask.astype(np.int8), [0])))
    return np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)


def where(first, second, labels, listed):
    """Where the bases lie that only the second file puts in blocks of two or more genomes."""
    names = sorted(first.lengths)
    width = max(len(n) for n in names)
    print("\nBases in blocks of two or more genomes in %s only (and in %s only), by genome:"
          % (labels[1], labels[0]))
    depth_count = np.zeros(256, dtype=np.int64)
    lengths_of_runs = []
    longest = []
    for name in names:
        mine, theirs = first.column[name] >= 0, second.column[name] >= 0
        missing = theirs & ~mine
        print("  %-*s %9d of %9d (%5.2f %%)   %s only: %d"
              % (width, name, int(missing.sum()), first.lengths[name],
                 share(int(missing.sum()), first.lengths[name]), labels[0],
                 int((mine & ~theirs).sum())))
        depth_count += np.bincount(second.depth[name][missing], minlength=256)
        starts, ends = runs(missing)
        lengths_of_runs.append(ends - starts)
        for s, e in zip(starts, ends):
            longest.append((e - s, name, s, e, second.depth[name][s:e]))
    missing_total = int(depth_count.sum())
    print("\nThe same bases by how many genomes %s's column holds:" % labels[1])
    for depth in range(1, 256):
        if depth_count[depth]:
            print("  %3d genome%s %9d bases (%5.1f %%)" % (depth, " " if depth == 1 else "s",
                                                          depth_count[depth],
                                                          share(depth_count[depth], missing_total)))
    all_runs = np.concatenate(lengths_of_runs) if lengths_of_runs else np.zeros(0, dtype=np.int64)
    print("\nThe same bases as stretches (runs of consecutive positions in one genome):")
    bounds = [1, 10, 50, 100, 500, 1000, 5000, 10000, 50000, 10 ** 9]
    for low, high in zip(bounds, bounds[1:]):
        pick = (all_runs >= low) & (all_runs < high)
        if pick.any():
            print("  %6d - %-10s %7d stretches %9d bases (%5.1f %%)"
                  % (low, "%d bp" % (high - 1) if high < 10 ** 9 else "longer", int(pick.sum()),
                     int(all_runs[pick].sum()), share(int(all_runs[pick].sum()), missing_total)))
    longest.sort(key=lambda item: -item[0])
    if listed:
        print("\nThe %d longest stretches (1-based, inclusive; genomes in %s's columns there):"
              % (min(listed, len(longest)), labels[1]))
        for length, name, s, e, depths in longest[:listed]:
            counts = np.bincount(depths, minlength=256)
            spread = ", ".join("%d: %d" % (d, counts[d]) for d in range(2, 256) if counts[d])
            print("  %-*s %9d-%-9d %7d bp   %s" % (width, name, s + 1, e, length, spread))


IDENTITY_BINS = (0.0, 0.8, 0.9, 0.95, 1.0000001)
IDENTITY_REACH = 25


def disagreement_identity(path, first, second):
    """For the pairs the alignment at path (read as first) aligns and second does not align
    alike: counts[kind][bin], kind 0 = second leaves a base out, 1 = both in one block of second,
    2 = in different blocks of second; bin by the identity of first's two rows around the pair."""
    block_of_column = []
    for number, rows in enumerate(second.blocks):
        block_of_column.append(np.full(len(rows[0][1]), number, dtype=np.int64))
    block_of_column = (np.concatenate(block_of_column) if block_of_column
                       else np.zeros(0, dtype=np.int64))
    counts = np.zeros((3, len(IDENTITY_BINS) - 1), dtype=np.int64)
    files, raw_blocks = read_blocks(path)
    names = {k: genome_name(f) for k, f in files.items()}
    for block in raw_blocks:
        rows = []
        for index, start, end, strand, text in block:
            positions = row_positions(start, end, strand, text)
            if (positions >= 0).any():
                letters = np.frombuffer(text.upper().encode(), dtype=np.uint8)
                rows.append((names[index], positions, 1 if strand == "-" else 0, letters))
        if len({name for name, _, _, _ in rows}) < 2:
            continue
        for a in range(len(rows)):
            for b in range(a + 1, len(rows)):
                name_a, positions_a, strand_a, letters_a = rows[a]
                name_b, positions_b, strand_b, letters_b = rows[b]
                if name_a == name_b:
                    continue
                both = (positions_a >= 0) & (positions_b >= 0)
                if not both.any():
                    continue
                at = np.flatnonzero(both)
                theirs_a = second.column[name_a][positions_a[at]]
                theirs_b = second.column[name_b][positions_b[at]]
                same = ((theirs_a >= 0) & (theirs_b >= 0) & (theirs_a >> 1 == theirs_b >> 1)
                        & (((theirs_a ^ theirs_b) & 1) == (strand_a ^ strand_b)))
                if same.all():
                    continue
                matching = np.concatenate(([0], np.cumsum(both & (letters_a == letters_b))))
                either = np.concatenate(([0], np.cumsum((positions_a >= 0) | (positions_b >= 0))))
                low = np.maximum(at - IDENTITY_REACH, 0)
                high = np.minimum(at + IDENTITY_REACH + 1, len(positions_a))
                identity = (matching[high] - matching[low]) / np.maximum(either[high] - either[low], 1)
                bins = np.searchsorted(IDENTITY_BINS, identity, side="right") - 1
                out = (theirs_a < 0) | (theirs_b < 0)
                one_block = np.zeros(len(at), dtype=bool)
                inside = ~out
                one_block[inside] = (block_of_column[theirs_a[inside] >> 1]
                                     == block_of_column[theirs_b[inside] >> 1])
                kind = np.where(out, 0, np.where(one_block, 1, 2))
                np.add.at(counts, (kind[~same], bins[~same]), 1)
    return counts


def identity(path, first, second, labels):
    counts = disagreement_identity(path, first, second)
    total = int(counts.sum())
    print("\n%s's pairs that %s does not align alike: %d, by how alike %s's rows are around them "
          "(share of the %d columns centred on the pair)" % (labels[0], labels[1], total,
                                                           labels[0], 2 * IDENTITY_REACH + 1))
    print("  (where %s puts the two bases: a base in no block of two or more genomes, both in one "
          "block, in different blocks)" % labels[1])
    kinds = ("a base left out", "in one block", "in two blocks")
    print("  %-12s%s" % ("identity", "".join("%26s" % kind for kind in kinds)))
    for k in range(len(IDENTITY_BINS) - 1):
        low, high = IDENTITY_BINS[k], min(IDENTITY_BINS[k + 1], 1.0)
        print(("  %4.2f - %4.2f  %s" % (low, high, "".join(
            "%16d (%5.1f %%) " % (counts[kind][k], share(int(counts[kind][k]), total))
            for kind in range(3)))).rstrip())
    return counts


SELF_TEST_FIRST = """#FormatVersion Mauve1
#Sequence1File\tdir/x.fa
#Sequence1Format\tFastA
#Sequence2File\ty.fasta.gz
#Sequence2Format\tFastA
> 1:1-4 + x
ACGT
> 2:1-4 + y
ACGT
=
> 1:5-8 + x
AC-GG
> 2:5-8 - y
ACTG-
=
> 1:9-10 + x
TT
=
"""

# The genomes in the other order; the first block the same, the second one without y 5-6, which
# sit in a block of their own with x 9-10, in columns apart from them.
SELF_TEST_SECOND = """#FormatVersion Mauve1
#Sequence1File\ty.fa
#Sequence2File\tx.fa
> 2:1-4 + x
ACGT
> 1:1-4 + y
ACGT
=
> 2:5-8 + x
ACGG-
> 1:7-8 - y
AC---
=
> 2:9-10 + x
TT--
> 1:5-6 + y
--AC
=
"""


def self_test():
    with tempfile.TemporaryDirectory() as directory:
        first_path = os.path.join(directory, "first.xmfa")
        second_path = os.path.join(directory, "second.xmfa")
        with open(first_path, "w") as f:
            f.write(SELF_TEST_FIRST)
        with open(second_path, "w") as f:
            f.write(SELF_TEST_SECOND)
        lengths = {"x": 10, "y": 8}
        first = Alignment(first_path, lengths)
        second = Alignment(second_path, lengths)
        with open(os.devnull, "w") as quiet:
            shares, agreements = compare(first, second, ("first", "second"), quiet)
        # first: x 1-8 and y 1-8 in blocks of two genomes, 16 of 18 bases; second: all 18.
        # first's pairs: 4 in block one; block two (x 5-8 +, y 5-8 -) pairs x5-y8, x6-y7, x7-y5
        # (y6 and x8 face gaps): 7 pairs. second: block one alike, block two pairs x5-y8, x6-y7
        # (both alike), the third block no pair. So 6 of first's 7 pairs agree, all 6 of second's.
        expected_shares = (100.0 * 16 / 18, 100.0)
        expected_agreements = (100.0 * 6 / 7, 100.0)
        checks = [(shares[0], expected_shares[0]), (shares[1], expected_shares[1]),
                  (agreements[0], expected_agreements[0]),
                  (agreements[1], expected_agreements[1])]
        # A pair put in one column on opposite relative strands is not the same pair: x5-y8
        # again, but y read forward.
        flipped = SELF_TEST_SECOND.replace("> 1:7-8 - y\nAC---", "> 1:8-8 + y\nA----")
        with open(second_path, "w") as f:
            f.write(flipped)
        second = Alignment(second_path, lengths)
        checks.append((second.pairs_agreeing(first), (5, 4)))
        # first's one pair that second does not align alike is x7-y5: second holds x7 in its
        # second block and y5 in its third.
        with open(second_path, "w") as f:
            f.write(SELF_TEST_SECOND)
        second = Alignment(second_path, lengths)
        counts = disagreement_identity(first_path, first, second)
        checks.append((int(counts.sum()), 1))
        checks.append((int(counts[2].sum()), 1))
    failed = [(got, want) for got, want in checks
              if (abs(got - want) > 1e-9 if isinstance(want, float) else got != want)]
    if failed:
        sys.exit("self-test FAILED: got/expected %s" % failed)
    print("self-test passed")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("first", nargs="?")
    parser.add_argument("second", nargs="?")
    parser.add_argument("--labels", nargs=2, default=None)
    parser.add_argument("--genomes", default=None, help="folder of the genomes' FASTA files")
    parser.add_argument("--where", action="store_true")
    parser.add_argument("--regions", type=int, default=20)
    parser.add_argument("--identity", action="store_true")
    parser.add_argument("--self-test", action="store_true")
    args = parser.parse_args()
    if args.self_test:
        self_test()
        return
    if not args.second:
        parser.error("two XMFA files are needed")
    labels = args.labels or [os.path.basename(args.first), os.path.basename(args.second)]
    first = Alignment(args.first, genomes_dir=args.genomes)
    second = Alignment(args.second, first.lengths, args.genomes)
    compare(first, second, labels)
    if args.where:
        where(first, second, labels, args.regions)
    if args.identity:
        identity(args.first, first, second, labels)


if __name__ == "__main__":
    main()
