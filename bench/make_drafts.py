#!/usr/bin/python3
"""Turns a simulated genome set into draft assemblies of the same genomes, truth carried along.

Reads a set made by bench/make_genome_set.py --truth (leafK.fa and leafK.truth.npy, set.ini
naming the reference and the queries) and writes, in OUT_DIR, every genome but the reference
cut into N contigs (N uniform in [--least-contigs, --most-contigs], each contig at least
--shortest bases), the contigs shuffled and about half of them reverse-complemented, one FASTA
record each, named <genome>_c<k> (k its place in the file, from 1). The reference is copied as
it is.

leafK.truth.npy keeps its meaning: one int64 per base of the file, the records joined in file
order, origin * 2 + 1 where the base reads the other strand of its origin (a reversed contig's
origins are reversed and their strand bit flipped). bench/score_core.py reads it with the
records' lengths from the FASTA file. set.ini and tree.nwk are copied, set.ini's comment line
naming the drafts.

Usage: bench/make_drafts.py SET_DIR OUT_DIR [--seed S] [--least-contigs 50]
                            [--most-contigs 150] [--shortest 500]
The same arguments always give the same bytes. NumPy (Debian python3-numpy).
"""

import argparse
import configparser
import os
import shutil
import sys

import numpy as np

LETTERS = np.frombuffer(b"ACGT", dtype=np.uint8)
CODES = np.full(256, 255, dtype=np.uint8)
for _code, _letter in enumerate(b"ACGT"):
    CODES[_letter] = _code
    CODES[_letter + 32] = _code


def read_single_fasta(path):
    """The base codes (0..3) of a FASTA file of one record."""
    with open(path, "rb") as fasta:
        data = fasta.read()
    if data.count(b">") != 1:
        sys.exit("%s: expected one FASTA record" % path)
    body = data[data.index(b"\n") + 1:].replace(b"\n", b"").replace(b"\r", b"")
    codes = CODES[np.frombuffer(body, dtype=np.uint8)]
    if (codes == 255).any():
        sys.exit("%s: letters other than A, C, G, T" % path)
    return codes


def lines_of(codes):
    """The bases as text, 80 a line, each line ending in a line feed."""
    text = LETTERS[codes]
    full = len(text) // 80 * 80
    lines = np.empty((full // 80, 81), dtype=np.uint8)
    lines[:, :80] = text[:full].reshape(-1, 80)
    lines[:, 80] = ord("\n")
    tail = text[full:].tobytes() + b"\n" if full < len(text) else b""
    return lines.tobytes() + tail


def cut_points(rng, length, count, shortest):
    """count - 1 sorted cut positions leaving every piece at least shortest bases."""
    slack = length - count * shortest
    free = np.sort(rng.integers(0, slack + 1, size=count - 1))
    return free + shortest * np.arange(1, count, dtype=np.int64)


def make_draft(rng, name, codes, truth, args):
    """The FASTA bytes and the truth of the draft of one genome."""
    most = min(args.most_contigs, len(codes) // args.shortest)
    least = min(args.least_contigs, most)
    if most < 1:
        sys.exit("%s: %d bases cannot make a contig of %d" % (name, len(codes), args.shortest))
    count = int(rng.integers(least, most + 1))
    bounds = np.concatenate([[0], cut_points(rng, len(codes), count, args.shortest),
                             [len(codes)]])
    order = rng.permutation(count)
    reverse = rng.random(count) < 0.5
    text, origins = [], []
    for k, piece in enumerate(order, start=1):
        start, end = int(bounds[piece]), int(bounds[piece + 1])
        piece_codes, piece_truth = codes[start:end], truth[start:end]
        if reverse[k - 1]:
            piece_codes = (3 - piece_codes[::-1]).astype(np.uint8)
            piece_truth = piece_truth[::-1] ^ 1
        text.append((">%s_c%d\n" % (name, k)).encode())
        text.append(lines_of(piece_codes))
        origins.append(piece_truth)
    return b"".join(text), np.concatenate(origins).astype(np.int64)


def set_genomes(ini_path):
    """The reference's file name and the queries' file names, in the order set.ini gives."""
    config = configparser.ConfigParser(interpolation=None, comment_prefixes=(";", "#"))
    config.optionxform = str
    config.read(ini_path)
    reference = config["Reference"]["file"]
    queries = []
    k = 1
    while "file%d" % k in config["Query"]:
        queries.append(config["Query"]["file%d" % k])
        k += 1
    return reference, queries


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("set_dir")
    parser.add_argument("out_dir")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--least-contigs", type=int, default=50)
    parser.add_argument("--most-contigs", type=int, default=150)
    parser.add_argument("--shortest", type=int, default=500)
    args = parser.parse_args()
    if not 1 <= args.least_contigs <= args.most_contigs or args.shortest < 1:
        parser.error("need 1 <= --least-contigs <= --most-contigs and --shortest >= 1")

    ini = os.path.join(args.set_dir, "set.ini")
    reference, queries = set_genomes(ini)
    os.makedirs(args.out_dir, exist_ok=True)
    for name in (reference, "tree.nwk"):
        if os.path.exists(os.path.join(args.set_dir, name)):
            shutil.copyfile(os.path.join(args.set_dir, name), os.path.join(args.out_dir, name))
    base = reference[: -len(".fa")]
    shutil.copyfile(os.path.join(args.set_dir, base + ".truth.npy"),
                    os.path.join(args.out_dir, base + ".truth.npy"))

    for index, file_name in enumerate(queries, start=1):
        name = file_name[: -len(".fa")]
        codes = read_single_fasta(os.path.join(args.set_dir, file_name))
        truth = np.load(os.path.join(args.set_dir, name + ".truth.npy"))
        if len(truth) != len(codes):
            sys.exit("%s: %d bases but %d origins" % (name, len(codes), len(truth)))
        # A stream of its own per genome: a genome's draft does not depend on the others.
        rng = np.random.default_rng([args.seed, index])
        text, origins = make_draft(rng, name, codes, truth, args)
        with open(os.path.join(args.out_dir, file_name), "wb") as out:
            out.write(text)
        np.save(os.path.join(args.out_dir, name + ".truth.npy"), origins)

    with open(ini) as source:
        lines = source.read().split("\n")
    if lines and lines[0].startswith(";"):
        lines[0] += "; drafts: %d-%d contigs of %d bases or more, seed %d" % (
            args.least_contigs, args.most_contigs, args.shortest, args.seed)
    with open(os.path.join(args.out_dir, "set.ini"), "w") as out:
        out.write("\n".join(lines))


if __name__ == "__main__":
    main()
