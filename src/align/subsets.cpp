#include "align/subsets.h"

#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <tuple>
#include <utility>

#include "base/console.h"
#include "align/block_ends.h"
#include "align/gapped_rows.h"
#include "align/mum_ends.h"
#include "align/stretches.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

// Seeds of 13 bases: two texts 85 % alike still share one every few dozen bases, while the
// words two genomes' leftovers share by chance (4^13 = 67 million words) are too far apart to
// chain into a run.
constexpr std::int64_t kSeedLength = 13;
// Two seeds chain when each genome's step from one to the other is at most this many bases
// and the two steps differ by at most kMostDrift (the indels between them).
constexpr std::int64_t kMostSeedStep = 400;
constexpr std::int64_t kMostDrift = 60;
// How many earlier seeds a seed looks back at for its best predecessor.
constexpr std::size_t kPredecessors = 50;
// A run whose seeds cover fewer bases than this is not worth an alignment; whether a piece is
// homology is decided by its alignment, not here.
constexpr std::int64_t kLeastRunScore = 40;
// Pieces are cut at seeds to about this many bases of the pivot, which keeps the aligner's
// quadratic work small and lets every piece align on its own thread.
constexpr std::int64_t kPieceLength = 600;
// How far a span reaches past its outer seeds.
constexpr std::int64_t kEndReach = 50;
// Two pieces that follow one another in each of their genomes with at most this many bases
// between them (what trimEnds took off, mostly) become one piece: the columns of each within
// kJoinReach of the junction and the bases between are aligned again as one window.
constexpr std::int64_t kLongestJunction = 100;

struct Occurrence {
  std::uint32_t code = 0;      // the k-mer on its smaller strand
  std::uint32_t leftover = 0;  // index into the leftovers
  std::size_t genome = 0;
  std::int64_t position = 0;   // stored start of the k-mer
  bool reverse = false;        // the stored text is the k-mer reverse-complemented
};

// A leftover of genome g and one of genome h (g < h), read on one strand or on opposite ones.
struct LeftoverPair {
  std::size_t g = 0;
  std::size_t h = 0;
  bool reverse = false;
  std::uint32_t gLeftover = 0;
  std::uint32_t hLeftover = 0;
  auto operator<=>(const LeftoverPair&) const = default;
};

// Two genomes' shared k-mer, both positions stored starts. On opposite strands base
// gPosition + i faces base hPosition + k - 1 - i.
struct Anchor {
  LeftoverPair pair;
  std::int64_t gPosition = 0;
  std::int64_t hPosition = 0;
};

// A collinear run of seeds between two leftovers, its seeds in rising g order.
struct Run {
  LeftoverPair pair;
  std::int64_t score = 0;  // bases its seeds cover, less the drift between them
  std::vector<std::pair<std::int64_t, std::int64_t>> seeds;  // (g position, h position)
};

// The k-mers of the leftovers, each on its smaller strand, given to visit(code, leftover index,
// stored start, reverse) genome by genome, in position order within each genome.
template <typename Visit>
void forEachSeedWord(const std::vector<std::string>& sequences,
                     const std::vector<Leftover>& leftovers,
                     const std::vector<std::uint32_t>& order, Visit&& visit) {
  constexpr std::uint32_t mask = (std::uint32_t{1} << (2 * kSeedLength)) - 1;
  for (const std::uint32_t index : order) {
    const Leftover& leftover = leftovers[index];
    const std::string& sequence = sequences.at(leftover.genome);
    std::uint32_t forward = 0;
    std::uint32_t backward = 0;
    std::int64_t valid = 0;
    for (std::int64_t at = leftover.start; at < leftover.end; ++at) {
      const std::uint32_t code = baseCode(sequence[static_cast<std::size_t>(at)]);
      if (code == kNoBase) {
        valid = 0;
        continue;
      }
      forward = ((forward << 2) | code) & mask;
      backward = (backward >> 2) |
                 ((3 - code) << (2 * (kSeedLength - 1)));
      if (++valid < kSeedLength || forward == backward) continue;
      visit(std::min(forward, backward), index, at + 1 - kSeedLength, backward < forward);
    }
  }
}

// One bit per k-mer of seed length (4^13 bits, 8 MiB).
class WordSet {
 public:
  WordSet() : bits_((std::size_t{1} << (2 * kSeedLength)) / 64, 0) {}
  bool operator[](std::uint32_t code) const { return (bits_[code / 64] >> (code % 64)) & 1U; }
  void set(std::uint32_t code) { bits_[code / 64] |= std::uint64_t{1} << (code % 64); }
  // This genome's words, seen: those seen before become shared; then they are all seen, and
  // the genome's set is empty again.
  static void fold(WordSet& genome, WordSet& seen, WordSet& shared) {
    for (std::size_t k = 0; k < genome.bits_.size(); ++k) {
      shared.bits_[k] |= seen.bits_[k] & genome.bits_[k];
      seen.bits_[k] |= genome.bits_[k];
      genome.bits_[k] = 0;
    }
  }

 private:
  std::vector<std::uint64_t> bits_;
};

// The k-mers that the leftovers of two genomes or more hold: no other k-mer can seed, so the
// occurrences of the others are never collected. Three sets of one bit per k-mer, whatever the
// genomes.
WordSet sharedWords(const std::vector<std::string>& sequences,
                    const std::vector<Leftover>& leftovers,
                    const std::vector<std::uint32_t>& order) {
  WordSet seen;
  WordSet shared;
  WordSet inGenome;
  std::size_t genome = leftovers[order.front()].genome;
  forEachSeedWord(sequences, leftovers, order,
                  [&](std::uint32_t code, std::uint32_t index, std::int64_t, bool) {
                    if (leftovers[index].genome != genome) {
                      WordSet::fold(inGenome, seen, shared);
                      genome = leftovers[index].genome;
                    }
                    inGenome.set(code);
                  });
  WordSet::fold(inGenome, seen, shared);
  return shared;
}

