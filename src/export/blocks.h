// The aligned clusters cut into export blocks: every block lies within one record of every
// genome, and every row carries its record and its interval there, in the orientation of the
// genome file. The exporters of every format read these blocks, so the coordinate arithmetic
// of records, strands and reversed genomes lives here alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/framework.h"

namespace vorlyn {

struct BlockRow {
  bool present = false;     // the genome has at least one base in the block
  std::size_t record = 0;   // index into framework.records[genome]
  std::int64_t start = 0;   // 0-based start within the record, as the file has it
  std::int64_t end = 0;     // exclusive
  bool forward = true;      // the row reads the record's forward strand in the file
  std::string text;         // the gapped row; "-" where the genome has no base
};

struct ExportBlock {
  std::size_t cluster = 0;  // index into framework.clusters; clusters.size() for a subset block
  std::vector<BlockRow> rows;  // one per genome, all texts of one width
  // False for a region the aligner left unaligned: its rows are each genome's text gap-filled
  // to the longest, and no column of them aligns bases. Such a block never counts as aligned
  // columns (core alignment, VCF); XMFA and MAF give each of its rows as a block of its own.
  bool aligned = true;
  // Column ranges [first, second) of an aligned block that hold text aligned to nothing: a
  // genome's part of a stretch between two clusters that showed no homology with the others.
  // Only one row has bases there; the core alignment leaves them out.
  std::vector<std::pair<std::size_t, std::size_t>> solitary;
  // Homology of some genomes only, found outside every cluster (export/subsets.h): the genomes
  // without it are absent rows. The core alignment and the VCF take no such block.
  bool subset = false;

  std::size_t width() const { return rows.empty() ? 0 : rows.front().text.size(); }
  // Whether the core alignment and the VCF take the block's columns: an aligned block of every
  // genome.
  bool inCore() const { return aligned && !subset; }
  // The columns the core alignment takes from the block: all but those aligned to nothing.
  std::size_t coreWidth() const {
    std::size_t columns = width();
    for (const auto& [first, end] : solitary) columns -= end - first;
    return columns;
  }
};

// Whether a cluster holds c matched bases or fewer (framework.c). Step 5 drops such clusters but
// the last in reference order, which the framework files keep; two unrelated genomes can share
// that much by chance, so no export takes it (no block, no column of the core alignment or the
// VCF, nothing in the picture of the clusters).
bool shortCluster(const Framework& framework, const Cluster& cluster);

// Every aligned cluster but the short ones in reference order, turned so that the reference reads
// its forward strand; a short cluster's bases are left to the subset search, as are those of
// every cluster Step 5 dropped. With the built-in aligner (doalign 3), a cluster whose MUMs
// found, in a few genomes, the copy of a duplicated segment that lies away from its neighbours
// gives way to the copy in line when those genomes hold one there; clusters that follow one
// another in every genome, on one strand relative to the reference, form one whole block: the
// stretch between two of them is aligned too (export/stretches.h), as many stretches at once as
// the run has threads, and a genome's text there that shows no homology keeps columns of its
// own; the ends of the clusters' MUMs that lie next to a gap are aligned again
// (export/mum_ends.h), and the ends of every whole block reach into the free bases beside them as
// far as the homology runs (export/block_ends.h). The blocks are cut at every column where a
// genome's next base lies in another record or after letters of its file that the loader dropped
// (N and the like), so that every row's interval holds exactly its bases and gives the file's
// own positions, and around every region the aligner left unaligned. An aligned cluster whose
// rows do not spell the cluster's stretch of every genome cannot be placed; it is left out with
// one warning on standard error. With subsets and the built-in aligner, the bases outside every
// block are then searched for homology among some of the genomes (export/subsets.h), and each
// piece found follows as a subset block.
std::vector<ExportBlock> exportBlocks(const Framework& framework, bool subsets = false);

// The bases of a row, its gaps left out.
std::string withoutGaps(std::string_view row);

// The columns [first, end) from a row's first base to its last; (the row's width, 0) when it
// holds none, so that neither a range from its first base nor one up to its end takes a column.
std::pair<std::size_t, std::size_t> baseSpan(std::string_view row);

// The index of the record of a genome that holds stored position; the records cover the
// sequence without gaps, in stored order.
std::size_t recordAt(const std::vector<SequenceRecord>& records, std::int64_t position);

// The name a genome goes by in the exports: its file name without directories and without the
// extensions .gz, .fa, .fasta, .fna, .fas, .seq (e.g. "HS11286" for "data/HS11286.fa.gz").
std::string genomeLabel(const Framework& framework, std::size_t genome);

// genomeLabel for every genome, made unique by appending "_<g>" (g the genome number from 0)
// to a label an earlier genome already has, and more where that is taken too (uniqueNames).
std::vector<std::string> genomeLabels(const Framework& framework);

// Names each format allows, made from the run's own (record names, genome labels): every byte
// a format does not allow in a name becomes "_"; a name so changed that meets another name is
// set apart by uniqueNames. A name the format allows stays as it is. The exporters keep the
// original beside the changed name where the format has a place for it.
//   VCF CHROM and contig IDs: the characters [0-9A-Za-z!#$%&+./:;?@^_|~-] (a comma, "<", ">" or
//   "=" would break the header line that names the contig).
std::vector<std::string> vcfContigNames(const std::vector<std::string>& names);
//   VCF samples and the rows of the core alignment: no blank or control byte.
std::vector<std::string> sampleNames(const std::vector<std::string>& labels);
//   MAF, the genome part of a source "<label>.<record>": no dot either, as readers split the
//   source at its first dot.
std::vector<std::string> mafLabels(const std::vector<std::string>& labels);

}  // namespace vorlyn
