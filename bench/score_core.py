#!/usr/bin/python3
"""Scores a run's core alignment, its VCF and its XMFA blocks of every genome against the truth.

The set is one made by bench/make_genome_set.py --truth (or bench/make_drafts.py from one): every
genome file leafK.fa with leafK.truth.npy, an int64 per base of the file (its records joined in
file order), origin * 2 + 1 where the base reads the other strand of its origin.

The genomes scored are those of the run (the XMFA's #Sequence<k>File lines, else the core
alignment's rows); a genome the run left out is named and takes no part in the truth either.

  true core      origins present exactly once in every genome; its columns are their count, its
                 SNPs those of them where the genomes' bases (each read on the origin's strand)
                 are not all the same.
  a right column its bases all descend from one origin and read on one strand relative to
                 each other (a column of one base is right).

core.fa gives no positions. It holds, in reference order, the columns in which every genome
has a base of the aligned blocks of every genome that the run takes into the core: the whole
blocks, and the blocks the subset search found that hold more than c (--c, the run's; default
100) such columns; a block whose reference row reads '-' is taken turned (its columns in reverse
order, every base complemented). So the XMFA's blocks with a row of every genome are ordered by
the reference row (its record in the reference file's order, then its start), each block's
gap-free columns taken as the core would take them, and core.fa must be the concatenation of a
subsequence of those blocks, each block whole or skipped (a search over every subsequence that
fits, not a greedy one). The XMFA does not mark the subset blocks; the blocks the run leaves out
should be those of c such columns or fewer, and one of more skipped is a fault ("core.fa exact"
says no and names it). A region left unaligned is written as blocks of one row each, so it is
never a candidate. (The reference is taken as its file reads it, records in file order: the
collection form loads no genome reversed.) When no subsequence fits, the line says how far the
core fits and where its next columns lie in the XMFA, and core.fa is not scored.

  core.fa        SNP recall    true core SNPs with a column of every genome that is right and
                               holds that origin / true core SNPs
                 precision     right columns / columns
                 full columns  columns with a base of every genome, and the share right
                 core found    true core origins with a right column of every genome /
                               true core columns
  XMFA           the same over the columns of every block with a row of every genome (the
                 core's blocks and the skipped ones alike, gapped columns too)
  VCF            SNP recall    true core SNPs whose origin is at the position of a record /
                               true core SNPs
                 precision     records whose reference position's origin is a true core SNP /
                               records
                 alleles right records whose every genome's allele is that genome's base of
                               the position's origin (on the reference's strand) / records

With --misses, where the true core columns that core.fa misses lie (and the true core SNPs it
misses): within 200 bases of a record end in some genome; whether every genome's base of the
origin lies in a block of every genome (one taken into the core but in different columns, i.e.
a gap in some genome; one skipped; different blocks), in such blocks for some genomes only, or
in none; and the largest runs of them along the reference with what holds them in the XMFA.

Usage: bench/score_core.py SET_DIR OUTPUT_DIR [--label NAME] [--summary] [--c C] [--misses]
       bench/score_core.py SET_DIR --xmfa-only PATH [--label NAME] [--summary]
Reads OUTPUT_DIR/vorlyn.core.fa, vorlyn.vcf and vorlyn.xmfa (each when there); --summary ends
with one line of the main figures (a share of nothing is nan, a measure not made "-").
--xmfa-only scores the XMFA measures of one XMFA file alone, another aligner's too: its genomes
are its #Sequence<k>File lines; a block row names a record of its genome's file, or the file
itself, whose coordinates then count over the file's records joined in file order (as the
truth does). A row of no bases ("0-0", all gaps) leaves its genome out of the block. NumPy.
"""

import argparse
import os
import re
import sys

import numpy as np

from score_alignment import genome_name

CODES = np.full(256, 255, dtype=np.uint8)
for _code, _letter in enumerate(b"ACGT"):
    CODES[_letter] = _code
    CODES[_letter + 32] = _code
GAP = ord("-")
HEADER = re.compile(r"^>\s*(\d+):(\d+)-(\d+)\s+([+-])\s*(\S*)")