// The occurrences of the shared k-mers whose code falls in one part (code % parts == part),
// sorted by k-mer, genome and position.
std::vector<Occurrence> occurrences(const std::vector<std::string>& sequences,
                                    const std::vector<Leftover>& leftovers,
                                    const std::vector<std::uint32_t>& order,
                                    const WordSet& shared, std::uint32_t part,
                                    std::uint32_t parts) {
  std::vector<Occurrence> found;
  forEachSeedWord(sequences, leftovers, order,
                  [&](std::uint32_t code, std::uint32_t index, std::int64_t start, bool reverse) {
                    if (!shared[code] || code % parts != part) return;
                    found.push_back({code, index, leftovers[index].genome, start, reverse});
                  });
  // Two stable counting passes of 13 bits each over the 26-bit k-mer.
  std::vector<Occurrence> sorted(found.size());
  constexpr unsigned kDigitBits = kSeedLength;
  constexpr std::uint32_t kDigits = std::uint32_t{1} << kDigitBits;
  std::vector<std::size_t> starts(kDigits + 1);
  for (const unsigned shift : {0U, kDigitBits}) {
    std::fill(starts.begin(), starts.end(), 0);
    for (const Occurrence& one : found) ++starts[((one.code >> shift) & (kDigits - 1)) + 1];
    for (std::size_t digit = 1; digit <= kDigits; ++digit) starts[digit] += starts[digit - 1];
    for (const Occurrence& one : found) sorted[starts[(one.code >> shift) & (kDigits - 1)]++] = one;
    found.swap(sorted);
  }
  return found;
}

// A k-mer that few genomes share seeds every pair of them; one that more share seeds each of
// them with the first (the lowest genome number) only, so that the seeds grow with the genomes
// and not with their square: the first genome is the pivot of their pieces all the same.
constexpr std::size_t kEveryPairUpTo = 8;
// A k-mer counts in a genome whose leftovers hold it at most this often. A segment duplicated
// in one lineage has two copies there and one elsewhere; each copy seeds, and the chaining and
// the planner, best run first, pair each copy with the genome whose run places it. A word met
// more often is a repeat family that would seed every copy with every other.
constexpr std::size_t kMostCopies = 2;

// The seeds of every pair of genomes that the occurrences of some k-mers give, each copy of a
// genome with each copy of the other, added to result.
void addAnchors(const std::vector<Occurrence>& found, std::vector<Anchor>& result) {
  // The copies of the k-mer in one genome: [first, end) of found.
  std::vector<std::pair<std::size_t, std::size_t>> genomes;
  for (std::size_t first = 0; first < found.size();) {
    std::size_t end = first;
    while (end < found.size() && found[end].code == found[first].code) ++end;
    genomes.clear();
    for (std::size_t k = first; k < end;) {
      std::size_t next = k;
      while (next < end && found[next].genome == found[k].genome) ++next;
      if (next - k <= kMostCopies) genomes.emplace_back(k, next);
      k = next;
    }
    const std::size_t firsts = genomes.size() <= kEveryPairUpTo ? genomes.size() : 1;
    for (std::size_t a = 0; a < firsts; ++a) {
      for (std::size_t b = a + 1; b < genomes.size(); ++b) {
        for (std::size_t x = genomes[a].first; x < genomes[a].second; ++x) {
          for (std::size_t y = genomes[b].first; y < genomes[b].second; ++y) {
            result.push_back({{found[x].genome, found[y].genome,
                               found[x].reverse != found[y].reverse, found[x].leftover,
                               found[y].leftover},
                              found[x].position,
                              found[y].position});
          }
        }
      }
    }
    first = end;
  }
}

// Every pair of genomes' shared seeds, in pair and position order: the occurrences of the
// shared k-mers collected part by part, at most about occurrenceBytes of them at a time, the
// anchors of each part kept.
std::vector<Anchor> anchors(const std::vector<std::string>& sequences,
                            const std::vector<Leftover>& leftovers, std::size_t occurrenceBytes) {
  // The leftovers in genome and position order, so that the k-mers come out in that order and
  // one stable pass by k-mer sorts them by k-mer, genome and position.
  std::vector<std::uint32_t> order(leftovers.size());
  for (std::uint32_t index = 0; index < order.size(); ++index) order[index] = index;
  std::sort(order.begin(), order.end(), [&](std::uint32_t left, std::uint32_t right) {
    return std::tie(leftovers[left].genome, leftovers[left].start) <
           std::tie(leftovers[right].genome, leftovers[right].start);
  });
  std::vector<Anchor> result;
  if (order.empty()) return result;
  const WordSet shared = sharedWords(sequences, leftovers, order);
  std::size_t count = 0;
  forEachSeedWord(sequences, leftovers, order,
                  [&](std::uint32_t code, std::uint32_t, std::int64_t, bool) {
                    count += shared[code] ? 1 : 0;
                  });
  const std::size_t held = 2 * sizeof(Occurrence);
  const std::size_t bound = std::max<std::size_t>(occurrenceBytes, held);
  const auto parts = static_cast<std::uint32_t>(
      std::max<std::size_t>(1, (count * held + bound - 1) / bound));
  for (std::uint32_t part = 0; part < parts; ++part) {
    addAnchors(occurrences(sequences, leftovers, order, shared, part, parts), result);
  }
  // No two anchors share a pair and both positions, so the order is the same on any thread
  // count and any number of parts.
  tbb::parallel_sort(result.begin(), result.end(), [](const Anchor& left, const Anchor& right) {
    return std::tie(left.pair, left.gPosition, left.hPosition) <
           std::tie(right.pair, right.gPosition, right.hPosition);
  });
  return result;
}

// How many whole blocks border both leftovers (0 to 2): a copy of a duplicated segment that lies
// between the same blocks as another genome's copy is the one in line with it.
std::size_t sharedBorders(const Leftover& one, const Leftover& other) {
  std::size_t shared = 0;
  for (const std::size_t block : {one.before, one.after}) {
    if (block == Leftover::kNoBlock) continue;
    if (block == other.before || block == other.after) ++shared;
    if (one.before == one.after) break;
  }
  return shared;
}

// The seeds of each pair of leftovers chained by their best predecessors; every seed joins one
// run at most, the best runs first.
void chainGroup(const std::vector<Anchor>& group, std::vector<Run>& runs) {
  const std::size_t count = group.size();
  std::vector<std::int64_t> score(count, kSeedLength);
  std::vector<std::size_t> previous(count, count);
  const bool reverse = group.front().pair.reverse;
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t back = 1; back <= kPredecessors && back <= i; ++back) {
      const std::size_t j = i - back;
      const std::int64_t gStep = group[i].gPosition - group[j].gPosition;
      if (gStep > kMostSeedStep) break;
      const std::int64_t hStep = reverse ? group[j].hPosition - group[i].hPosition
                                         : group[i].hPosition - group[j].hPosition;
      if (gStep <= 0 || hStep <= 0 || hStep > kMostSeedStep) continue;
      const std::int64_t drift = std::abs(gStep - hStep);
      if (drift > kMostDrift) continue;
      const std::int64_t gain = std::min({gStep, hStep, kSeedLength}) - drift;
      if (score[j] + gain > score[i]) {
        score[i] = score[j] + gain;
        previous[i] = j;
      }
    }
  }
  std::vector<std::size_t> byScore(count);
  for (std::size_t i = 0; i < count; ++i) byScore[i] = i;
  std::stable_sort(byScore.begin(), byScore.end(),
                   [&](std::size_t left, std::size_t right) { return score[left] > score[right]; });
  std::vector<bool> taken(count, false);
  for (const std::size_t end : byScore) {
    if (taken[end]) continue;
    std::vector<std::size_t> members;
    std::size_t at = end;
    while (at != count && !taken[at]) {
      members.push_back(at);
      taken[at] = true;
      at = previous[at];
    }
    const std::int64_t runScore = score[end] - (at == count ? 0 : score[at]);
    if (runScore < kLeastRunScore || members.size() < 2) continue;
    Run run;
    run.pair = group.front().pair;
    run.score = runScore;
    for (auto member = members.rbegin(); member != members.rend(); ++member) {
      run.seeds.emplace_back(group[*member].gPosition, group[*member].hPosition);
    }
    runs.push_back(std::move(run));
  }
}

