// Small Frameworks and random genome sets for the search and refinement tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/framework.h"
#include "genome/genome.h"
#include "base/records.h"
#include "support/framework_builder.h"

namespace vorlyn::testing {

struct SearchSettings {
  std::int32_t p = 1000000;
  float factor = 3;
  std::int32_t q = 0;
  std::string anchors = "20";
  std::string mums = "12";
};

// A Framework as the driver leaves it after Step 1, with the search settings.
inline Framework makeFramework(std::vector<std::string> sequences,
                               const SearchSettings& settings = {}) {
  Framework framework = frameworkOf(sequences);
  framework.p = settings.p;
  framework.factor = settings.factor;
  framework.q = settings.q;
  framework.anchorExpression = settings.anchors;
  framework.mumExpression = settings.mums;
  return framework;
}

inline char complementOf(char base) {
  switch (base) {
    case 'A': return 'T';
    case 'C': return 'G';
    case 'G': return 'C';
    default: return 'A';
  }
}

// A base other than both given ones, so a planted segment cannot be extended by chance.
inline char baseOtherThan(char first, char second) {
  for (char base : {'A', 'C', 'G', 'T'}) {
    if (base != first && base != second) return base;
  }
  return 'A';
}

// Genomes sharing segments of the first genome: every other genome is random background with
// copies of the same reference segments planted at random places, each forward or
// reverse-complemented, with a few point mutations.
inline std::vector<std::string> randomGenomeSet(std::uint32_t seed, std::size_t genomeCount,
                                                std::size_t length) {
  std::mt19937 random(seed);
  std::vector<std::string> genomes{randomBases(random, length)};
  const std::string reference = genomes.front();
  const std::size_t segmentCount = 6 + random() % 6;
  std::vector<std::pair<std::size_t, std::size_t>> segments;  // (start, length)
  for (std::size_t s = 0; s < segmentCount; ++s) {
    const std::size_t segmentLength = 30 + random() % (length / segmentCount);
    segments.emplace_back(random() % (length - segmentLength), segmentLength);
  }
  for (std::size_t k = 1; k < genomeCount; ++k) {
    std::string genome = randomBases(random, length);
    for (const auto& [from, segmentLength] : segments) {
      std::string segment = reference.substr(from, segmentLength);
      for (int m = 0; m < 3; ++m) segment[random() % segment.size()] = "ACGT"[random() % 4];
      if (random() % 3 == 0) segment = reverseComplement(segment);
      genome.replace(random() % (length - segmentLength), segmentLength, segment);
    }
    genomes.push_back(std::move(genome));
  }
  return genomes;
}

// The coverage masks that exactly the given MUMs produce.
inline std::vector<CoverageMask> coverageOf(const Framework& framework,
                                            const std::vector<Mum>& mums) {
  std::vector<CoverageMask> masks = emptyCoverage(framework.sequences);
  for (const Mum& mum : mums) {
    for (std::size_t g = 0; g < framework.genomeCount; ++g) {
      for (std::int64_t i = mum.starts.at(g); i < mum.ends.at(g); ++i) ++masks[g].at(i);
    }
  }
  return masks;
}

// The text of a MUM in genome g, read in the reference's orientation.
inline std::string mumText(const Framework& framework, const Mum& mum, std::size_t g) {
  const std::string text = framework.sequences.at(g).substr(mum.starts.at(g), mum.length);
  return mum.strands.at(g) != 0 ? text : reverseComplement(text);
}

}  // namespace vorlyn::testing
