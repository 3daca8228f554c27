/*
 * Sums up a loaded genome file in one pass over its records, then finds the N50 from their sorted
 * lengths.
 */
#include "base/run_record.h"

#include <algorithm>
#include <functional>

namespace vorlyn {

GenomeFacts genomeFacts(const std::string& path, const std::vector<SequenceRecord>& records) {
  GenomeFacts facts;
  facts.path = path;
  facts.records = records.size();
  std::vector<std::int64_t> lengths;
  std::int64_t letters = 0;
  for (const SequenceRecord& record : records) {
    facts.bases += record.length;
    lengths.push_back(record.fileLength());
    letters += lengths.back();
  }
  std::sort(lengths.begin(), lengths.end(), std::greater<>());
  std::int64_t held = 0;
  for (const std::int64_t length : lengths) {
    held += length;
    // Doubling avoids halving an odd total: lengths 4, 3 and 2 hold 9 letters, 4 falls short, 4 +
    // 3 reaches half, so n50 is 3.
    if (2 * held >= letters) {
      facts.n50 = length;
      break;
    }
  }
  return facts;
}

}  // namespace vorlyn
