// The aligned clusters cut into export blocks: every block lies within one record of every
// genome, and every row carries its record and its interval there, in the orientation of the
// genome file. The exporters of every format read these blocks, so the coordinate arithmetic
// of records, strands and reversed genomes lives here alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
  std::size_t cluster = 0;  // index into framework.clusters
  std::vector<BlockRow> rows;  // one per genome, all texts of one width

  std::size_t width() const { return rows.empty() ? 0 : rows.front().text.size(); }
};

// Every aligned cluster in reference order, turned so that the reference reads its forward
// strand, cut at every column where a genome's next base lies in another record or after
// letters of its file that the loader dropped (N and the like), so that every row's interval
// holds exactly its bases and gives the file's own positions. An aligned
// cluster whose rows do not spell the cluster's stretch of every genome cannot be placed; it is
// left out with one warning on standard error.
std::vector<ExportBlock> exportBlocks(const Framework& framework);

// The index of the record of a genome that holds stored position; the records cover the
// sequence without gaps, in stored order.
std::size_t recordAt(const std::vector<SequenceRecord>& records, std::int64_t position);

// The name a genome goes by in the exports: its file name without directories and without the
// extensions .gz, .fa, .fasta, .fna, .fas, .seq (e.g. "HS11286" for "data/HS11286.fa.gz").
std::string genomeLabel(const Framework& framework, std::size_t genome);

// genomeLabel for every genome, made unique by appending "_<g>" (g the genome number from 0)
// to a label an earlier genome already has.
std::vector<std::string> genomeLabels(const Framework& framework);

}  // namespace vorlyn
