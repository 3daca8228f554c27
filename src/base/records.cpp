/*
 * Builds the match records and keeps their derived fields in step with the per-genome coordinates.
 * Ids come from a plain counter per type, so building records on several threads at once needs
 * outside locking. Clusters hold copies of MUMs that keep their ids, which is how a member is
 * found again in the run's MUM list.
 */
#include "base/records.h"

#include <algorithm>

#include "base/sequence_record.h"
#include "base/strand.h"

namespace vorlyn {

// A region's shortest length saturates at kNoGenomeMinLength: the genome loader refuses every
// genome that would reach it.
static_assert(Region::kNoGenomeMinLength >= static_cast<std::int64_t>(kLongestGenome));

Mum::Mum() : id(nextId++) {}

Mum::Mum(std::vector<std::int64_t> positions, std::int64_t matchLength)
    : id(nextId++), starts(std::move(positions)), length(matchLength) {
  ends.reserve(starts.size());
  for (std::int64_t start : starts) ends.push_back(start + matchLength);
  strands.assign(starts.size(), 1);
}

Mum::Mum(const std::vector<std::int64_t>& positions, std::int64_t matchLength,
         const std::vector<std::int32_t>& matchStrands, const std::vector<std::string>& genomes,
         bool& valid)
    : id(nextId++), strands(matchStrands), length(matchLength) {
  valid = true;
  starts.reserve(positions.size());
  ends.reserve(positions.size());
  for (std::size_t k = 0; k < positions.size(); ++k) {
    const auto genomeLength = static_cast<std::int64_t>(genomes.at(k).size());
    // A strand 0 position counts from the far end: position 10 with length 20 in a genome of 100
    // gives start 70 and end 90.
    const std::int64_t start = matchStrands.at(k) != 0
                                   ? positions[k]
                                   : otherStrandStart(positions[k], matchLength, genomeLength);
    // The loop goes on after a bad genome, so the lists stay complete; the caller must check valid
    // before using the MUM.
    if (start + matchLength > genomeLength || start < 0) valid = false;
    starts.push_back(start);
    ends.push_back(start + matchLength);
  }
}

bool Mum::anyReverse() const {
  return std::find(strands.begin(), strands.end(), 0) != strands.end();
}

// On a reverse strand the match shrinks from both of its forward ends at once, so that it
// stays the same stretch read from the other side.
void Mum::trimLeft() {
  // One reverse strand makes every genome lose a base at each end, which keeps end - start equal
  // to length: [10, 20) becomes [11, 19), length 8.
  const bool bothEnds = anyReverse();
  for (auto& start : starts) ++start;
  if (bothEnds) {
    for (auto& end : ends) --end;
  }
  const std::int64_t removed = bothEnds && !starts.empty() ? 2 : 1;
  length -= removed;
  regionLength -= removed;
}

void Mum::trimRight() {
  const bool bothEnds = anyReverse();
  for (auto& end : ends) --end;
  if (bothEnds) {
    for (auto& start : starts) ++start;
  }
  const std::int64_t removed = bothEnds && !starts.empty() ? 2 : 1;
  length -= removed;
  regionLength -= removed;
}

Region::Region() : id(nextId++) {}

Region::Region(std::vector<std::int64_t> regionStarts, std::vector<std::int64_t> regionEnds)
    : id(nextId++),
      minLength(kNoGenomeMinLength),
      maxLength(0),
      starts(std::move(regionStarts)),
      ends(std::move(regionEnds)) {
  lengths.reserve(starts.size());
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::int64_t length = ends.at(k) - starts[k];
    lengths.push_back(length);
    // With no genomes, minLength stays at the cap and maxLength at 0.
    minLength = std::min(minLength, length);
    maxLength = std::max(maxLength, length);
  }
}

bool Region::operator==(const Region& other) const {
  for (std::size_t k = 0; k < starts.size(); ++k) {
    if (starts[k] != other.starts.at(k) || ends.at(k) != other.ends.at(k)) return false;
  }
  return true;
}

Cluster::Cluster() : id(nextId++) {}

Cluster::Cluster(const Mum& first, std::int32_t validity)
    : valid(validity),
      members{first},
      starts(first.starts),
      ends(first.ends),
      totalLength(first.length) {
  id = nextId++;
}

void Cluster::addMum(const Mum& mum) {
  // Only ends moves on, so MUMs must be added in cluster order. On a reverse strand, [70, 90) then
  // [40, 60) leaves start 70 and end 60, from which clusterSpan gets 40 to 90.
  ends = mum.ends;
  totalLength += mum.length;
  members.push_back(mum);
}

}  // namespace vorlyn