std::vector<Run> collinearRuns(const std::vector<Anchor>& all) {
  std::vector<Run> runs;
  std::vector<Anchor> group;
  for (std::size_t first = 0; first < all.size();) {
    std::size_t end = first;
    while (end < all.size() && all[end].pair == all[first].pair) ++end;
    group.assign(all.begin() + static_cast<std::ptrdiff_t>(first),
                 all.begin() + static_cast<std::ptrdiff_t>(end));
    chainGroup(group, runs);
    first = end;
  }
  return runs;
}

// The runs best first: by their seeds' score, doubled for each whole block that borders the
// leftovers of both genomes, so that of a duplicated segment's copies the ones in line pair.
void orderRuns(const std::vector<Leftover>& leftovers, std::size_t genomes,
               std::vector<Run>& runs) {
  const auto weight = [&](const Run& run) {
    const std::size_t shared =
        sharedBorders(leftovers[run.pair.gLeftover], leftovers[run.pair.hLeftover]);
    return run.score << shared;
  };
  // With more genomes than every pair is seeded for, a k-mer most of them share seeds each with
  // the first genome holding it only: the genomes meet in runs with that genome, and a piece
  // pivoted on another one finds only the genomes that share words the lower ones lack (a clade
  // of its own). So the runs are planned by their pivot, the lowest genome first, and by weight
  // among one pivot's: every genome that holds what the pivot holds joins its pieces.
  const bool byPivot = genomes > kEveryPairUpTo;
  std::stable_sort(runs.begin(), runs.end(), [&](const Run& left, const Run& right) {
    if (byPivot && left.pair.g != right.pair.g) return left.pair.g < right.pair.g;
    return weight(left) > weight(right);
  });
}

// A run seen from one of its genomes (the pivot): the other genome, its leftover and the seeds
// as (pivot position, other position) in rising pivot order.
struct Member {
  std::size_t genome = 0;
  bool reverse = false;
  std::uint32_t leftover = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> seeds;
};

Member seenFrom(const Run& run, std::size_t pivot) {
  Member member;
  member.reverse = run.pair.reverse;
  if (pivot == run.pair.g) {
    member.genome = run.pair.h;
    member.leftover = run.pair.hLeftover;
    member.seeds = run.seeds;
    return member;
  }
  member.genome = run.pair.g;
  member.leftover = run.pair.gLeftover;
  for (const auto& [g, h] : run.seeds) member.seeds.emplace_back(h, g);
  std::sort(member.seeds.begin(), member.seeds.end());
  return member;
}

// One piece planned: per genome its stored interval and strand, or nothing.
struct PlannedRow {
  bool present = false;
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool forward = true;
};

class Planner {
 public:
  Planner(const std::vector<std::string>& sequences, const std::vector<Leftover>& leftovers,
          std::vector<Run> runs)
      : sequences_(sequences), leftovers_(leftovers), runs_(std::move(runs)) {
    for (const std::string& sequence : sequences) used_.emplace_back(sequence.size(), false);
    byLeftover_.resize(leftovers.size());
    for (std::size_t k = 0; k < runs_.size(); ++k) {
      byLeftover_[runs_[k].pair.gLeftover].push_back(k);
      byLeftover_[runs_[k].pair.hLeftover].push_back(k);
    }
  }

  std::vector<std::vector<PlannedRow>> plan() {
    for (const Run& run : runs_) {
      const Member partner = seenFrom(run, run.pair.g);
      // The seeds still free, split where the stretch between two of them is no longer free in
      // either genome.
      std::vector<std::pair<std::int64_t, std::int64_t>> piece;
      const auto flush = [&] {
        if (coveredBases(piece) >= kLeastRunScore) {
          planRun(run.pair.g, run.pair.gLeftover, partner, piece);
        }
        piece.clear();
      };
      for (const auto& seed : partner.seeds) {
        if (!seedFree(run.pair.g, seed.first) || !seedFree(partner.genome, seed.second)) continue;
        if (!piece.empty() && !(free(run.pair.g, piece.back().first, seed.first + kSeedLength) &&
                                free(partner.genome, std::min(piece.back().second, seed.second),
                                     std::max(piece.back().second, seed.second) + kSeedLength))) {
          flush();
        }
        piece.push_back(seed);
      }
      flush();
    }
    return std::move(planned_);
  }

 private:
  bool free(std::size_t genome, std::int64_t from, std::int64_t to) const {
    const std::vector<bool>& used = used_[genome];
    for (std::int64_t at = from; at < to; ++at) {
      if (used[static_cast<std::size_t>(at)]) return false;
    }
    return true;
  }
  bool seedFree(std::size_t genome, std::int64_t start) const {
    return free(genome, start, start + kSeedLength);
  }
  void mark(std::size_t genome, std::int64_t from, std::int64_t to) {
    for (std::int64_t at = from; at < to; ++at) used_[genome][static_cast<std::size_t>(at)] = true;
  }

  static std::int64_t coveredBases(
      const std::vector<std::pair<std::int64_t, std::int64_t>>& seeds) {
    std::int64_t bases = 0;
    for (std::size_t k = 0; k < seeds.size(); ++k) {
      bases += k == 0 ? kSeedLength : std::min(kSeedLength, seeds[k].first - seeds[k - 1].first);
    }
    return bases;
  }