class Genome:
    """A genome file's bases (codes 0..3, the records joined), its records and its truth."""

    def __init__(self, set_dir, name):
        self.name = name
        with open(os.path.join(set_dir, name + ".fa"), "rb") as fasta:
            data = fasta.read()
        self.records = {}  # name -> (offset, length)
        parts, offset = [], 0
        for chunk in data.split(b">")[1:]:
            head, _, body = chunk.partition(b"\n")
            bases = body.replace(b"\n", b"").replace(b"\r", b"")
            words = head.split()
            record = words[0].decode() if words else "record%d" % (len(self.records) + 1)
            self.records[record] = (offset, len(bases))
            parts.append(bases)
            offset += len(bases)
        self.codes = CODES[np.frombuffer(b"".join(parts), dtype=np.uint8)]
        if (self.codes == 255).any():
            sys.exit("%s: letters other than A, C, G, T; the scorer needs every base" % name)
        truth = np.load(os.path.join(set_dir, name + ".truth.npy"))
        if len(truth) != len(self.codes):
            sys.exit("%s: %d bases but %d origins" % (name, len(self.codes), len(truth)))
        self.truth = truth.astype(np.int32) if truth.max() < 2**31 else truth

    def positions(self, record, start, end, strand):
        """The 0-based positions in the joined genome of a row's bases, in row order. A row
        named by its genome's file rather than a record counts over the records joined."""
        if record in self.records:
            offset, length = self.records[record]
        elif genome_name(record) == self.name:
            offset, length = 0, len(self.codes)
        elif len(self.records) == 1:
            offset, length = next(iter(self.records.values()))
        else:
            sys.exit("%s: no record %r" % (self.name, record))
        if end > length:
            sys.exit("%s: %d-%d past the end of record %s" % (self.name, start, end, record))
        if strand == "+":
            return np.arange(offset + start - 1, offset + end)
        return np.arange(offset + end - 1, offset + start - 2, -1)


def read_xmfa(path):
    """(files by index from 1, blocks): a block is a list of (index, start, end, strand, record,
    text)."""
    files, blocks, rows = {}, [], []
    current = None
    with open(path) as xmfa:
        for line in xmfa:
            if line.startswith("#"):
                match = re.match(r"#Sequence(\d+)File\s+(.*)", line)
                if match:
                    files[int(match.group(1))] = match.group(2).strip()
            elif line.startswith(">"):
                if current is not None:
                    rows.append(current[:5] + ("".join(current[5]),))
                match = HEADER.match(line)
                if not match:
                    sys.exit("cannot read the block row: " + line.rstrip())
                current = (int(match.group(1)), int(match.group(2)), int(match.group(3)),
                           match.group(4), match.group(5), [])
            elif line.startswith("="):
                if current is not None:
                    rows.append(current[:5] + ("".join(current[5]),))
                current = None
                if rows:
                    blocks.append(rows)
                rows = []
            elif current is not None:
                current[5].append(line.strip())
    if current is not None:
        rows.append(current[:5] + ("".join(current[5]),))
    if rows:
        blocks.append(rows)
    return files, blocks


def read_core(path):
    """Row names and an (rows, columns) uint8 matrix of the core alignment's letters."""
    with open(path, "rb") as fasta:
        data = fasta.read()
    names, rows = [], []
    for chunk in data.split(b">")[1:]:
        head, _, body = chunk.partition(b"\n")
        names.append(head.split()[0].decode() if head.split() else "")
        rows.append(np.frombuffer(body.replace(b"\n", b""), dtype=np.uint8))
    if len({len(row) for row in rows}) > 1:
        sys.exit("%s: rows of different lengths" % path)
    width = len(rows[0]) if rows else 0
    return names, np.stack(rows) if rows else np.zeros((0, width), dtype=np.uint8)


class Truth:
    """The true core of the genomes scored and each genome's base of every core origin."""

    def __init__(self, genomes):
        largest = max(int(g.truth.max()) for g in genomes) // 2 + 1
        once = np.ones(largest, dtype=bool)
        for genome in genomes:
            once &= np.bincount(genome.truth >> 1, minlength=largest) == 1
        self.core = once
        ids = np.flatnonzero(once)
        self.index = np.full(largest, -1, dtype=np.int64)
        self.index[ids] = np.arange(len(ids))
        # bases[g, k]: genome g's base of the k-th core origin, read on the origin's strand.
        self.bases = np.empty((len(genomes), len(ids)), dtype=np.uint8)
        for row, genome in enumerate(genomes):
            origins = genome.truth >> 1
            where = np.flatnonzero(once[origins])
            codes = genome.codes[where]
            flipped = (genome.truth[where] & 1) == 1
            codes = np.where(flipped, 3 - codes, codes).astype(np.uint8)
            self.bases[row, self.index[origins[where]]] = codes
        self.snp = (self.bases != self.bases[0]).any(axis=0)
        self.columns = len(ids)
        self.snps = int(self.snp.sum())


