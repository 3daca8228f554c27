/*
 * Turns region candidates and the state of a Framework into bytes and back. Small paired helpers
 * each handle one record type and nest: a cluster writes its regions and mums, and these write
 * their number lists. The bytes carry no field names, so a reader has to take the fields in
 * exactly the order its writer put them. runStateBody and applyRunState run the helpers over a
 * whole Framework, together with the static next ids of Mum, Region and Cluster. A genome count,
 * mask length, coverage run or strand that cannot fit raises MalformedBytes.
 */
#include "jobs/run_state.h"

#include <bit>
#include <cstdint>

namespace vorlyn {
namespace {

// The count goes first so that readNumbers can size its vector before it reads an element; an
// empty list is just the count 0.
void writeNumbers(ByteWriter& out, const std::vector<std::int64_t>& numbers) {
  out.unsignedNumber(numbers.size());
  for (const std::int64_t number : numbers) out.signedNumber(number);
}

std::vector<std::int64_t> readNumbers(ByteReader& in) {
  std::vector<std::int64_t> numbers(in.count());
  for (std::int64_t& number : numbers) number = in.signedNumber();
  return numbers;
}

// starts, ends and strands each carry a count of their own, so the reader does not rely on their
// being equally long. A field added here needs the same place in readMum. The body has no version
// number, so a changed layout also needs a new kFormatVersion in work_file.cpp, or older files
// would be decoded with the wrong fields.
void writeMum(ByteWriter& out, const Mum& mum) {
  out.signedNumber(mum.id);
  writeNumbers(out, mum.starts);
  writeNumbers(out, mum.ends);
  out.unsignedNumber(mum.strands.size());
  for (const std::int32_t strand : mum.strands) out.signedNumber(strand);
  out.signedNumber(mum.length);
  out.unsignedNumber(mum.marked ? 1 : 0);
  out.signedNumber(mum.regionLength);
}

Mum readMum(ByteReader& in) {
  Mum mum;
  mum.id = in.signedNumber();
  mum.starts = readNumbers(in);
  mum.ends = readNumbers(in);
  mum.strands.resize(in.count());
  for (std::int32_t& strand : mum.strands) strand = static_cast<std::int32_t>(in.signedNumber());
  mum.length = in.signedNumber();
  mum.marked = in.unsignedNumber() != 0;
  mum.regionLength = in.signedNumber();
  return mum;
}

void writeMums(ByteWriter& out, const std::vector<Mum>& mums) {
  out.unsignedNumber(mums.size());
  for (const Mum& mum : mums) writeMum(out, mum);
}

std::vector<Mum> readMums(ByteReader& in) {
  std::vector<Mum> mums(in.count());
  for (Mum& mum : mums) mum = readMum(in);
  return mums;
}

void writeRegion(ByteWriter& out, const Region& region) {
  out.signedNumber(region.id);
  out.signedNumber(region.minLength);
  out.signedNumber(region.maxLength);
  writeNumbers(out, region.starts);
  writeNumbers(out, region.ends);
  writeNumbers(out, region.lengths);
}

Region readRegion(ByteReader& in) {
  Region region;
  region.id = in.signedNumber();
  region.minLength = in.signedNumber();
  region.maxLength = in.signedNumber();
  region.starts = readNumbers(in);
  region.ends = readNumbers(in);
  region.lengths = readNumbers(in);
  return region;
}

// Regions and texts are written as a count and then the elements, in step with the resize calls in
// readCluster; the nested records bring their own counts.
void writeCluster(ByteWriter& out, const Cluster& cluster) {
  out.signedNumber(cluster.id);
  out.signedNumber(cluster.valid);
  out.unsignedNumber(cluster.regions.size());
  for (const Region& region : cluster.regions) writeRegion(out, region);
  writeMums(out, cluster.members);
  writeNumbers(out, cluster.starts);
  writeNumbers(out, cluster.ends);
  out.unsignedNumber(cluster.texts.size());
  for (const std::string& text : cluster.texts) out.text(text);
  out.signedNumber(cluster.totalLength);
}

Cluster readCluster(ByteReader& in) {
  Cluster cluster;
  cluster.id = in.signedNumber();
  cluster.valid = static_cast<std::int32_t>(in.signedNumber());
  cluster.regions.resize(in.count());
  for (Region& region : cluster.regions) region = readRegion(in);
  cluster.members = readMums(in);
  cluster.starts = readNumbers(in);
  cluster.ends = readNumbers(in);
  cluster.texts.resize(in.count());
  for (std::string& text : cluster.texts) text = std::string(in.text());
  cluster.totalLength = in.signedNumber();
  return cluster;
}

// A coverage mask as runs of equal counts: a related genome is covered in long stretches.
void writeCoverage(ByteWriter& out, const CoverageMask& mask) {
  // The mask's length comes first, then pairs of count and run length. A mask of 0 0 0 2 2 is
  // written as 5, then 0 3, then 2 2. No number of runs is stored: the reader stops when the runs
  // have filled the length.
  out.unsignedNumber(mask.size());
  std::size_t i = 0;
  while (i < mask.size()) {
    const std::size_t end = mask.runEnd(i);
    out.unsignedNumber(mask[i]);
    out.unsignedNumber(end - i);
    i = end;
  }
}

void readCoverage(ByteReader& in, CoverageMask& mask) {
  // The mask must already have its size from the receiving framework; it is filled here, never
  // resized.
  if (in.unsignedNumber() != mask.size()) {
    throw MalformedBytes("a coverage mask of another genome length");
  }
  std::size_t i = 0;
  while (i < mask.size()) {
    const std::uint64_t count = in.unsignedNumber();
    const std::uint64_t run = in.unsignedNumber();
    // A count has to fit the 8 bits it is cast to below. A run of 0 would not move i forward. The
    // run is compared with what is left, not i + run with the size, because that sum could wrap
    // for a huge run; i is below the size here, so the subtraction cannot.
    if (count > 255 || run == 0 || run > mask.size() - i) {
      throw MalformedBytes("a coverage run outside its mask");
    }
    mask.assign(i, i + static_cast<std::size_t>(run), static_cast<std::uint8_t>(count));
    i += static_cast<std::size_t>(run);
  }
}

// The bit pattern is stored as an integer, so the value comes back bit for bit with no rounding
// through text: 1.0 is written as 1065353216.
void writeFloat(ByteWriter& out, float value) { out.unsignedNumber(std::bit_cast<std::uint32_t>(value)); }

float readFloat(ByteReader& in) {
  return std::bit_cast<float>(static_cast<std::uint32_t>(in.unsignedNumber()));
}

}  // namespace

void writeCandidates(ByteWriter& out, const RegionCandidates& candidates) {
  out.unsignedNumber(candidates.genomeCount);
  out.unsignedNumber(candidates.size());
  std::int64_t previous = 0;
  for (std::size_t c = 0; c < candidates.size(); ++c) {
    for (std::size_t k = 0; k < candidates.genomeCount; ++k) {
      // positions and strands are flat, one row of genomeCount entries per candidate; lengths has
      // one entry per candidate.
      const std::size_t at = c * candidates.genomeCount + k;
      // Positions go up along the reference and along each diagonal: small steps.
      out.signedNumber(candidates.positions[at] - previous);
      // The step is taken from the entry written just before, across genomes and candidates alike,
      // not from the same genome's last position. For two genomes, the candidates (100, 250) and
      // (110, 260) give the steps 100, 150, -140, 150.
      previous = candidates.positions[at];
      out.unsignedNumber(candidates.strands[at]);
    }
    out.signedNumber(candidates.lengths[c]);
  }
}

RegionCandidates readCandidates(ByteReader& in, std::size_t genomeCount) {
  RegionCandidates candidates;
  candidates.genomeCount = static_cast<std::size_t>(in.unsignedNumber());
  // Checked before anything is reserved or read, as the row width below is the caller's
  // genomeCount.
  if (candidates.genomeCount != genomeCount) {
    throw MalformedBytes("candidates of another number of genomes");
  }
  const std::size_t count = in.count();
  candidates.positions.reserve(count * genomeCount);
  candidates.strands.reserve(count * genomeCount);
  candidates.lengths.reserve(count);
  std::int64_t previous = 0;
  for (std::size_t c = 0; c < count; ++c) {
    for (std::size_t k = 0; k < genomeCount; ++k) {
      // A running sum undoes the steps. It has to start at 0 and must not be reset between
      // candidates, just as in writeCandidates.
      previous += in.signedNumber();
      candidates.positions.push_back(previous);
      const std::uint64_t strand = in.unsignedNumber();
      // Checked on the full 64-bit number: after the cast to 8 bits, 256 would pass for 0.
      if (strand > 1) throw MalformedBytes("a strand other than 0 or 1");
      candidates.strands.push_back(static_cast<std::uint8_t>(strand));
    }
    candidates.lengths.push_back(in.signedNumber());
  }
  return candidates;
}

// Scalars come first, then the next ids, the lists and the masks. applyRunState reads in this same
// order.
std::string runStateBody(const Framework& framework, bool found) {
  ByteWriter out;
  out.unsignedNumber(framework.genomeCount);
  out.unsignedNumber(found ? 1 : 0);
  out.signedNumber(framework.anchorCount);
  out.signedNumber(framework.filteredMumCount);
  out.signedNumber(framework.filteredClusterCount);
  out.signedNumber(framework.searchedRegionCount);
  writeFloat(out, framework.mumAnchorSize);
  writeFloat(out, framework.stepTimes.anchorSearch);
  writeFloat(out, framework.stepTimes.recursiveSearch);
  // The ids the later steps give out follow on from these.
  out.signedNumber(Mum::nextId);
  out.signedNumber(Region::nextId);
  out.signedNumber(Cluster::nextId);
  writeMums(out, framework.mums);
  writeMums(out, framework.anchors);
  out.unsignedNumber(framework.clusters.size());
  for (const Cluster& cluster : framework.clusters) writeCluster(out, cluster);
  out.unsignedNumber(framework.regionQueue.size());
  for (const Region& region : framework.regionQueue) writeRegion(out, region);
  // No number of masks is written. The reader walks its own framework's coverage, so both sides
  // need the same number of masks in the same order.
  for (const CoverageMask& mask : framework.coverage) writeCoverage(out, mask);
  return std::move(out.bytes());
}

// Fields are assigned as they are read, so after a MalformedBytes the framework holds a mix of old
// and new values and is not fit to go on with. The lists are replaced, while the coverage masks
// are filled in place and have to exist beforehand.
bool applyRunState(Framework& framework, const std::string& body) {
  ByteReader in(body);
  if (in.unsignedNumber() != framework.genomeCount) {
    throw MalformedBytes("a state of another number of genomes");
  }
  const bool found = in.unsignedNumber() != 0;
  framework.anchorCount = in.signedNumber();
  framework.filteredMumCount = in.signedNumber();
  framework.filteredClusterCount = in.signedNumber();
  framework.searchedRegionCount = in.signedNumber();
  framework.mumAnchorSize = readFloat(in);
  framework.stepTimes.anchorSearch = readFloat(in);
  framework.stepTimes.recursiveSearch = readFloat(in);
  const std::int64_t mumId = in.signedNumber();
  const std::int64_t regionId = in.signedNumber();
  const std::int64_t clusterId = in.signedNumber();
  framework.mums = readMums(in);
  framework.anchors = readMums(in);
  framework.clusters.resize(in.count());
  for (Cluster& cluster : framework.clusters) cluster = readCluster(in);
  framework.regionQueue.resize(in.count());
  for (Region& region : framework.regionQueue) region = readRegion(in);
  for (CoverageMask& mask : framework.coverage) readCoverage(in, mask);
  // Leftover bytes mean that writer and reader disagree about the layout, even though each field
  // could be decoded.
  if (!in.done()) throw MalformedBytes("bytes after the state");
  // Reading made records of its own; the ids go on from where the run that wrote them was.
  Mum::nextId = mumId;
  Region::nextId = regionId;
  Cluster::nextId = clusterId;
  return found;
}

}  // namespace vorlyn
