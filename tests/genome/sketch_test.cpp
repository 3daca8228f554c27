// K-mer sketches and the distances they estimate, on random genomes whose mutations are known.
#include "genome/sketch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <tbb/global_control.h>

#include "genome/genome.h"

namespace vorlyn {
namespace {

std::string randomGenome(std::size_t length, std::mt19937_64& random) {
  std::string genome(length, 'A');
  for (char& base : genome) base = "ACGT"[random() & 3];
  return genome;
}

struct Mutated {
  std::string sequence;
  double eventsPerBase = 0;  // the distance a sketch should find
};

// A mutation at every base with probability rate, the gaps between them drawn directly: a
// substitution to another base, or for a share of them (one in ten unless told) an insertion or
// a deletion of 1 to 3 bases, which breaks about as many k-mers as a substitution does.
Mutated mutate(const std::string& genome, double rate, std::mt19937_64& random,
               double indelShare = 0.1) {
  Mutated mutated;
  if (rate == 0) {
    mutated.sequence = genome;
    return mutated;
  }
  mutated.sequence.reserve(genome.size() + genome.size() / 16);
  std::geometric_distribution<std::size_t> gap(rate);
  std::size_t events = 0;
  std::size_t at = 0;
  while (true) {
    const std::size_t next = at + gap(random);
    if (next >= genome.size()) break;
    mutated.sequence.append(genome, at, next - at);
    at = next;
    ++events;
    const bool indel = std::uniform_real_distribution<double>(0, 1)(random) < indelShare;
    const bool insertion = random() % 2 == 0;
    const std::size_t length = 1 + random() % 3;
    if (indel && insertion) {
      for (std::size_t k = 0; k < length; ++k) mutated.sequence += "ACGT"[random() & 3];
    } else if (indel) {
      at = std::min(genome.size(), at + length);
    } else {
      char changed = genome[at];
      while (changed == genome[at]) changed = "ACGT"[random() & 3];
      mutated.sequence += changed;
      ++at;
    }
  }
  if (at < genome.size()) mutated.sequence.append(genome, at);
  mutated.eventsPerBase = static_cast<double>(events) / static_cast<double>(genome.size());
  return mutated;
}

// The genome cut at random places into contigs, shuffled, every other one reverse-complemented
// and joined again, as a draft assembly's records are.
std::string draftOf(const std::string& genome, std::size_t contigs, std::mt19937_64& random) {
  std::vector<std::size_t> cuts{0, genome.size()};
  while (cuts.size() < contigs + 1) cuts.push_back(1 + random() % (genome.size() - 1));
  std::sort(cuts.begin(), cuts.end());
  std::vector<std::string> pieces;
  for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
    pieces.push_back(genome.substr(cuts[k], cuts[k + 1] - cuts[k]));
  }
  std::shuffle(pieces.begin(), pieces.end(), random);
  std::string draft;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    draft += k % 2 == 0 ? pieces[k] : reverseComplement(pieces[k]);
  }
  return draft;
}

// Ten stretches of one hundredth of the genome each taken out.
std::string withTenthDeleted(const std::string& genome) {
  std::string kept;
  const std::size_t stretch = genome.size() / 100;
  for (std::size_t start = 0; start < genome.size(); start += 10 * stretch) {
    kept += genome.substr(start, 9 * stretch);
  }
  return kept;
}

TEST(SketchDistance, EstimatesTheRateOfMutations) {
  // The tolerances are three to six standard errors of a 2 Mbp genome's sketch.
  struct Case {
    double rate;
    double relativeTolerance;
  };
  const std::vector<Case> cases = {{0.001, 0.30}, {0.005, 0.12}, {0.01, 0.10}, {0.02, 0.10},
                                   {0.05, 0.10},  {0.10, 0.10},  {0.20, 0.10}};
  std::mt19937_64 random(11);
  const std::string genome = randomGenome(2'000'000, random);
  const GenomeSketch reference = sketchGenome(genome);
  for (const Case& test : cases) {
    SCOPED_TRACE(test.rate);
    const Mutated query = mutate(genome, test.rate, random);
    ASSERT_NEAR(query.eventsPerBase, test.rate, test.rate * 0.1);
    const double distance = sketchDistance(reference, sketchGenome(query.sequence));
    EXPECT_NEAR(distance, query.eventsPerBase, query.eventsPerBase * test.relativeTolerance);
    EXPECT_LT(distance, kSketchFarDistance);
  }
}