class Columns:
    """Every column of the XMFA's blocks, in file order, as an (genomes, columns) matrix of
    letters with per-column facts: bases, whether they are right, their origin."""

    def __init__(self, genomes, slot, blocks, where_bases=False):
        count = len(genomes)
        # column_at[g][p]: the XMFA column of genome g's base p, -1 in none (with where_bases).
        self.column_at = [np.full(len(g.codes), -1, dtype=np.int32) if where_bases else None
                          for g in genomes]
        self.rows = np.zeros(len(blocks), dtype=np.int32)  # genomes with a row
        self.reference_row = [None] * len(blocks)  # (record, start, end, strand)
        widths = np.array([len(block[0][5]) for block in blocks], dtype=np.int64)
        self.starts = np.concatenate([[0], np.cumsum(widths)])
        total = int(self.starts[-1])
        self.letters = np.full((count, total), GAP, dtype=np.uint8)
        self.bases = np.zeros(total, dtype=np.int16)
        self.origin = np.full(total, -1, dtype=np.int64)
        strand = np.zeros(total, dtype=np.int8)
        self.right = np.ones(total, dtype=bool)
        self.every = np.zeros(len(blocks), dtype=bool)  # a row of every genome
        self.wrong_letters = 0
        for b, block in enumerate(blocks):
            first = int(self.starts[b])
            seen = set()
            for index, start, end, row_strand, record, text in block:
                g = slot[index]
                chars = np.frombuffer(text.encode(), dtype=np.uint8)
                width = len(chars)
                if width != widths[b]:
                    sys.exit("a block with rows of different widths")
                span = slice(first, first + width)
                self.letters[g, span] = chars
                present = chars != GAP
                # A row of no bases ("0-0", all gaps) does not put its genome in the block.
                if start == 0 or not present.any():
                    continue
                seen.add(g)
                if g == 0:
                    self.reference_row[b] = (record, start, end, row_strand)
                where = genomes[g].positions(record, start, end, row_strand)
                if len(where) != int(present.sum()):
                    sys.exit("a row of %d bases claims %d-%d" % (present.sum(), start, end))
                codes = genomes[g].codes[where]
                if row_strand == "-":
                    codes = 3 - codes
                self.wrong_letters += int((CODES[chars[present]] != codes).sum())
                truth = genomes[g].truth[where]
                ids = (truth >> 1).astype(np.int64)
                turned = ((truth & 1) ^ (1 if row_strand == "-" else 0)).astype(np.int8)
                columns = np.flatnonzero(present) + first
                if where_bases:
                    self.column_at[g][where] = columns
                fresh = self.bases[columns] == 0
                self.origin[columns[fresh]] = ids[fresh]
                strand[columns[fresh]] = turned[fresh]
                old = ~fresh
                self.right[columns[old]] &= ((self.origin[columns[old]] == ids[old]) &
                                             (strand[columns[old]] == turned[old]))
                self.bases[columns] += 1
            self.every[b] = len(seen) == count
            self.rows[b] = len(seen)
        self.block_of = np.repeat(np.arange(len(blocks)), widths)


def column_hashes(letters, multipliers):
    """A 64-bit hash of every column's letters (rows weighed by odd random multipliers)."""
    total = np.zeros(letters.shape[1], dtype=np.uint64)
    for g in range(letters.shape[0]):
        total += letters[g].astype(np.uint64) * multipliers[g]
    return total


COMPLEMENT = np.arange(256, dtype=np.uint8)
for _base, _other in zip(b"ACGTacgt", b"TGCAtgca"):
    COMPLEMENT[_base] = _other


class Candidates:
    """The XMFA's blocks with a row of every genome in the order the core takes them (by the
    reference row's record, in the reference file's order, then its start), each with its
    gap-free columns as the core takes them: turned (reverse order, complemented) when the
    reference row reads '-'."""

    def __init__(self, genomes, columns):
        record_rank = {name: k for k, name in enumerate(genomes[0].records)}
        count = len(genomes)
        keyed = []
        for b in np.flatnonzero(columns.every):
            record, start, _, strand = columns.reference_row[b]
            span = np.arange(int(columns.starts[b]), int(columns.starts[b + 1]))
            full = span[(columns.letters[:, span] != GAP).all(axis=0)] if count else span
            turn = strand == "-"
            keyed.append(((record_rank.get(record, 0), start), int(b),
                          full[::-1] if turn else full, turn))
        keyed.sort(key=lambda item: item[0])  # stable: ties keep the file's order
        self.block = np.array([item[1] for item in keyed], dtype=np.int64)  # XMFA block
        self.turn = np.array([item[3] for item in keyed], dtype=bool)
        self.widths = np.array([len(item[2]) for item in keyed], dtype=np.int64)
        self.starts = np.concatenate([[0], np.cumsum(self.widths)]).astype(np.int64)
        # The XMFA column of every candidate column, and the letters the core would hold there.
        self.column = (np.concatenate([item[2] for item in keyed]) if keyed
                       else np.zeros(0, dtype=np.int64))
        self.letters = columns.letters[:, self.column]
        turned = np.repeat(self.turn, self.widths)
        self.letters[:, turned] = COMPLEMENT[self.letters[:, turned]]


