// The columns of the core-genome alignment, taken once for every file made of them (the core
// alignment, its SNP columns and constant sites, the SNP distances): the blocks the core takes,
// in reference order, and which of their columns, in the order the core takes them. A genome's
// row over them is made when asked for, one at a time, so that no file holds the whole core in
// memory at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "align/alignment.h"
#include "base/framework.h"

namespace vorlyn {

class CoreColumns {
 public:
  CoreColumns(const Framework& framework, const Alignment& alignment);
  // The columns point into the alignment's rows: it must outlive them.
  CoreColumns(const Framework& framework, Alignment&& alignment) = delete;

  // The rows' names, the genomes' labels as sampleNames makes them, in genome order.
  const std::vector<std::string>& names() const { return names_; }
  std::size_t rowCount() const { return names_.size(); }
  std::size_t width() const { return width_; }
  // The genome's row over every core column, on the reference's forward strand.
  std::string row(std::size_t genome) const;
  // Hands every core column's place on the reference to take, in core order: the reference's
  // base there as a 0-based place in its kept bases, its records joined in file order and each
  // read as the file reads it (the VCF's POS, less one, plus the kept bases of the records
  // before). One at a time, as the rows are made, so that no list of the whole core is held.
  void forEachReferencePosition(const std::function<void(std::int64_t)>& take) const;

 private:
  // A block the core takes, the reference row's place in it and its core columns.
  struct Block {
    const AlignmentBlock* block = nullptr;
    std::size_t record = 0;         // the reference's record, in stored order
    std::int64_t storedStart = 0;   // where the reference row starts in the stored bases
    bool turn = false;              // the reference row reads the stored reverse strand
    std::int64_t recordOffset = 0;  // the reference's bases before the record, in file order
    std::vector<std::size_t> columns;  // in the order the core takes them
  };

  std::vector<std::string> names_;
  std::vector<Block> blocks_;
  std::size_t width_ = 0;
};

// What one core column holds over every row: a bit per base of A, C, G, T found there in
// either case (kBaseBit << baseCode), and kOtherBit when some row holds any other byte.
using ColumnBases = std::uint8_t;
inline constexpr ColumnBases kBaseBit = 1;
inline constexpr ColumnBases kOtherBit = 16;

// Per core column, in core order.
std::vector<ColumnBases> columnBases(const CoreColumns& core);

// The two-bit code of A, C, G, T in either case (the files made of the core count a lower-case
// base as its upper-case one); kNoBase for any other byte.
std::uint32_t caseFreeBaseCode(char byte);

// How many different bases of A, C, G, T the column holds.
int baseVariety(ColumnBases column);
// A column with two bases or more and nothing but A, C, G, T: a SNP column.
bool snpColumn(ColumnBases column);
// The base code of a column of one base in every row; kNoBase for any other column.
std::uint32_t constantBase(ColumnBases column);

}  // namespace vorlyn