// The error of one genome is the sketch's sampling; over many genomes it averages out, where
// dividing by the smaller of two sketches would shrink the distances by 3-4 % at this size.
TEST(SketchDistance, UnbiasedOverManyGenomes) {
  std::mt19937_64 random(13);
  double relativeErrors = 0;
  const int genomes = 96;
  for (int genome = 0; genome < genomes; ++genome) {
    const std::string reference = randomGenome(250'000, random);
    const Mutated query = mutate(reference, 0.01, random, 0.0);
    const double distance = sketchDistance(sketchGenome(reference), sketchGenome(query.sequence));
    relativeErrors += distance / query.eventsPerBase - 1;
  }
  EXPECT_NEAR(relativeErrors / genomes, 0.0, 0.018);
}

// A query that is the reference mutated, then read the other way, cut into a draft, with parts
// missing or a plasmid more: the distance is the mutations' alone, from either side.
TEST(SketchDistance, MeasuresTheSmallerGenomeOnWhatItHas) {
  std::mt19937_64 random(23);
  const std::string genome = randomGenome(1'500'000, random);
  const std::string plasmid = randomGenome(150'000, random);
  struct Case {
    const char* name;
    std::function<std::string(const std::string&)> change;
  };
  const std::vector<Case> cases = {
      {"as is", [](const std::string& query) { return query; }},
      {"reverse complement", [](const std::string& query) { return reverseComplement(query); }},
      {"draft of 100 contigs",
       [&](const std::string& query) { return draftOf(query, 100, random); }},
      {"a tenth deleted", withTenthDeleted},
      {"plasmid added", [&](const std::string& query) { return query + plasmid; }},
      {"half", [](const std::string& query) { return query.substr(0, query.size() / 2); }},
  };
  const GenomeSketch reference = sketchGenome(genome);
  for (const double rate : {0.0, 0.02}) {
    const Mutated mutated = mutate(genome, rate, random);
    for (const Case& test : cases) {
      SCOPED_TRACE(std::string(test.name) + " at " + std::to_string(rate));
      const GenomeSketch query = sketchGenome(test.change(mutated.sequence));
      const double distance = sketchDistance(reference, query);
      EXPECT_EQ(distance, sketchDistance(query, reference));
      // A draft's cuts break 2,000 of its k-mers: under 0.01 percentage points.
      EXPECT_NEAR(distance, mutated.eventsPerBase, rate == 0 ? 0.0002 : rate * 0.1);
    }
  }
}

TEST(SketchDistance, EqualUnrelatedAndEmptyGenomes) {
  std::mt19937_64 random(5);
  const std::string genome = randomGenome(1'000'000, random);
  const GenomeSketch sketch = sketchGenome(genome);
  EXPECT_EQ(sketchDistance(sketch, sketch), 0.0);
  EXPECT_EQ(sketchDistance(sketch, sketchGenome(randomGenome(1'000'000, random))),
            kUnrelatedDistance);
  EXPECT_GE(kUnrelatedDistance, kSketchFarDistance);
  const GenomeSketch shorterThanK = sketchGenome(genome.substr(0, kSketchK - 1));
  EXPECT_TRUE(shorterThanK.hashes.empty());
  EXPECT_EQ(sketchDistance(sketch, shorterThanK), kUnrelatedDistance);
  EXPECT_EQ(sketchDistance(shorterThanK, shorterThanK), kUnrelatedDistance);

  EXPECT_EQ(distancesToReference({}), std::vector<double>{});
  EXPECT_EQ(distancesToReference({genome}), std::vector<double>{0.0});
  EXPECT_EQ(distancesToReference({genome, genome, ""}),
            (std::vector<double>{0.0, 0.0, kUnrelatedDistance}));
}

// A small reference keeps every k-mer, so a genome of a few kbp is measured as exactly as a large
// one; a large reference keeps one in kSketchScale.
TEST(DistancesToReference, ScaleKeepsEnoughKmersOfASmallReference) {
  EXPECT_EQ(sketchScaleFor(9'000), 1u);
  EXPECT_EQ(sketchScaleFor(1'000'000), 40u);
  EXPECT_EQ(sketchScaleFor(5'000'000), kSketchScale);
  std::mt19937_64 random(3);
  const std::string reference = randomGenome(9'000, random);
  const std::vector<std::string> genomes = {reference, mutate(reference, 0.03, random).sequence};
  EXPECT_NEAR(distancesToReference(genomes).at(1), 0.03, 0.006);
}

TEST(DistancesToReference, EachGenomeInItsPlaceForAnyThreadCount) {
  std::mt19937_64 random(7);
  const std::string reference = randomGenome(1'000'000, random);
  std::vector<std::string> genomes = {reference};
  for (const double rate : {0.003, 0.01, 0.04, 0.08, 0.15}) {
    genomes.push_back(mutate(reference, rate, random).sequence);
  }
  genomes.push_back(draftOf(genomes[2], 50, random));
  genomes.push_back(randomGenome(500'000, random));

  const std::uint64_t scale = sketchScaleFor(reference.size());
  std::vector<double> expected = {0.0};
  for (std::size_t genome = 1; genome < genomes.size(); ++genome) {
    expected.push_back(
        sketchDistance(sketchGenome(reference, scale), sketchGenome(genomes[genome], scale)));
  }
  for (const int threads : {1, 4, 1}) {
    SCOPED_TRACE(threads);
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, threads);
    EXPECT_EQ(distancesToReference(genomes), expected);
  }
}

// The sketch and the shared count against sets of canonical k-mers spelled out as text, on
// short random genomes built to share k-mers: one mutated from the other, with repeats,
// reversed pieces and the odd letter that is not a base.
TEST(GenomeSketch, MatchesBruteForceKmerSets) {
  const auto canonicalKmers = [](const std::string& genome, std::size_t& places) {
    std::set<std::string> kmers;
    places = 0;
    for (std::size_t start = 0; start + kSketchK <= genome.size(); ++start) {
      const std::string kmer = genome.substr(start, kSketchK);
      if (kmer.find_first_not_of("ACGT") != std::string::npos) continue;
      ++places;
      kmers.insert(std::min(kmer, reverseComplement(kmer)));
    }
    return kmers;
  };
  const auto sampledHashes = [](const std::set<std::string>& kmers, std::uint64_t scale) {
    std::vector<std::uint64_t> hashes;
    for (const std::string& kmer : kmers) {
      std::uint64_t code = 0;
      for (const char base : kmer) code = code * 4 + baseCode(base);
      const std::uint64_t hash = kmerHash(code);
      if (hash < std::numeric_limits<std::uint64_t>::max() / scale) hashes.push_back(hash);
    }
    std::sort(hashes.begin(), hashes.end());
    return hashes;
  };

  std::mt19937_64 random(3);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const std::uint64_t scale = std::vector<std::uint64_t>{1, 2, 5}[trial % 3];
    std::string first = randomGenome(random() % 400, random);
    // A repeat, either way round, puts the same k-mer in more than one place.
    const std::string repeat = first.substr(0, 30 + random() % 40);
    first += random() % 2 == 0 ? repeat : reverseComplement(repeat);
    const double rate = 0.02 + 0.1 * static_cast<double>(random() % 3);
    std::string second = mutate(first, rate, random).sequence;
    if (second.size() > 60 && random() % 2 == 0) {
      const std::size_t start = random() % (second.size() - 60);
      const std::string piece = reverseComplement(second.substr(start, 60));
      second.replace(start, 60, piece);
    }
    for (std::string* genome : {&first, &second}) {
      if (!genome->empty() && random() % 4 == 0) (*genome)[random() % genome->size()] = 'N';
    }

    std::size_t firstPlaces = 0;
    std::size_t secondPlaces = 0;
    const std::set<std::string> firstKmers = canonicalKmers(first, firstPlaces);
    const std::set<std::string> secondKmers = canonicalKmers(second, secondPlaces);
    std::set<std::string> sharedKmers;
    std::set_intersection(firstKmers.begin(), firstKmers.end(), secondKmers.begin(),
                          secondKmers.end(), std::inserter(sharedKmers, sharedKmers.end()));

    const GenomeSketch firstSketch = sketchGenome(first, scale);
    const GenomeSketch secondSketch = sketchGenome(second, scale);
    EXPECT_EQ(firstSketch.hashes, sampledHashes(firstKmers, scale));
    EXPECT_EQ(secondSketch.hashes, sampledHashes(secondKmers, scale));
    EXPECT_EQ(firstSketch.kmers, firstPlaces);
    EXPECT_EQ(secondSketch.kmers, secondPlaces);
    EXPECT_EQ(sharedHashes(firstSketch, secondSketch), sampledHashes(sharedKmers, scale).size());
    if (first.find('N') == std::string::npos) {
      EXPECT_EQ(sketchGenome(reverseComplement(first), scale).hashes, firstSketch.hashes);
    }
  }
}

}  // namespace
}  // namespace vorlyn