def fit_blocks(core_hash, hashes, starts, cap=100000):
    """(taken, reach): the candidates (indices, in order) whose concatenation is the core, each
    candidate whole or skipped, or None; reach is the longest prefix of the core that some
    subsequence of whole candidates spells. Every core position a subsequence reaches is kept
    (a greedy take could miss a fit), with the candidate that first reached it."""
    total = len(core_hash)
    origin = {0: None}  # core position -> (candidate, previous position)
    reached = np.zeros(1, dtype=np.int64)
    for k in range(len(starts) - 1):
        first, end = int(starts[k]), int(starts[k + 1])
        width = end - first
        if width == 0:
            continue
        block = hashes[first:end]
        open_ = reached[reached + width <= total]
        fresh = []
        for position in open_[core_hash[open_] == block[0]]:
            position = int(position)
            if position + width not in origin and (
                    core_hash[position:position + width] == block).all():
                origin[position + width] = (k, position)
                fresh.append(position + width)
        if fresh:
            reached = np.concatenate([reached, fresh])
            if len(reached) > cap:
                sys.exit("more than %d ways to fit the core to the XMFA's blocks" % cap)
    reach = max(origin)
    if total not in origin:
        return None, reach
    taken, position = [], total
    while origin[position] is not None:
        k, position = origin[position]
        taken.append(k)
    return taken[::-1], reach


def describe_block(columns, b, gap_free):
    record, start, end, strand = columns.reference_row[b] or ("", 0, 0, "")
    return "XMFA block %d, %d rows, %d gap-free of %d columns, reference %s:%d-%d %s" % (
        b + 1, int(columns.rows[b]), gap_free, int(columns.starts[b + 1] - columns.starts[b]),
        record, start, end, strand)


def misfit(core_hash, reach, candidates, multipliers, window=32):
    """Where the core stops fitting the candidate blocks: how far it fits and where its next
    columns lie among the candidates' columns."""
    text = "its first %d columns (of %d) are whole blocks" % (reach, len(core_hash))
    ahead = core_hash[reach:reach + window]
    hashes = column_hashes(candidates.letters, multipliers)
    hits = np.flatnonzero(hashes == ahead[0]) if len(ahead) else []
    for hit in hits:
        if hit + len(ahead) <= len(hashes) and (hashes[hit:hit + len(ahead)] == ahead).all():
            k = int(np.searchsorted(candidates.starts, hit, side="right") - 1)
            column = hit - int(candidates.starts[k]) + 1
            return text + (", the next %d lie in XMFA block %d from its gap-free column %d of %d%s"
                           % (len(ahead), int(candidates.block[k]) + 1, column,
                              int(candidates.widths[k]),
                              " (a block the core holds in part)" if column == 1 else ""))
    return text + ", the next %d lie in no block of every genome" % len(ahead)