  // The runs between the pivot's leftover and genome with enough free seeds whose pivot
  // positions lie in [from, to), seen from the pivot with those seeds only, most seeds first. A
  // genome may face the pivot's span in more than one run (a part inverted, a part not), and
  // each piece takes the run that places the genome there.
  std::vector<Member> membersOf(std::size_t pivot, std::uint32_t pivotLeftover,
                                std::size_t genome, std::int64_t from, std::int64_t to) const {
    std::vector<Member> found;
    for (const std::size_t k : byLeftover_[pivotLeftover]) {
      const Run& run = runs_[k];
      const bool between = (run.pair.g == pivot && run.pair.h == genome) ||
                           (run.pair.h == pivot && run.pair.g == genome);
      if (!between) continue;
      Member member = seenFrom(run, pivot);
      std::erase_if(member.seeds, [&](const auto& seed) {
        return seed.first < from || seed.first + kSeedLength > to || !seedFree(pivot, seed.first) ||
               !seedFree(genome, seed.second);
      });
      if (coveredBases(member.seeds) >= kLeastRunScore) found.push_back(std::move(member));
    }
    std::stable_sort(found.begin(), found.end(), [](const Member& left, const Member& right) {
      return left.seeds.size() > right.seeds.size();
    });
    return found;
  }

  // How many of member m's seeds lie within pivot bases [from, to).
  static std::ptrdiff_t seedsWithin(const Member& member, std::int64_t from, std::int64_t to) {
    const auto atPivot = [&](std::int64_t position) {
      return std::partition_point(member.seeds.begin(), member.seeds.end(),
                                  [&](const auto& seed) { return seed.first < position; });
    };
    return std::max<std::ptrdiff_t>(0, atPivot(to - kSeedLength + 1) - atPivot(from));
  }

  // The stretch of member m facing pivot bases [from, to), as its seeds there place it, within
  // m's leftover and its free bases around the first seed; absent without a seed there.
  PlannedRow place(const Member& member, std::int64_t from, std::int64_t to) const {
    PlannedRow row;
    const auto atPivot = [&](std::int64_t position) {
      return std::partition_point(member.seeds.begin(), member.seeds.end(),
                                  [&](const auto& seed) { return seed.first < position; });
    };
    const auto first = atPivot(from);
    auto last = atPivot(to - kSeedLength + 1);
    // The stretch grows from a seed whose bases are still free.
    auto origin = first;
    while (origin != last && !seedFree(member.genome, origin->second)) ++origin;
    if (origin == last) return row;
    --last;
    std::int64_t low = 0;
    std::int64_t high = 0;
    if (member.reverse) {
      low = last->second + last->first + kSeedLength - to;
      high = first->second + first->first + kSeedLength - from;
    } else {
      low = first->second - (first->first - from);
      high = last->second + (to - last->first);
    }
    const Leftover& leftover = leftovers_[member.leftover];
    low = std::max(low, leftover.start);
    high = std::min(high, leftover.end);
    std::int64_t start = origin->second;
    std::int64_t end = origin->second;
    while (start > low && !used_[member.genome][static_cast<std::size_t>(start - 1)]) --start;
    while (end < high && !used_[member.genome][static_cast<std::size_t>(end)]) ++end;
    if (end - start < kSeedLength) return row;
    row = {true, start, end, !member.reverse};
    return row;
  }

