// The whole-genome alignment of a run: what the run aligned of its genomes once the framework
// was finished, as blocks of gapped columns. It is built once (buildAlignment,
// align/build_alignment.h) and every export reads it; none aligns anything of its own. Every
// block lies within one record of every genome, and every row carries its record and its
// interval there, in the orientation of the genome file, so the coordinate arithmetic of
// records, strands and reversed genomes lives in the building alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

struct AlignmentBlock {
  std::size_t cluster = 0;  // index into framework.clusters; clusters.size() for a subset block
  std::vector<BlockRow> rows;  // one per genome, all texts of one width
  // False for a region the aligner left unaligned: its rows are each genome's text gap-filled
  // to the longest, and no column of them aligns bases. Such a block never counts as aligned
  // columns (core alignment, VCF); XMFA and MAF give each of its rows as a block of its own.
  bool aligned = true;
  // Column ranges [first, second) of an aligned block that hold text aligned to nothing else: a
  // genome's part of a stretch between two clusters that showed no homology with the others, or
  // past a breakpoint at a block's edge the part of a group of genomes that the others do not
  // share. Some genomes only have bases there; the core alignment leaves them out.
  std::vector<std::pair<std::size_t, std::size_t>> solitary;
  // Homology of some genomes only, found outside every cluster (align/subsets.h): the genomes
  // without it are absent rows. A subset block in which every genome has bases is a block of
  // every genome like a whole block's.
  bool subset = false;
  // A subset block each of whose genomes' bases lie beside a whole block (between two of them,
  // or between one and a record's end): homology in line with what the clusters hold, such as
  // the bases at a draft's contig ends.
  bool besideWholeBlocks = false;
  // Whether the core alignment and the VCF take the block's columns (buildAlignment sets it): an
  // aligned block in which every genome has bases, whole, or found by the subset search beside
  // whole blocks or with more than c columns in which every genome has a base (a block as short
  // as a cluster of c matched bases or fewer, away from every cluster, can be a match by chance).
  bool core = false;

  std::size_t width() const { return rows.empty() ? 0 : rows.front().text.size(); }
  // Whether every genome has bases in the block.
  bool holdsEveryGenome() const;
  bool inCore() const { return core; }
  // Per column, whether every genome has a base there, outside the solitary ranges: in a block
  // the core takes, the columns of the core alignment.
  std::vector<bool> everyGenomeMask() const;
  // The columns in which every genome has a base.
  std::size_t everyGenomeColumns() const;
  // The columns the core alignment takes from the block (none when it is not inCore).
  std::size_t coreWidth() const { return core ? everyGenomeColumns() : 0; }
};

struct Alignment {
  // The blocks of the aligned clusters in reference order (whole blocks, and the regions the
  // aligner left unaligned as blocks of their own), then the subset blocks in the order found.
  std::vector<AlignmentBlock> blocks;

  // The columns the core alignment and the VCF take, over every block.
  std::size_t coreColumns() const;
  // How many blocks hold the homology of some genomes only.
  std::size_t subsetBlocks() const;
};

// Whether a cluster holds c matched bases or fewer (framework.c). Step 5 drops such clusters but
// the last in reference order, which the framework files keep; two unrelated genomes can share
// that much by chance, so the alignment takes none (no block, no column of the core alignment or
// the VCF, nothing in the picture of the clusters).
bool shortCluster(const Framework& framework, const Cluster& cluster);

}  // namespace vorlyn