def report_misses(say, truth, genomes, columns, taken_blocks, mapping, near=200, runs=5):
    """Where the true core origins lie that no right column of every genome of the core holds:
    by record ends, by the blocks that hold each genome's base, and the largest runs of them
    along the reference."""
    count = len(genomes)
    good = mapping[columns.right[mapping] & (columns.bases[mapping] == count)]
    ids = np.unique(columns.origin[good])
    found = np.zeros(truth.columns, dtype=bool)
    found[truth.index[ids[truth.core[ids]]]] = True
    # place[g, k]: genome g's position of the k-th core origin.
    place = np.empty((count, truth.columns), dtype=np.int64)
    ends = np.empty((count, truth.columns), dtype=np.int64)  # bases to the nearer record end
    records = []
    for g, genome in enumerate(genomes):
        origins = genome.truth >> 1
        where = np.flatnonzero(truth.core[origins])
        place[g, truth.index[origins[where]]] = where
        offsets = np.array([o for o, _ in genome.records.values()], dtype=np.int64)
        lengths = np.array([n for _, n in genome.records.values()], dtype=np.int64)
        record = np.searchsorted(offsets, place[g], side="right") - 1
        ends[g] = np.minimum(place[g] - offsets[record],
                             offsets[record] + lengths[record] - 1 - place[g])
        records.append((list(genome.records), record))
    taken = np.zeros(len(columns.every), dtype=bool)
    taken[taken_blocks] = True

    def blocks_of(k):
        """(genomes, k) XMFA block of each genome's base of origins k, -1 in none."""
        held = np.stack([columns.column_at[g][place[g, k]] for g in range(count)])
        return np.where(held >= 0, columns.block_of[np.maximum(held, 0)], -1)

    def breakdown(what, missed):
        k = np.flatnonzero(missed)
        if not len(k):
            say("missed " + what, "none")
            return
        block = blocks_of(k)
        every = (block >= 0) & columns.every[np.maximum(block, 0)]
        everywhere = every.all(axis=0)
        nowhere = ~every.any(axis=0)
        one = (block == block[0]).all(axis=0)
        in_taken = everywhere & one & taken[np.maximum(block[0], 0)]
        in_skipped = everywhere & one & ~taken[np.maximum(block[0], 0)]
        apart = everywhere & ~one
        held = block >= 0
        reference = block[0]
        say("missed " + what, "%d; %.1f %% within %d bases of a record end in some genome"
            % (len(k), share(int((ends[:, k] <= near).any(axis=0).sum()), len(k)), near))
        say("  every genome's base in",
            "one block taken into the core (a gap in some genome) %.1f %%, one skipped block "
            "%.1f %%, different blocks of every genome %.1f %%"
            % (share(int(in_taken.sum()), len(k)), share(int(in_skipped.sum()), len(k)),
               share(int(apart.sum()), len(k))))
        say("  some genomes' bases in", "blocks of every genome for some genomes only %.1f %%, "
            "for none %.1f %% (of those: every genome's base in a block of some genomes %.1f %%,"
            " some genome's base in no block %.1f %%)"
            % (share(int((~everywhere & ~nowhere).sum()), len(k)),
               share(int(nowhere.sum()), len(k)),
               share(int((nowhere & held.all(axis=0)).sum()), len(k)),
               share(int((nowhere & ~held.all(axis=0)).sum()), len(k))))
        ref_every = (reference >= 0) & columns.every[np.maximum(reference, 0)]
        say("  the reference's base in", "a taken block %.1f %%, a skipped block of every "
            "genome %.1f %%, a block of some genomes %.1f %%, no block %.1f %%"
            % (share(int((ref_every & taken[np.maximum(reference, 0)]).sum()), len(k)),
               share(int((ref_every & ~taken[np.maximum(reference, 0)]).sum()), len(k)),
               share(int(((reference >= 0) & ~ref_every).sum()), len(k)),
               share(int((reference < 0).sum()), len(k))))

    breakdown("true core columns", ~found)
    breakdown("true core SNPs", ~found & truth.snp)
    # Runs of missed origins, consecutive among the core origins in reference order.
    order = np.argsort(place[0], kind="stable")
    lost = ~found[order]
    edges = np.diff(np.concatenate([[0], lost.astype(np.int8), [0]]))
    starts, stops = np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)
    largest = np.argsort(-(stops - starts), kind="stable")[:runs]
    names0, record0 = records[0]
    for rank, r in enumerate(largest):
        k = order[starts[r]:stops[r]]
        first, last = int(place[0, k[0]]), int(place[0, k[-1]])
        offset = genomes[0].records[names0[record0[k[0]]]][0]
        block = blocks_of(k)
        kinds = []
        held, counts = np.unique(block[0], return_counts=True)
        for b, n in sorted(zip(held, counts), key=lambda item: -item[1]):
            if b < 0:
                kinds.append("no block %d" % n)
            else:
                kind = ("taken" if taken[b] else "skipped") if columns.every[b] else "partial"
                kinds.append("block %d (%s, %d rows) %d" % (b + 1, kind, columns.rows[b], n))
        # Where the other genomes' bases of the run lie, beside the reference's.
        others = block[1:]
        same = others == block[0]
        other_every = (others >= 0) & columns.every[np.maximum(others, 0)] & ~same
        pairs = others.size
        spread = ("the others' bases: in the reference's block %.0f %%, another block of every "
                  "genome %.0f %%, a block of some genomes %.0f %%, no block %.0f %%" % (
                      share(int(same.sum()), pairs), share(int(other_every.sum()), pairs),
                      share(int(((others >= 0) & ~same & ~other_every).sum()), pairs),
                      share(int((others < 0).sum()), pairs)))
        bare = [g for g in range(count) if (block[g] < 0).all()]
        close = [g for g in range(count) if (ends[g, k] <= near).any()]
        say("  missed run %d" % (rank + 1),
            "%d core columns, reference %s:%d-%d; the reference's bases: %s%s; %s; genomes with "
            "none of it in a block: %d%s; within %d bases of a record end in %d genomes%s"
            % (len(k), names0[record0[k[0]]], first - offset + 1, last - offset + 1,
               ", ".join(kinds[:4]), ", %d more" % (len(kinds) - 4) if len(kinds) > 4 else "",
               spread, len(bare),
               " (" + " ".join(genomes[g].name for g in bare[:6]) + ")" if bare else "",
               near, len(close),
               " (" + " ".join("%s %s" % (genomes[g].name, records[g][0][records[g][1][k[0]]])
                               for g in close[:4]) + ")" if close else ""))