  void planRun(std::size_t pivot, std::uint32_t pivotLeftover, const Member& partner,
               const std::vector<std::pair<std::int64_t, std::int64_t>>& seeds) {
    // The homology may run on past the outer seeds: the span reaches up to kEndReach further
    // over free bases of the pivot's leftover, and the aligned ends are trimmed back to where
    // the rows agree (trimEnds).
    const Leftover& leftover = leftovers_[pivotLeftover];
    std::int64_t spanStart = seeds.front().first;
    std::int64_t spanEnd = seeds.back().first + kSeedLength;
    while (spanStart > leftover.start && seeds.front().first - spanStart < kEndReach &&
           !used_[pivot][static_cast<std::size_t>(spanStart - 1)]) {
      --spanStart;
    }
    while (spanEnd < leftover.end && spanEnd - seeds.back().first - kSeedLength < kEndReach &&
           !used_[pivot][static_cast<std::size_t>(spanEnd)]) {
      ++spanEnd;
    }
    std::vector<Member> members;
    Member own = partner;
    own.seeds = seeds;
    members.push_back(std::move(own));
    for (std::size_t genome = 0; genome < sequences_.size(); ++genome) {
      if (genome == pivot || genome == partner.genome) continue;
      for (Member& member : membersOf(pivot, pivotLeftover, genome, spanStart, spanEnd)) {
        members.push_back(std::move(member));
      }
    }
    // The pieces end kEndReach beyond where a member's seeds begin or end, so that a genome
    // either faces a whole piece or none of it: a text facing part of a piece would leave the
    // aligner to place it. Between those cuts, the partner's seeds cut the span into pieces of
    // about kPieceLength.
    std::vector<std::int64_t> cuts;
    for (const Member& member : members) {
      cuts.push_back(member.seeds.front().first - kEndReach);
      cuts.push_back(member.seeds.back().first + kSeedLength + kEndReach);
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<const Member*> previous(sequences_.size(), nullptr);
    std::int64_t from = spanStart;
    auto cut = cuts.begin();
    for (std::size_t k = 1; k <= seeds.size(); ++k) {
      const std::int64_t next = k < seeds.size() ? seeds[k].first : spanEnd;
      for (; cut != cuts.end() && *cut <= next; ++cut) {
        if (*cut > from && *cut < spanEnd) {
          planPiece(pivot, members, from, *cut, previous);
          from = *cut;
        }
      }
      if (next - from >= kPieceLength || (k == seeds.size() && next > from)) {
        planPiece(pivot, members, from, next, previous);
        from = next;
      }
    }
  }

  // previous: per genome, the member it took in the run's piece before (updated).
  void planPiece(std::size_t pivot, const std::vector<Member>& members, std::int64_t from,
                 std::int64_t to, std::vector<const Member*>& previous) {
    if (to - from < kSeedLength) return;
    std::vector<PlannedRow> rows(sequences_.size());
    rows[pivot] = {true, from, to, true};
    // Per genome, its member with the most seeds in the piece (the first of them on a tie); but
    // the member the genome took in the run's piece before keeps it while it has at least half
    // as many. A genome holding a segment twice faces the pivot in a run for each copy, and
    // with the copies about as alike to the pivot's, piece by piece either may have more seeds:
    // a row going from one copy to the other would leave both copies cut into pieces.
    std::vector<const Member*> chosen(sequences_.size(), nullptr);
    std::vector<std::ptrdiff_t> most(sequences_.size(), 0);
    for (const Member& member : members) {
      const std::ptrdiff_t within = seedsWithin(member, from, to);
      if (within > most[member.genome]) {
        most[member.genome] = within;
        chosen[member.genome] = &member;
      }
    }
    for (std::size_t genome = 0; genome < sequences_.size(); ++genome) {
      const Member* before = previous[genome];
      if (before == nullptr || before == chosen[genome] || most[genome] == 0) continue;
      if (2 * seedsWithin(*before, from, to) >= most[genome]) chosen[genome] = before;
    }
    for (std::size_t genome = 0; genome < sequences_.size(); ++genome) {
      if (chosen[genome] != nullptr) previous[genome] = chosen[genome];
    }
    std::size_t present = 1;
    for (const Member* member : chosen) {
      if (member == nullptr) continue;
      rows[member->genome] = place(*member, from, to);
      present += rows[member->genome].present ? 1 : 0;
    }
    if (present < 2) return;
    for (std::size_t genome = 0; genome < rows.size(); ++genome) {
      if (rows[genome].present) mark(genome, rows[genome].start, rows[genome].end);
    }
    planned_.push_back(std::move(rows));
  }

  const std::vector<std::string>& sequences_;
  const std::vector<Leftover>& leftovers_;
  std::vector<Run> runs_;
  std::vector<std::vector<std::size_t>> byLeftover_;  // per leftover, the runs that hold it
  std::vector<std::vector<bool>> used_;
  std::vector<std::vector<PlannedRow>> planned_;
};

// The present rows of a piece as a block of those genomes (present: their genome numbers, in
// order), and the block's rows put back as the piece's texts.
BlockColumns presentColumns(const SubsetPiece& piece, std::vector<std::size_t>& present) {
  BlockColumns columns;
  present.clear();
  for (std::size_t g = 0; g < piece.size(); ++g) {
    if (!piece[g].present) continue;
    present.push_back(g);
    columns.rows.push_back(piece[g].text);
  }
  const std::size_t width = columns.rows.empty() ? 0 : columns.rows.front().size();
  columns.unaligned.assign(width, false);
  columns.solitary.assign(width, false);
  return columns;
}

void putBack(BlockColumns& columns, const std::vector<std::size_t>& present, SubsetPiece& piece) {
  for (std::size_t index = 0; index < present.size(); ++index) {
    piece[present[index]].text = std::move(columns.rows[index]);
  }
}

// Narrows a row's stored interval by the bases taken off the start of its text (before) and off
// its end (after).
void shrinkRow(SubsetRow& row, std::int64_t before, std::int64_t after) {
  if (row.forward) {
    row.start += before;
    row.end -= after;
  } else {
    row.end -= before;
    row.start += after;
  }
}

// The stretch [first, end) of columns from .. to - 1 whose scores sum highest, or an empty one
// when none sums above nothing (the first of them on a tie).
std::pair<std::size_t, std::size_t> bestStretch(const std::vector<long long>& score,
                                                std::size_t from, std::size_t to) {
  std::pair<std::size_t, std::size_t> stretch{0, 0};
  long long best = 0;
  long long running = 0;
  std::size_t runStart = from;
  for (std::size_t column = from; column < to; ++column) {
    if (running <= 0) {
      running = 0;
      runStart = column;
    }
    running += score[column];
    if (running > best) {
      best = running;
      stretch = {runStart, column + 1};
    }
  }
  return stretch;
}

// A base against a gap, in the cut of one row: twice the extension weight, and no chance level.
// At the extension weight alone, unrelated text that the aligner gapped to fit is kept for dozens
// of bases; at the chance level too, the many indels of diverged homology cut it short.
constexpr long long kRowGapScore = 2 * kGapExtendScore;

// What one column of two rows scores in the cut of one row (two gaps: nothing).
long long rowPairScore(char one, char other) {
  if (one == kGap && other == kGap) return 0;
  if (one == kGap || other == kGap) return kRowGapScore;
  return (one == other ? kMatchScore : kMismatchScore) - kChancePairScore;
}

// Each row of a piece of three or more cut back on its own to the stretch where its pairs with
// the others score most above chance: where some genomes agree among themselves, their pairs
// lift a whole column above chance even where another group's text beside them is unrelated to
// theirs (genomes past a breakpoint of their own that share what follows it). A pair of bases
// scores the aligner's weight less kChancePairScore, a base against a gap kRowGapScore. A pair
// counts only as far as the other row's bases reach, so that a row ending early does not shorten
// the rest; the cuts are made twice, the second time with the other rows as the first cut left
// them. The columns no row holds a base in any more go.
void trimRows(SubsetPiece& piece) {
  std::vector<std::size_t> present;
  BlockColumns columns = presentColumns(piece, present);
  const std::vector<std::string>& rows = columns.rows;
  const std::size_t count = rows.size();
  if (count < 3) return;
  const std::size_t width = rows.front().size();
  // Per row, the columns [low, high) it keeps: first those of its bases.
  std::vector<std::size_t> low(count);
  std::vector<std::size_t> high(count);
  for (std::size_t r = 0; r < count; ++r) std::tie(low[r], high[r]) = baseSpan(rows[r]);
  std::vector<long long> score(width);
  for (int round = 0; round < 2; ++round) {
    std::vector<std::pair<std::size_t, std::size_t>> kept(count);
    for (std::size_t r = 0; r < count; ++r) {
      std::fill(score.begin(), score.end(), 0);
      for (std::size_t other = 0; other < count; ++other) {
        if (other == r) continue;
        for (std::size_t column = low[other]; column < high[other]; ++column) {
          score[column] += rowPairScore(rows[r][column], rows[other][column]);
        }
      }
      kept[r] = bestStretch(score, low[r], high[r]);
    }
    for (std::size_t r = 0; r < count; ++r) std::tie(low[r], high[r]) = kept[r];
  }
  // The bases each row gives up before and after the columns it keeps.
  std::vector<std::pair<std::int64_t, std::int64_t>> givenUp(count);
  for (std::size_t r = 0; r < count; ++r) {
    for (std::size_t column = 0; column < width; ++column) {
      if (rows[r][column] == kGap || (column >= low[r] && column < high[r])) continue;
      (column < low[r] ? givenUp[r].first : givenUp[r].second) += 1;
    }
  }
  for (std::size_t r = 0; r < count; ++r) {
    shortenEnd(columns, r, static_cast<std::size_t>(givenUp[r].first), false);
    shortenEnd(columns, r, static_cast<std::size_t>(givenUp[r].second), true);
  }
  putBack(columns, present, piece);
  for (std::size_t r = 0; r < count; ++r) {
    SubsetRow& row = piece[present[r]];
    shrinkRow(row, givenUp[r].first, givenUp[r].second);
    if (row.start >= row.end) row = SubsetRow{};
  }
}

// The piece cut back to its best-scoring stretch of columns. Each column is scored over every two
// present rows with the built-in aligner's weights (a gap against a base at the extension
// weight), less kChancePairScore: past the outer seeds the rows run on into text that may not be
// homologous, and the aligner, global, pins their ends together. Text without homology, aligned
// for the best score, still matches at about half its columns and can score above nothing; less
// the chance level it does not. Then each row is cut back on its own (trimRows).
void trimEnds(SubsetPiece& piece) {
  std::vector<const std::string*> texts;
  for (const SubsetRow& row : piece) {
    if (row.present) texts.push_back(&row.text);
  }
  const std::size_t width = texts.empty() ? 0 : texts.front()->size();
  std::vector<long long> score(width);
  for (std::size_t column = 0; column < width; ++column) {
    score[column] = columnAboveChance(texts, column);
  }
  const auto [first, end] = bestStretch(score, 0, width);
  for (SubsetRow& row : piece) {
    if (!row.present) continue;
    if (first >= end) {
      row = SubsetRow{};
      continue;
    }
    const auto bases = [&](std::size_t from, std::size_t to) {
      return static_cast<std::int64_t>(to - from) -
             std::count(row.text.begin() + static_cast<std::ptrdiff_t>(from),
                        row.text.begin() + static_cast<std::ptrdiff_t>(to), kGap);
    };
    shrinkRow(row, bases(0, first), bases(end, width));
    row.text = row.text.substr(first, end - first);
    if (row.start >= row.end) row = SubsetRow{};
  }
  trimRows(piece);
}

// Whether every row holds the same base in the column.
bool alikeColumn(const std::vector<std::string>& rows, std::size_t column) {
  const char base = rows.front()[column];
  return base != kGap && std::all_of(rows.begin(), rows.end(), [&](const std::string& row) {
           return row[column] == base;
         });
}

// The interval of the sorted list that holds [from, to), or none.
const std::pair<std::int64_t, std::int64_t>* holder(
    const std::vector<std::pair<std::int64_t, std::int64_t>>& sorted, std::int64_t from,
    std::int64_t to) {
  auto at = std::upper_bound(sorted.begin(), sorted.end(), std::make_pair(from, to),
                             [](const auto& left, const auto& right) { return left.first < right.first; });
  if (at == sorted.begin()) return nullptr;
  --at;
  return at->first <= from && to <= at->second ? &*at : nullptr;
}

// The bases between piece one and piece next in genome g, read on the row's strand, when next
// follows one there (same strand, at most kLongestJunction bases between, within one leftover,
// none in another piece); otherwise nothing (false).
bool junction(const std::string& sequence, const SubsetRow& one, const SubsetRow& next,
              const std::vector<std::pair<std::int64_t, std::int64_t>>& leftovers,
              const std::vector<std::pair<std::int64_t, std::int64_t>>& pieces,
              std::string& bases) {
  if (one.forward != next.forward) return false;
  const std::int64_t from = one.forward ? one.end : next.end;
  const std::int64_t to = one.forward ? next.start : one.start;
  if (to < from || to - from > kLongestJunction) return false;
  const auto* home = holder(leftovers, std::min(one.start, next.start), std::max(one.end, next.end));
  if (home == nullptr || (from < to && meets(pieces, from, to))) return false;
  const std::string_view between = std::string_view(sequence).substr(
      static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  bases = one.forward ? std::string(between) : reverseComplement(between);
  return true;
}

// Joins every two consecutive pieces of which the second follows the first in each of their
// genomes (the same genomes present): the window of the last kJoinReach columns of the first,
// the bases between and the first kJoinReach columns of the second is aligned again, so that
// what trimEnds took off at the junction is aligned too and a junction that cut homologous text
// apart at different places in different genomes is mended.
std::vector<SubsetPiece> joinNeighbours(const std::vector<std::string>& sequences,
                                        const std::vector<Leftover>& leftovers,
                                        const RegionAligner& aligner,
                                        std::vector<SubsetPiece> pieces) {
  const std::size_t genomes = sequences.size();
  Intervals leftoverSpans(genomes);
  for (const Leftover& leftover : leftovers) {
    leftoverSpans[leftover.genome].emplace_back(leftover.start, leftover.end);
  }
  const Intervals pieceSpans = pieceIntervals(pieces, genomes);
  for (std::size_t g = 0; g < genomes; ++g) {
    std::sort(leftoverSpans[g].begin(), leftoverSpans[g].end());
  }
  const auto width = [](const SubsetPiece& piece) {
    for (const SubsetRow& row : piece) {
      if (row.present) return row.text.size();
    }
    return std::size_t{0};
  };
  // The windows of the junctions between pieces k and k + 1, aligned; empty where they do not
  // join. Each junction fills its own slot, so the pieces are the same for any thread count.
  std::vector<std::vector<std::string>> windows(pieces.empty() ? 0 : pieces.size() - 1);
  tbb::parallel_for(std::size_t{0}, windows.size(), [&](std::size_t k) {
    const SubsetPiece& one = pieces[k];
    const SubsetPiece& next = pieces[k + 1];
    if (width(one) < 2 * kJoinReach || width(next) < 2 * kJoinReach) return;
    std::vector<std::string> texts(genomes);
    for (std::size_t g = 0; g < genomes; ++g) {
      if (one[g].present != next[g].present) return;
      if (!one[g].present) continue;
      std::string between;
      if (!junction(sequences[g], one[g], next[g], leftoverSpans[g], pieceSpans[g], between)) {
        return;
      }
      texts[g] = junctionText(one[g].text, between, next[g].text);
    }
    RegionRows aligned = aligner.align(texts);
    if (aligned.fault.empty()) windows[k] = std::move(aligned.rows);
  });

  std::vector<SubsetPiece> joined;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    if (k == 0 || windows[k - 1].empty()) {
      joined.push_back(std::move(pieces[k]));
      continue;
    }
    SubsetPiece& into = joined.back();
    for (std::size_t g = 0; g < genomes; ++g) {
      if (!into[g].present) continue;
      SubsetRow& row = into[g];
      const SubsetRow& next = pieces[k][g];
      row.text = joinedRow(row.text, windows[k - 1][g], next.text);
      if (row.forward) {
        row.end = next.end;
      } else {
        row.start = next.start;
      }
    }
  }
  return joined;
}

// The stored interval [low, high) of genome g's leftover bases beside one end of a row, in the
// direction `up` (towards higher stored positions), that no other piece of every genome holds:
// at most kMostFlank bases, within the row's leftover.
std::pair<std::int64_t, std::int64_t> flankSpan(
    const SubsetRow& row, bool up, const std::vector<std::pair<std::int64_t, std::int64_t>>& home,
    const std::vector<std::pair<std::int64_t, std::int64_t>>& whole) {
  const auto* leftover = holder(home, row.start, row.end);
  if (leftover == nullptr) return {0, 0};
  const auto most = static_cast<std::int64_t>(kMostFlank);
  if (up) {
    std::int64_t high = std::min(leftover->second, row.end + most);
    const auto next = std::lower_bound(whole.begin(), whole.end(), std::make_pair(row.end, row.end));
    if (next != whole.end()) high = std::min(high, std::max(row.end, next->first));
    return {row.end, high};
  }
  std::int64_t low = std::max(leftover->first, row.start - most);
  auto next = std::lower_bound(whole.begin(), whole.end(), std::make_pair(row.start, row.start));
  if (next != whole.begin()) low = std::max(low, std::min(row.start, std::prev(next)->second));
  return {low, row.start};
}

// Takes genome g's bases [low, high) out of a piece's row (they lie at one end of it, or hold
// all of it); the columns no row holds a base in any more are dropped.
void takeOut(SubsetPiece& piece, std::size_t g, std::int64_t low, std::int64_t high) {
  SubsetRow& row = piece[g];
  low = std::max(low, row.start);
  high = std::min(high, row.end);
  if (low >= high) return;
  std::vector<std::size_t> present;
  BlockColumns columns = presentColumns(piece, present);
  const auto index = static_cast<std::size_t>(
      std::find(present.begin(), present.end(), g) - present.begin());
  // The bases at the row's start are the low stored ones when the row reads forward.
  shortenEnd(columns, index, static_cast<std::size_t>(high - low),
             (low == row.start) != row.forward);
  putBack(columns, present, piece);
  if (low == row.start && high == row.end) {
    row = SubsetRow{};
  } else if (low == row.start) {
    row.start = high;
  } else {
    row.end = low;
  }
}

}  // namespace

