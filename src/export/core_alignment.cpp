// The core-genome alignment: every column of the alignment in which every genome has a base,
// from the aligned blocks of every genome (the whole blocks and the subset blocks that hold
// every genome) in reference order, the reference on its forward strand; one FASTA record per
// genome named by the genome's label (as the VCF names its samples), all of one length (when no
// column holds every genome, each record is its name line alone). Regions the aligner left
// unaligned, text aligned to nothing and every column with a gap stay out.
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

#include "align/block_rows.h"
#include "base/genome_labels.h"
#include "base/output_file.h"
#include "export/format_names.h"
#include "export/formats.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

// A block the core takes, where its reference row lies: the reference's records in stored
// order, and within one the stored order of the row's bases.
struct CoreBlock {
  const AlignmentBlock* block = nullptr;
  std::size_t record = 0;
  std::int64_t storedStart = 0;
  bool turn = false;  // the reference row reads the stored reverse strand
};

std::vector<CoreBlock> coreBlocks(const Framework& framework, const Alignment& alignment) {
  const std::vector<SequenceRecord> records = recordsOf(framework, 0);
  std::vector<CoreBlock> taken;
  for (const AlignmentBlock& block : alignment.blocks) {
    if (!block.inCore()) continue;
    const BlockRow& reference = block.rows.front();
    const bool reversed = records.at(reference.record).reversed;
    // A reversed record's stored bases read its file backwards.
    taken.push_back({&block, reference.record, reversed ? -reference.end : reference.start,
                     reference.forward == reversed});
  }
  std::stable_sort(taken.begin(), taken.end(), [](const CoreBlock& left, const CoreBlock& right) {
    return std::tie(left.record, left.storedStart) < std::tie(right.record, right.storedStart);
  });
  return taken;
}

}  // namespace

void writeCoreAlignment(const Framework& framework, const Alignment& alignment,
                        const std::string& path) {
  const std::vector<std::string> labels = sampleNames(genomeLabels(framework));
  const std::vector<CoreBlock> blocks = coreBlocks(framework, alignment);
  // Per block, its core columns in the order the core takes them; every genome's row is then
  // made and written on its own, so that one row at a time is held.
  std::vector<std::vector<std::size_t>> columns(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::vector<bool> mask = blocks[b].block->everyGenomeMask();
    const std::size_t width = mask.size();
    for (std::size_t k = 0; k < width; ++k) {
      const std::size_t column = blocks[b].turn ? width - 1 - k : k;
      if (mask[column]) columns[b].push_back(column);
    }
  }
  OutputFile out(path);
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    std::string row;
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const std::string& text = blocks[b].block->rows.at(g).text;
      for (const std::size_t column : columns[b]) {
        row += blocks[b].turn ? complementBase(text[column]) : text[column];
      }
    }
    // Without a column every genome keeps its record, of no bases: no empty line under it.
    out << '>' << labels.at(g) << '\n';
    if (!row.empty()) writeTextBlock(out, row);
  }
  out.close();
}

}  // namespace vorlyn