def share(part, whole):
    return 100.0 * part / whole if whole else float("nan")


def column_scores(truth, columns, which, count):
    """(SNP recall, precision, full columns, full right share, core found) over the XMFA
    columns named by index array which."""
    right = columns.right[which]
    full = columns.bases[which] == count
    good = full & right
    ids = np.unique(columns.origin[which][good])
    ids = ids[truth.core[ids]]
    found = truth.index[ids]
    snps = int(truth.snp[found].sum())
    return (share(snps, truth.snps), share(int(right.sum()), len(which)), int(full.sum()),
            share(int(good.sum()), int(full.sum())), share(len(found), truth.columns))


def read_vcf(path):
    """(samples, positions, alleles): positions a (chrom, pos) pair per record; alleles an
    (records, 1 + samples) matrix of base codes, the reference's allele first, each sample's
    the allele its genotype names (haploid, so one digit: at most three ALT bases)."""
    samples, positions, choices, genotypes = [], [], [], []
    with open(path, "rb") as vcf:
        for line in vcf:
            if line.startswith(b"##"):
                continue
            fields = line.rstrip(b"\n").split(b"\t", 9)
            if line.startswith(b"#"):
                samples = [name.decode() for name in fields[9].split(b"\t")]
                continue
            positions.append((fields[0].decode(), int(fields[1])))
            choices.append((fields[3] + fields[4].replace(b",", b"")).ljust(4, b"N"))
            genotypes.append(fields[9])
    count = len(positions)
    letters = CODES[np.frombuffer(b"".join(choices), dtype=np.uint8).reshape(count, 4)]
    width = 2 * len(samples) - 1
    if any(len(line) != width for line in genotypes):
        sys.exit("%s: a genotype that is not one digit" % path)
    digits = np.frombuffer(b"".join(genotypes), dtype=np.uint8).reshape(count, width)[:, ::2]
    digits = (digits - ord("0")).astype(np.int64)
    alleles = np.empty((count, 1 + len(samples)), dtype=np.uint8)
    alleles[:, 0] = letters[:, 0]
    alleles[:, 1:] = np.take_along_axis(letters, digits, axis=1)
    return samples, positions, alleles


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("set_dir")
    parser.add_argument("output_dir", nargs="?")
    parser.add_argument("--xmfa-only", metavar="PATH",
                        help="score only the XMFA at PATH (another aligner's too), no core.fa "
                        "or VCF")
    parser.add_argument("--label", default="")
    parser.add_argument("--c", type=int, default=100,
                        help="the run's c: subset blocks of more gap-free columns are the core's")
    parser.add_argument("--misses", action="store_true",
                        help="where the true core columns and SNPs core.fa misses lie")
    parser.add_argument("--summary", action="store_true",
                        help="end with one line of the main figures")
    args = parser.parse_args()
    if (args.output_dir is None) == (args.xmfa_only is None):
        parser.error("give OUTPUT_DIR or --xmfa-only PATH")
    label = args.label or os.path.basename(os.path.normpath(args.set_dir))
    figures = {}

    def say(measure, text):
        print("%-24s %-26s %s" % (label, measure, text))
        figures[measure] = text.split(" %")[0].strip()

    try:
        score(args, say)
    finally:
        if args.summary:
            def get(measure):
                return figures.get(measure, "-")
            print("%s: genomes %s | core.fa SNP recall %s, precision %s, core found %s | "
                  "XMFA every-genome SNP recall %s, precision %s, core found %s | "
                  "VCF SNP recall %s, precision %s, alleles right %s"
                  % (label, get("genomes").split(" ")[0], get("core.fa SNP recall"),
                     get("core.fa precision"), get("core.fa core found"),
                     get("XMFA SNP recall"), get("XMFA precision"), get("XMFA core found"),
                     get("VCF SNP recall"), get("VCF precision"), get("VCF alleles right")))


