// A block's rows in the coordinates of the genome files: the stored sequence a run aligns is
// every record of a genome one after the other, each read on the strand the loader kept and
// without the letters it dropped (N and the like); a row of a block gives the record and the
// interval of the file instead. Walking a row's bases column by column tells where the block
// must be cut: where the next base lies in another record, or after dropped letters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "align/alignment.h"
#include "base/framework.h"

namespace vorlyn {

// The records of a genome; a run state made without them reads the genome as one record.
std::vector<SequenceRecord> recordsOf(const Framework& framework, std::size_t genome);

// The index of the record of a genome that holds stored position; the records cover the
// sequence without gaps, in stored order.
std::size_t recordAt(const std::vector<SequenceRecord>& records, std::int64_t position);

// Whether the file has letters the loader dropped between the stored positions one and
// other (neighbours) of a record: a block may not span them.
bool droppedBetween(const SequenceRecord& record, std::int64_t one, std::int64_t other);

// A gapped row read on the other strand.
std::string reverseComplementRow(const std::string& row);

// One genome's part of the cluster being cut: where its next base lies and which record the
// bases of the current block belong to.
struct RowWalk {
  const std::vector<SequenceRecord>* records = nullptr;
  bool forward = true;         // stored strand of the row
  std::int64_t next = 0;       // stored position of the row's next base
  bool seen = false;           // the current block holds a base of this genome
  std::size_t record = 0;
  std::int64_t first = 0;      // stored positions of the block's first and last base
  std::int64_t last = 0;
};

// The block row of a walk's bases (absent when the walk saw none), text its gapped row.
BlockRow closeRow(const RowWalk& walk, const std::string& text);

}  // namespace vorlyn
