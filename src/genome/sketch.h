// Sketches of genomes' k-mers and the distance of every genome to the reference they estimate,
// in seconds, before any search: a genome of another species would empty the core of the whole
// collection, and the collection form leaves out a genome farther than --max-distance.
//
// The sketch (FracMinHash): every canonical 21-mer of the genome (the smaller of its code and
// its reverse complement's, two bits a base) is hashed by a 64-bit bijective mix, and the
// hashes below 2^64 / scale are kept, sorted and distinct: about one k-mer in `scale`, the same
// k-mers in every genome, so a genome, its reverse complement and a draft of it in contigs in
// any order and orientation have the same sketch but for the k-mers across the contigs' cuts.
// The mix is a bijection, so two hashes are equal only for the same k-mer.
//
// The distance, in substitutions per base: with S_A and S_B the sketches,
//     C = |S_A ∩ S_B| / |S_A|      with A the genome of fewer k-mer places (on a tie, the mean
//                                  of |S_A| and |S_B|): the containment of the smaller genome
//     d = 1 - C^(1/k)              (k = 21)
// A k-mer survives d substitutions per base with probability (1 - d)^k, and the smaller
// genome's k-mers are the ones whose presence in the other says most: a draft missing part of
// the genome, a genome with an extra plasmid or one half the size of the reference is measured
// on what it has, where a Jaccard index would count the missing part as distance. The smaller
// genome is told by its length, not by its sketch's size: the smaller of two sketches of genomes
// alike in size is the one that drew fewer unshared k-mers, and dividing by it would shrink
// every distance, by 1-2 % for 2 Mbp genomes and more for smaller ones.
//
// How exact: one standard error is about sqrt(scale / (k * d * L)) of the distance for a smaller
// genome of L bases. On random 2 Mbp genomes mutated by substitutions and small indels (one
// event in ten), it is 3.5 % of the distance at 0.5 %, 1.5 % from 1 % to 10 %, 2 % at 20 % and
// 8 % at 0.1 %, with no bias beyond 1 %; the tests hold the estimate within 10 % of the true
// events per base from 1 % to 20 %, 12 % at 0.5 % and 0.03 percentage points at 0.1 %. Joined
// records barely matter: the cuts of a draft in 100 contigs add under 0.01 percentage points.
// Above kSketchFarDistance the estimate says only "far": so few k-mers are shared that conserved
// islands (ribosomal RNA operons) and chance set the figure, not the divergence; one k-mer
// shared by chance gives 1 - (scale / L)^(1/k), above the ceiling for genomes of 200 kbp and
// more (0.28 there, 0.37 at 3 Mbp). Genomes that share no sampled k-mer are kUnrelatedDistance
// apart.
//
// Cost: one pass of a rolling 2-bit k-mer and one mix per base, no heap of smallest hashes:
// about 3 ms per Mbp on one core, and 8 bytes per kept k-mer (about 25,000 for a 5 Mbp genome
// at the default scale).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vorlyn {

inline constexpr int kSketchK = 21;
// One k-mer in 200 kept: 1,000 genomes of 5 Mbp are sketched in seconds on a few cores, and a
// 5 Mbp genome at 1 % is measured to about 1.3 % of its distance (one standard error).
inline constexpr std::uint64_t kSketchScale = 200;
// The ceiling of a meaningful estimate; beyond it two genomes are of other genera, or unrelated.
inline constexpr double kSketchFarDistance = 0.2;
inline constexpr double kUnrelatedDistance = 1.0;

struct GenomeSketch {
  std::uint64_t scale = kSketchScale;  // the hashes kept are those below 2^64 / scale
  std::uint64_t kmers = 0;             // k-mer places read: which genome is the smaller
  std::vector<std::uint64_t> hashes;   // ascending, distinct
};

// The hash of a canonical k-mer's two-bit code (A 0, C 1, G 2, T 3, the first base in the high
// bits): a bijection of 64-bit values, so distinct k-mers never share a hash.
std::uint64_t kmerHash(std::uint64_t code);

// The sketch of one genome. A byte other than an upper-case A, C, G, T breaks the k-mers
// around it; a genome shorter than k has an empty sketch. scale >= 1 (1 keeps every k-mer).
GenomeSketch sketchGenome(std::string_view sequence, std::uint64_t scale = kSketchScale);

// How many hashes two sketches of the same scale share.
std::size_t sharedHashes(const GenomeSketch& first, const GenomeSketch& second);

// The distance estimated from two sketches of the same scale (the formula above), the same
// either way round: 0 when the smaller genome's sketch lies within the other's,
// kUnrelatedDistance when they share no hash or one is empty.
double sketchDistance(const GenomeSketch& first, const GenomeSketch& second);

// The scale for a reference of this length: one k-mer in kSketchScale, but at least about
// kSketchHashesAtLeast of a shorter reference's k-mers (every k-mer of one of 25 kbp or less),
// so that a small genome's distance rests on as many k-mers as a large one's.
inline constexpr std::uint64_t kSketchHashesAtLeast = 25000;
std::uint64_t sketchScaleFor(std::size_t referenceLength);

// The distance of every genome to genome 0, the reference (0 for itself), sketched with
// sketchScaleFor the reference's length; a multi-record genome is its records joined. The queries are sketched in
// parallel, one genome per worker, each compared with the reference's sketch as soon as it is
// made, so memory is the reference's sketch and one per worker; each distance depends only on
// its two genomes, the same for any thread count.
std::vector<double> distancesToReference(const std::vector<std::string>& sequences);

}  // namespace vorlyn
