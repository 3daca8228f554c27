/*
 * Picks the columns of the core from the alignment's blocks and reads rows, reference positions
 * and per-column base sets off them. The constructor settles each block's direction and column
 * order and sorts the blocks once; row and forEachReferencePosition then walk the same lists, so
 * their k-th results belong to the same column. columnBases folds the rows into one byte per
 * column, which the last three functions classify without the rows.
 */
#include "export/core_columns.h"

#include <algorithm>
#include <bit>
#include <tuple>

#include "align/block_rows.h"
#include "align/gapped_rows.h"
#include "base/genome_labels.h"
#include "export/format_names.h"
#include "genome/genome.h"

namespace vorlyn {

CoreColumns::CoreColumns(const Framework& framework, const Alignment& alignment)
    : names_(sampleNames(genomeLabels(framework))) {
  const std::vector<SequenceRecord> records = recordsOf(framework, 0);
  const std::int64_t referenceLength = framework.genomeLength(0);
  for (const AlignmentBlock& block : alignment.blocks) {
    if (!block.inCore()) continue;
    const BlockRow& reference = block.rows.front();
    const SequenceRecord& record = records.at(reference.record);
    // With reversed records of 30 and 70 bases stored in that order, the first gets offset 100 - 0
    // - 30 = 70 and the second 0. File intervals [2, 5) and [10, 14) get the keys -5 and -14, so
    // the later one in the file sorts first, as it is stored.
    const bool reversed = record.reversed;
    // A reversed record's stored bases read its file backwards, and so do its records: the
    // records stored after it come before it in the file.
    Block taken{&block,
                reference.record,
                reversed ? -reference.end : reference.start,
                reference.forward == reversed,
                reversed ? referenceLength - record.start - record.length : record.start,
                {}};
    const std::vector<bool> mask = block.everyGenomeMask();
    const std::size_t blockWidth = mask.size();
    for (std::size_t k = 0; k < blockWidth; ++k) {
      const std::size_t column = taken.turn ? blockWidth - 1 - k : k;
      if (mask[column]) taken.columns.push_back(column);
    }
    width_ += taken.columns.size();
    blocks_.push_back(std::move(taken));
  }
  std::stable_sort(blocks_.begin(), blocks_.end(), [](const Block& left, const Block& right) {
    return std::tie(left.record, left.storedStart) < std::tie(right.record, right.storedStart);
  });
}

std::string CoreColumns::row(std::size_t genome) const {
  std::string row;
  row.reserve(width_);
  for (const Block& taken : blocks_) {
    const std::string& text = taken.block->rows.at(genome).text;
    for (const std::size_t column : taken.columns) {
      // The columns of a turned block already run backwards, so complementing each base completes
      // the reverse complement: AACG gives CGTT.
      row += taken.turn ? complementBase(text[column]) : text[column];
    }
  }
  return row;
}

void CoreColumns::forEachReferencePosition(const std::function<void(std::int64_t)>& take) const {
  std::vector<std::int64_t> before;  // reference bases of the block before each column
  for (const Block& taken : blocks_) {
    const BlockRow& reference = taken.block->rows.front();
    before.assign(reference.text.size(), 0);
    std::int64_t bases = 0;
    for (std::size_t column = 0; column < reference.text.size(); ++column) {
      before[column] = bases;
      bases += reference.text[column] != kGap;
    }
    // For the reference text A-CG at [10, 13), the last column has two bases before it: position
    // 12 on the forward strand, 13 - 1 - 2 = 10 on the reverse.
    for (const std::size_t column : taken.columns) {
      take(taken.recordOffset + (reference.forward ? reference.start + before[column]
                                                   : reference.end - 1 - before[column]));
    }
  }
}

std::uint32_t caseFreeBaseCode(char byte) {
  return baseCode(byte >= 'a' && byte <= 'z' ? static_cast<char>(byte - 'a' + 'A') : byte);
}

std::vector<ColumnBases> columnBases(const CoreColumns& core) {
  std::vector<ColumnBases> bases(core.width(), 0);
  for (std::size_t g = 0; g < core.rowCount(); ++g) {
    const std::string row = core.row(g);
    for (std::size_t k = 0; k < row.size(); ++k) {
      const std::uint32_t code = caseFreeBaseCode(row[k]);
      // Codes 0 to 3 set the bits 1, 2, 4 and 8, below kOtherBit.
      bases[k] |= code == kNoBase ? kOtherBit : static_cast<ColumnBases>(kBaseBit << code);
    }
  }
  return bases;
}

int baseVariety(ColumnBases column) {
  // kOtherBit - 1 is 15, which masks the other bytes' bit out of the count.
  return std::popcount(static_cast<unsigned>(column & (kOtherBit - 1)));
}

bool snpColumn(ColumnBases column) {
  return (column & kOtherBit) == 0 && baseVariety(column) >= 2;
}

std::uint32_t constantBase(ColumnBases column) {
  if ((column & kOtherBit) != 0 || baseVariety(column) != 1) return kNoBase;
  // Exactly one base bit is set here, so its index is the code: 4 gives 2.
  return static_cast<std::uint32_t>(std::countr_zero(static_cast<unsigned>(column)));
}

}  // namespace vorlyn
