#include "genome/sketch.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <tbb/parallel_for.h>

#include "base/fatal.h"

namespace vorlyn {
namespace {

constexpr std::uint64_t kKmerMask = (std::uint64_t{1} << (2 * kSketchK)) - 1;
constexpr int kHighBaseShift = 2 * (kSketchK - 1);
constexpr std::uint8_t kBreak = 4;

// The two-bit code of every byte; kBreak for the bytes that are not a base.
constexpr std::array<std::uint8_t, 256> kBaseCodes = [] {
  std::array<std::uint8_t, 256> codes{};
  codes.fill(kBreak);
  codes['A'] = 0;
  codes['C'] = 1;
  codes['G'] = 2;
  codes['T'] = 3;
  return codes;
}();

std::uint64_t threshold(std::uint64_t scale) {
  if (scale == 0) failInternal("a sketch scale of 0");
  return std::numeric_limits<std::uint64_t>::max() / scale;
}

}  // namespace

std::uint64_t kmerHash(std::uint64_t code) {
  // The constant added first keeps the all-A k-mer (code 0) from hashing to 0, which every
  // sketch would keep and low-complexity stretches of unrelated genomes would share.
  std::uint64_t hash = code + 0x9e3779b97f4a7c15;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccd;
  hash ^= hash >> 33;
  hash *= 0xc4ceb9fe1a85ec53;
  hash ^= hash >> 33;
  return hash;
}

GenomeSketch sketchGenome(std::string_view sequence, std::uint64_t scale) {
  GenomeSketch sketch;
  sketch.scale = scale;
  const std::uint64_t keepBelow = threshold(scale);
  sketch.hashes.reserve(sequence.size() / scale + sequence.size() / scale / 8 + 16);
  std::uint64_t forward = 0;
  std::uint64_t reverse = 0;  // the reverse complement of the same k bases
  int filled = 0;             // bases of the current k-mer read since the last break
  for (const char letter : sequence) {
    const std::uint64_t code = kBaseCodes[static_cast<unsigned char>(letter)];
    if (code == kBreak) [[unlikely]] {
      filled = 0;
      continue;
    }
    forward = ((forward << 2) | code) & kKmerMask;
    reverse = (reverse >> 2) | ((code ^ 3) << kHighBaseShift);
    if (filled < kSketchK - 1) {
      ++filled;
      continue;
    }
    ++sketch.kmers;
    const std::uint64_t hash = kmerHash(std::min(forward, reverse));
    if (hash < keepBelow) [[unlikely]] sketch.hashes.push_back(hash);
  }
  std::sort(sketch.hashes.begin(), sketch.hashes.end());
  sketch.hashes.erase(std::unique(sketch.hashes.begin(), sketch.hashes.end()), sketch.hashes.end());
  return sketch;
}

std::size_t sharedHashes(const GenomeSketch& first, const GenomeSketch& second) {
  if (first.scale != second.scale) failInternal("sketches of different scales compared");
  std::size_t shared = 0;
  auto a = first.hashes.begin();
  auto b = second.hashes.begin();
  while (a != first.hashes.end() && b != second.hashes.end()) {
    if (*a < *b) {
      ++a;
    } else if (*b < *a) {
      ++b;
    } else {
      ++shared;
      ++a;
      ++b;
    }
  }
  return shared;
}

double sketchDistance(const GenomeSketch& first, const GenomeSketch& second) {
  const std::size_t shared = sharedHashes(first, second);
  if (shared == 0) return kUnrelatedDistance;
  const double firstSize = static_cast<double>(first.hashes.size());
  const double secondSize = static_cast<double>(second.hashes.size());
  // Genomes of one length (substitutions only) are measured on both sketches at once: the
  // noise of both genomes' unshared k-mers is averaged, and the distance stays symmetric.
  const double smallerSize = first.kmers < second.kmers   ? firstSize
                             : second.kmers < first.kmers ? secondSize
                                                          : (firstSize + secondSize) / 2;
  const double containment = static_cast<double>(shared) / smallerSize;
  if (containment >= 1.0) return 0.0;
  return 1.0 - std::pow(containment, 1.0 / kSketchK);
}

std::uint64_t sketchScaleFor(std::size_t referenceLength) {
  return std::clamp<std::uint64_t>(referenceLength / kSketchHashesAtLeast, 1, kSketchScale);
}

std::vector<double> distancesToReference(const std::vector<std::string>& sequences) {
  std::vector<double> distances(sequences.size(), 0.0);
  if (sequences.size() < 2) return distances;
  const std::uint64_t scale = sketchScaleFor(sequences[0].size());
  const GenomeSketch reference = sketchGenome(sequences[0], scale);
  tbb::parallel_for(std::size_t{1}, sequences.size(), [&](std::size_t genome) {
    distances[genome] = sketchDistance(reference, sketchGenome(sequences[genome], scale));
  });
  return distances;
}

}  // namespace vorlyn