std::vector<SubsetPiece> splitEndGroups(SubsetPiece& piece) {
  std::vector<SubsetPiece> split;
  for (const bool after : {true, false}) {
    std::vector<std::size_t> present;
    BlockColumns columns = presentColumns(piece, present);
    const std::vector<std::string>& rows = columns.rows;
    const std::size_t count = rows.size();
    if (count < 3) break;
    const std::size_t width = rows.front().size();
    // The columns [from, to) of the end past the run.
    std::size_t from = 0;
    std::size_t to = width;
    std::size_t run = 0;
    bool found = false;
    for (std::size_t step = 0; step < width && !found; ++step) {
      const std::size_t column = after ? width - 1 - step : step;
      run = alikeColumn(rows, column) ? run + 1 : 0;
      if (run < kTrustedMum) continue;
      found = true;
      if (after) {
        from = column + kTrustedMum;
      } else {
        to = column + 1 - kTrustedMum;
      }
    }
    if (!found || to < from + kLeastTail) continue;
    const std::vector<std::size_t> group = relatedGroups(rows, from, to);
    // The group of most rows keeps its columns (the first of them on a tie).
    std::vector<std::size_t> members(count + 1, 0);
    std::size_t groups = 0;
    for (std::size_t r = 0; r < count; ++r) {
      ++members[group[r]];
      groups += group[r] == r ? 1 : 0;
    }
    if (groups < 2) continue;
    std::size_t kept = count;
    for (std::size_t r = 0; r < count; ++r) {
      if (group[r] == r && (kept == count || members[r] > members[kept])) kept = r;
    }
    // Each other group's end as a piece of its own: its rows' columns there, those all gaps in
    // the group dropped. All are read before any row gives its bases up.
    std::vector<std::size_t> given(count, 0);
    for (std::size_t root = 0; root < count; ++root) {
      if (group[root] != root || root == kept) continue;
      std::vector<std::string> texts = groupRows(rows, group, root, from, to);
      SubsetPiece own(piece.size());
      std::size_t holding = 0;
      for (std::size_t r = 0; r < count; ++r) {
        if (group[r] != root) continue;
        const SubsetRow& row = piece[present[r]];
        SubsetRow end{true, row.start, row.end, row.forward, std::move(texts[r])};
        given[r] = withoutGaps(end.text).size();
        // The end's bases are the row's outermost ones on that side.
        const auto bases = static_cast<std::int64_t>(given[r]);
        if (after != row.forward) {
          end.end = row.start + bases;
        } else {
          end.start = row.end - bases;
        }
        if (given[r] > 0) {
          own[present[r]] = std::move(end);
          ++holding;
        }
      }
      if (holding >= 2) split.push_back(std::move(own));
    }
    for (std::size_t r = 0; r < count; ++r) {
      if (given[r] == 0) continue;
      shortenEnd(columns, r, given[r], after);
      const auto bases = static_cast<std::int64_t>(given[r]);
      shrinkRow(piece[present[r]], after ? 0 : bases, after ? bases : 0);
    }
    putBack(columns, present, piece);
    for (std::size_t r = 0; r < count; ++r) {
      SubsetRow& row = piece[present[r]];
      if (row.start >= row.end) row = SubsetRow{};
    }
  }
  return split;
}