def score(args, say):
    if args.xmfa_only:
        xmfa_path = args.xmfa_only
        if not os.path.exists(xmfa_path):
            sys.exit("%s: no such file" % xmfa_path)
    else:
        xmfa_path = os.path.join(args.output_dir, "vorlyn.xmfa")
        core_path = os.path.join(args.output_dir, "vorlyn.core.fa")
        vcf_path = os.path.join(args.output_dir, "vorlyn.vcf")
    files, blocks = read_xmfa(xmfa_path) if os.path.exists(xmfa_path) else ({}, [])
    core_names, core = (read_core(core_path) if not args.xmfa_only and os.path.exists(core_path)
                        else ([], None))
    if files:
        names = [genome_name(files[k]) for k in sorted(files)]
    elif core_names:
        names = core_names
    else:
        sys.exit("%s: neither vorlyn.xmfa nor vorlyn.core.fa" % (args.xmfa_only or
                                                                  args.output_dir))
    in_set = sorted((genome_name(f) for f in os.listdir(args.set_dir) if f.endswith(".fa")),
                    key=lambda n: (len(n), n))
    left_out = [n for n in in_set if n not in names]
    genomes = [Genome(args.set_dir, name) for name in names]
    count = len(genomes)
    slot = {k: n for n, k in enumerate(sorted(files))}
    truth = Truth(genomes)
    say("genomes", "%d/%d in the run%s" % (count, len(in_set), ", left out: " + " ".join(left_out)
                                           if left_out else ", none left out"))
    say("true core", "%d columns, %d SNPs" % (truth.columns, truth.snps))

    columns = Columns(genomes, slot, blocks, args.misses) if blocks else None
    if columns is not None and columns.wrong_letters:
        say("XMFA letters", "%d letters differ from the genome files" % columns.wrong_letters)
    elif columns is not None and args.xmfa_only:
        # Another aligner's coordinates: that its letters are the files' says they were read right.
        say("XMFA letters", "all %d bases as the genome files read"
            % int(columns.bases.astype(np.int64).sum()))

    # core.fa against the XMFA's columns.
    if args.xmfa_only:
        pass
    elif core is None:
        say("core.fa", "missing")
    elif columns is None:
        say("core.fa", "%d columns; no XMFA to place them" % core.shape[1])
    else:
        order = [names.index(n) if n in names else -1 for n in core_names]
        if sorted(order) != list(range(count)):
            sys.exit("core.fa rows %s are not the run's genomes %s" % (core_names, names))
        letters = np.empty_like(core)
        letters[order] = core
        multipliers = np.random.default_rng(7).integers(1, 2**63, size=count,
                                                        dtype=np.uint64) | np.uint64(1)
        candidates = Candidates(genomes, columns)
        core_hash = column_hashes(letters, multipliers)
        taken, reach = fit_blocks(core_hash, column_hashes(candidates.letters, multipliers),
                                  candidates.starts)
        if taken is None:
            say("core.fa", "does not fit the XMFA: %s; not scored"
                % misfit(core_hash, reach, candidates, multipliers))
        else:
            picked = np.zeros(len(candidates.widths), dtype=bool)
            picked[taken] = True
            spans = [np.arange(int(candidates.starts[k]), int(candidates.starts[k + 1]))
                     for k in taken]
            at = np.concatenate(spans) if spans else np.zeros(0, dtype=np.int64)
            if not (candidates.letters[:, at] == letters).all():
                say("core.fa", "hash matches that are not alike; not scored")
                taken = None
        if taken is not None:
            mapping = candidates.column[at]
            say("core.fa placed", "%d columns: %d of the %d XMFA blocks with a row of every "
                "genome, whole, in reference order (%d of them turned)"
                % (core.shape[1], len(taken), len(picked), int(candidates.turn[picked].sum())))
            skipped = np.flatnonzero(~picked & (candidates.widths > 0))
            widths = candidates.widths[skipped]
            # Blocks of some genomes only are written after the whole blocks: a skipped block
            # before the first of them is likely a whole block (or a subset block of every
            # genome found first).
            partial = np.flatnonzero((columns.rows >= 2) & (columns.rows < count))
            first_partial = int(partial[0]) if len(partial) else len(blocks)
            early = int((candidates.block[skipped] < first_partial).sum())
            say("core.fa skipped", "%d blocks, %d gap-free columns, the largest %d; %d blocks "
                "without a gap-free column; %d of the skipped before the XMFA's first block of "
                "some genomes only (%s)"
                % (len(skipped), int(widths.sum()), int(widths.max()) if len(widths) else 0,
                   int((candidates.widths == 0).sum()), early,
                   "block %d" % (first_partial + 1) if len(partial) else "none"))
            large = skipped[widths > args.c]
            if len(large):
                say("core.fa exact", "no: %d skipped blocks of more than c=%d gap-free columns "
                    "(%s)" % (len(large), args.c, ", ".join(
                        describe_block(columns, int(candidates.block[k]),
                                       int(candidates.widths[k])) for k in large[:5])))
            else:
                say("core.fa exact", "yes: the gap-free columns of every XMFA block of every "
                    "genome but %d of c=%d such columns or fewer" % (len(skipped), args.c))
            recall, precision, full, full_right, found = column_scores(truth, columns,
                                                                       mapping, count)
            say("core.fa SNP recall", "%6.2f %%" % recall)
            say("core.fa precision", "%6.2f %% of %d columns right" % (precision, len(mapping)))
            say("core.fa full columns", "%d, %6.2f %% right" % (full, full_right))
            say("core.fa core found", "%6.2f %% of the true core columns" % found)
            if args.misses:
                report_misses(say, truth, genomes, columns, candidates.block[picked], mapping)

    if columns is not None:
        every = np.flatnonzero(columns.every[columns.block_of])
        recall, precision, full, full_right, found = column_scores(truth, columns, every, count)
        say("XMFA every-genome blocks", "%d blocks, %d columns" % (int(columns.every.sum()),
                                                                   len(every)))
        say("XMFA SNP recall", "%6.2f %%" % recall)
        say("XMFA precision", "%6.2f %% of the columns right" % precision)
        say("XMFA full columns", "%d, %6.2f %% right" % (full, full_right))
        say("XMFA core found", "%6.2f %% of the true core columns" % found)

    if args.xmfa_only:
        return
    if not os.path.exists(vcf_path):
        say("VCF", "missing")
        return
    samples, positions, alleles = read_vcf(vcf_path)
    reference = genomes[0]
    records = len(positions)
    if not records:
        say("VCF SNP recall", "%6.2f %% (no record)" % 0.0)
        return
    where = np.empty(records, dtype=np.int64)
    chroms = np.array([chrom for chrom, _ in positions])
    spots = np.array([pos for _, pos in positions], dtype=np.int64)
    for chrom in np.unique(chroms):
        offset, length = reference.records.get(chrom, (None, None)) if len(
            reference.records) > 1 else next(iter(reference.records.values()))
        if offset is None:
            sys.exit("VCF: no reference record %s" % chrom)
        on = chroms == chrom
        if (spots[on] > length).any() or (spots[on] < 1).any():
            sys.exit("VCF: a position outside record %s" % chrom)
        where[on] = offset + spots[on] - 1
    origins = reference.truth[where] >> 1
    turned = (reference.truth[where] & 1) == 1
    in_core = truth.core[origins]
    k = truth.index[origins]
    right = in_core & truth.snp[np.maximum(k, 0)]
    hit = np.unique(origins[right])
    say("VCF SNP recall", "%6.2f %%" % share(len(hit), truth.snps))
    say("VCF precision", "%6.2f %% of %d records" % (share(int(right.sum()), records), records))
    # Records at origins some genome holds twice or more (a duplicated segment), or not at all.
    copies = np.stack([np.bincount(g.truth >> 1, minlength=len(truth.core))[origins]
                       for g in genomes])
    repeated = ~in_core & (copies >= 1).all(axis=0) & (copies > 1).any(axis=0)
    say("VCF wrong, why", "%d at origins repeated in some genome, %d missing from some genome, "
        "%d of the core but no SNP" % (int(repeated.sum()), int((~in_core & ~repeated).sum()),
                                       int((in_core & ~right).sum())))
    # Each genome's allele of every record against its base of the position's origin, on the
    # reference's forward strand.
    rows = np.array([0] + [names.index(s) for s in samples])
    expected = truth.bases[rows][:, np.maximum(k, 0)]
    expected = np.where(turned, 3 - expected, expected)
    alike = in_core & (alleles.T == expected).all(axis=0)
    say("VCF alleles right", "%6.2f %% of the records" % share(int(alike.sum()), records))


if __name__ == "__main__":
    main()
