"""Reads VORLYN's exports with Biopython and holds every row to the genome files: the gapped
row without its gaps must be the named record's stretch at the given positions and strand.

usage: check_exports.py OUTPUT_DIR LABEL=FILE ... ; prints one line of counts, exit 1 on a fault.
"""
import gzip
import sys

from Bio import AlignIO, SeqIO
from Bio.Seq import Seq


def records_of(path):
    with open(path, "rb") as probe:
        compressed = probe.read(2) == b"\x1f\x8b"
    handle = gzip.open(path, "rt") if compressed else open(path)
    with handle:
        return {record.id: str(record.seq).upper() for record in SeqIO.parse(handle, "fasta")}


def stretch(sequence, start, end, strand):
    piece = sequence[start:end]
    return piece if strand == 1 else str(Seq(piece).reverse_complement())


def main():
    output = sys.argv[1]
    files = dict(argument.split("=", 1) for argument in sys.argv[2:])
    genomes = {label: records_of(path) for label, path in files.items()}
    faults = []
    counts = {}

    # XMFA: the sequence numbers name the files in the header.
    numbered = {}
    with open(output + "/vorlyn.xmfa") as handle:
        for line in handle:
            if line.startswith("#Sequence") and "File\t" in line:
                number = line[len("#Sequence"):line.index("File")]
                path = line.split("\t", 1)[1].strip()
                label = next(l for l, p in files.items() if p.endswith(path) or path.endswith(p))
                numbered[number] = label
    blocks = list(AlignIO.parse(output + "/vorlyn.xmfa", "mauve"))
    for block in blocks:
        for row in block:
            record = row.id.rsplit("/", 1)[0]
            sequence = genomes[numbered[row.name]][record]
            start, end = row.annotations["start"], row.annotations["end"]
            if end > len(sequence):
                faults.append(f"xmfa {row.id} ends beyond its record")
            if str(row.seq).replace("-", "") != stretch(sequence, start, end,
                                                        row.annotations["strand"]):
                faults.append(f"xmfa {row.id} is not its record's stretch")
    counts["xmfa"] = len(blocks)

    blocks = list(AlignIO.parse(output + "/vorlyn.maf", "maf"))
    for block in blocks:
        for row in block:
            label, record = row.id.split(".", 1)
            sequence = genomes[label][record]
            note = row.annotations
            if note["srcSize"] != len(sequence):
                faults.append(f"maf {row.id} srcSize {note['srcSize']} != {len(sequence)}")
            oriented = sequence if note["strand"] == 1 else str(Seq(sequence).reverse_complement())
            expected = oriented[note["start"]:note["start"] + note["size"]]
            if str(row.seq).replace("-", "") != expected:
                faults.append(f"maf {row.id} at {note['start']} is not its record's stretch")
    counts["maf"] = len(blocks)

    core = AlignIO.read(output + "/vorlyn.core.fa", "fasta")
    counts["core"] = core.get_alignment_length()

    reference = genomes[list(files)[0]]
    snps = 0
    with open(output + "/vorlyn.vcf") as handle:
        for line in handle:
            if line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if reference[fields[0]][int(fields[1]) - 1] != fields[3]:
                faults.append(f"vcf {fields[0]}:{fields[1]} REF {fields[3]} is not the reference base")
            snps += 1
    counts["vcf"] = snps

    for fault in faults[:20]:
        print(fault)
    print(" ".join(f"{key}={value}" for key, value in counts.items()))
    sys.exit(1 if faults else 0)


main()