bool holdsEveryGenome(const SubsetPiece& piece) {
  return std::all_of(piece.begin(), piece.end(), [](const SubsetRow& row) { return row.present; });
}

bool meets(const std::vector<std::pair<std::int64_t, std::int64_t>>& sorted, std::int64_t from,
           std::int64_t to) {
  auto at = std::upper_bound(sorted.begin(), sorted.end(), std::make_pair(from, from),
                             [](const auto& left, const auto& right) { return left.first < right.first; });
  if (at != sorted.end() && at->first < to) return true;
  return at != sorted.begin() && std::prev(at)->second > from;
}

Intervals pieceIntervals(const std::vector<SubsetPiece>& pieces, std::size_t genomes,
                         bool everyGenomeOnly) {
  Intervals spans(genomes);
  for (const SubsetPiece& piece : pieces) {
    if (everyGenomeOnly && !holdsEveryGenome(piece)) continue;
    for (std::size_t g = 0; g < genomes; ++g) {
      if (piece[g].present) spans[g].emplace_back(piece[g].start, piece[g].end);
    }
  }
  for (auto& sorted : spans) std::sort(sorted.begin(), sorted.end());
  return spans;
}

std::vector<SubsetPiece> carryOnPieces(const std::vector<std::string>& sequences,
                                       const std::vector<Leftover>& leftovers,
                                       const RegionAligner& aligner,
                                       std::vector<SubsetPiece> pieces) {
  const std::size_t genomes = sequences.size();
  Intervals home(genomes);
  for (const Leftover& leftover : leftovers) {
    home[leftover.genome].emplace_back(leftover.start, leftover.end);
  }
  for (std::size_t g = 0; g < genomes; ++g) std::sort(home[g].begin(), home[g].end());
  // Per genome, the sorted intervals of the pieces taken: those of every genome first, then all.
  // A piece's interval grows in place, into bases no other one there holds, so the order stays.
  // Carries one piece's ends on: its present rows, as a block of those genomes.
  const auto carryOn = [&](SubsetPiece& piece, Intervals& claimed) {
    std::vector<std::size_t> present;
    BlockColumns columns = presentColumns(piece, present);
    Flanks before(present.size());
    Flanks after(present.size());
    for (std::size_t index = 0; index < present.size(); ++index) {
      const std::size_t g = present[index];
      const SubsetRow& row = piece[g];
      // A forward row's end after its last column lies up the stored sequence.
      for (const bool afterEnd : {false, true}) {
        const auto [low, high] = flankSpan(row, afterEnd == row.forward, home[g], claimed[g]);
        const std::string_view bases = std::string_view(sequences[g])
                                           .substr(static_cast<std::size_t>(low),
                                                   static_cast<std::size_t>(high - low));
        (afterEnd ? after : before)[index] =
            row.forward ? std::string(bases) : reverseComplement(bases);
      }
    }
    const Extension grown = extendBlockEnds(aligner, before, after, columns);
    for (std::size_t index = 0; index < present.size(); ++index) {
      const std::size_t g = present[index];
      SubsetRow& row = piece[g];
      auto entry = std::lower_bound(claimed[g].begin(), claimed[g].end(),
                                    std::make_pair(row.start, row.end));
      const std::size_t up = row.forward ? grown.after[index] : grown.before[index];
      const std::size_t down = row.forward ? grown.before[index] : grown.after[index];
      row.start -= static_cast<std::int64_t>(down);
      row.end += static_cast<std::int64_t>(up);
      *entry = {row.start, row.end};
    }
    putBack(columns, present, piece);
  };

  Intervals whole = pieceIntervals(pieces, genomes, true);
  for (SubsetPiece& piece : pieces) {
    if (holdsEveryGenome(piece)) carryOn(piece, whole);
  }
  // The pieces of fewer genomes give up what the others took in.
  for (SubsetPiece& piece : pieces) {
    if (holdsEveryGenome(piece)) continue;
    for (std::size_t g = 0; g < genomes; ++g) {
      if (!piece[g].present) continue;
      auto next = std::upper_bound(whole[g].begin(), whole[g].end(),
                                   std::make_pair(piece[g].start, piece[g].end));
      if (next != whole[g].begin()) {
        const auto& [low, high] = *std::prev(next);
        takeOut(piece, g, low, high);
      }
      if (piece[g].present && next != whole[g].end()) takeOut(piece, g, next->first, next->second);
    }
  }
  std::erase_if(pieces, [](const SubsetPiece& piece) {
    return std::count_if(piece.begin(), piece.end(),
                         [](const SubsetRow& row) { return row.present; }) < 2;
  });
  // Then the others, each stopping at the bases of every piece.
  Intervals taken = pieceIntervals(pieces, genomes);
  for (SubsetPiece& piece : pieces) {
    if (!holdsEveryGenome(piece)) carryOn(piece, taken);
  }
  return pieces;
}

std::string junctionText(std::string_view first, std::string_view between,
                         std::string_view second) {
  return withoutGaps(first.substr(first.size() - kJoinReach)) + std::string(between) +
         withoutGaps(second.substr(0, kJoinReach));
}

std::string joinedRow(std::string_view first, std::string_view window, std::string_view second) {
  std::string row(first.substr(0, first.size() - kJoinReach));
  row += window;
  row += second.substr(kJoinReach);
  return row;
}

std::vector<SubsetPiece> subsetHomology(const std::vector<std::string>& sequences,
                                        const std::vector<Leftover>& leftovers,
                                        const RegionAligner& aligner) {
  return subsetHomology(sequences, leftovers, aligner, kOccurrenceBytes);
}

std::vector<SubsetPiece> subsetHomology(const std::vector<std::string>& sequences,
                                        const std::vector<Leftover>& leftovers,
                                        const RegionAligner& aligner,
                                        std::size_t occurrenceBytes) {
  std::vector<Run> runs = collinearRuns(anchors(sequences, leftovers, occurrenceBytes));
  orderRuns(leftovers, sequences.size(), runs);
  std::vector<std::vector<PlannedRow>> planned =
      Planner(sequences, leftovers, std::move(runs)).plan();

  // Each piece writes only its own slot, so the pieces are the same for any thread count.
  std::vector<std::vector<SubsetPiece>> aligned(planned.size());
  ProgressCount shown("Exports: blocks of some genomes aligned", planned.size());
  tbb::parallel_for(std::size_t{0}, planned.size(), [&](std::size_t k) {
    const ProgressCounted counted(shown);
    const std::vector<PlannedRow>& rows = planned[k];
    std::vector<std::string> texts(rows.size());
    for (std::size_t g = 0; g < rows.size(); ++g) {
      if (!rows[g].present) continue;
      const std::string_view bases =
          std::string_view(sequences[g])
              .substr(static_cast<std::size_t>(rows[g].start),
                      static_cast<std::size_t>(rows[g].end - rows[g].start));
      texts[g] = rows[g].forward ? std::string(bases) : reverseComplement(bases);
    }
    const StretchRows stretch = alignStretch(aligner, texts);
    if (!stretch.usable) return;
    SubsetPiece piece(rows.size());
    std::size_t present = 0;
    for (std::size_t g = 0; g < rows.size(); ++g) {
      if (!rows[g].present) continue;
      std::string text = stretch.rows[g].substr(0, stretch.alignedWidth);
      // A genome that did no better than chance has its text in the columns aligned to nothing.
      if (text.find_first_not_of(kGap) == std::string::npos) continue;
      piece[g] = {true, rows[g].start, rows[g].end, rows[g].forward, std::move(text)};
    }
    trimEnds(piece);
    std::vector<SubsetPiece> ends = splitEndGroups(piece);
    for (const SubsetRow& row : piece) present += row.present ? 1 : 0;
    if (present >= 2) aligned[k].push_back(std::move(piece));
    for (SubsetPiece& end : ends) aligned[k].push_back(std::move(end));
  });
  std::vector<SubsetPiece> pieces;
  for (std::vector<SubsetPiece>& slot : aligned) {
    for (SubsetPiece& piece : slot) pieces.push_back(std::move(piece));
  }
  return carryOnPieces(sequences, leftovers, aligner,
                       joinNeighbours(sequences, leftovers, aligner, std::move(pieces)));
}

}  // namespace vorlyn
