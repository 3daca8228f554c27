#include "align/placed_clusters.h"

#include <tbb/parallel_for.h>

#include <algorithm>

#include "align/block_rows.h"
#include "align/stretches.h"
#include "base/member_strands.h"
#include "base/strand.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

// The columns [first, second) of each member's text in the rows of an aligned cluster, which
// are the members and the regions between them one after the other; told apart by the
// reference row, whose bases of each member and region are known. Empty when the rows do not
// read that way.
std::vector<std::pair<std::size_t, std::size_t>> memberColumns(const Cluster& cluster,
                                                               const std::string& referenceRow) {
  std::vector<std::pair<std::size_t, std::size_t>> columns;
  const bool forward = cluster.forwardIn(0);
  std::int64_t base = 0;     // reference bases before the member's first
  std::size_t column = 0;    // the column of reference base `counted`
  std::int64_t counted = 0;  // reference bases in the columns before `column`
  for (std::size_t k = 0; k < cluster.members.size(); ++k) {
    const Mum& member = cluster.members[k];
    while (column < referenceRow.size() && (counted < base || referenceRow[column] == kGap)) {
      if (referenceRow[column] != kGap) ++counted;
      ++column;
    }
    const std::size_t end = column + static_cast<std::size_t>(member.length);
    if (end > referenceRow.size() || referenceRow.find(kGap, column) < end) return {};
    columns.emplace_back(column, end);
    base += member.length;
    if (k + 1 < cluster.members.size()) {
      base += std::max<std::int64_t>(0, stretchBetween(member, cluster.members[k + 1], 0, forward).length);
    }
  }
  return columns;
}

// dropMisplacedCopies' thresholds (align/placed_clusters.h).
constexpr std::int64_t kCopyIdentityPercent = 70;
constexpr std::size_t kMostCopiesInARow = 3;
// The stretch between the neighbours is aligned to test the copies in line: no longer than this
// in any genome, which a duplicated segment's copies fit in while a long cluster that moved in a
// few genomes is not aligned again for nothing.
constexpr std::int64_t kMostCopyStretch = 12000;

// Clusters taken out together (one, or a few that follow one another in reference order),
// between the neighbours before and after them.
struct Candidate {
  std::vector<std::size_t> members;
  std::size_t before = 0;
  std::size_t after = 0;
  // Per member, the genomes that hold it out of line.
  std::vector<std::vector<std::size_t>> elsewhere;
  bool keep = true;
};

// Per genome, the clusters by stored start: the inverse of the ranks.
std::vector<std::vector<std::size_t>> clustersByRank(const Ranks& rank, std::size_t count) {
  std::vector<std::vector<std::size_t>> byRank(rank.size(), std::vector<std::size_t>(count));
  for (std::size_t g = 0; g < rank.size(); ++g) {
    for (std::size_t k = 0; k < count; ++k) byRank[g][rank[g][k]] = k;
  }
  return byRank;
}

// How many bases of genome g lie between placed[one] and placed[next] (gapBetween by index).
std::int64_t gapIn(const std::vector<PlacedCluster>& placed, std::size_t g, std::size_t one,
                   std::size_t next) {
  return gapBetween(placed[one], placed[next], g);
}

// The neighbours before and after cluster k (in the order its rows read) that more than half of
// the genomes give it; nothing when no pair is given that often.
std::optional<std::pair<std::size_t, std::size_t>> neighboursOf(
    const std::vector<PlacedCluster>& placed, const Ranks& rank,
    const std::vector<std::vector<std::size_t>>& byRank, std::size_t k) {
  const std::size_t genomes = rank.size();
  const std::size_t count = placed.size();
  // The neighbours each genome gives the cluster, and how many genomes give each.
  std::vector<std::pair<std::size_t, std::size_t>> given;
  for (std::size_t g = 0; g < genomes; ++g) {
    const std::size_t at = rank[g][k];
    if (at == 0 || at + 1 == count) continue;
    const std::size_t low = byRank[g][at - 1];
    const std::size_t high = byRank[g][at + 1];
    given.emplace_back(placed[k].forward[g] ? low : high, placed[k].forward[g] ? high : low);
  }
  std::sort(given.begin(), given.end());
  std::pair<std::size_t, std::size_t> best;
  std::size_t most = 0;
  for (std::size_t i = 0; i < given.size();) {
    std::size_t j = i;
    while (j < given.size() && given[j] == given[i]) ++j;
    if (j - i > most) {
      most = j - i;
      best = given[i];
    }
    i = j;
  }
  if (2 * most <= genomes) return std::nullopt;
  return best;
}

// Cluster k alone as a candidate: out of line in some genomes, and in each of those its
// neighbours follow one another with room for at least half of its stretch between them, the
// stretch between them nowhere longer than kMostCopyStretch.
std::optional<Candidate> clusterCandidate(const std::vector<PlacedCluster>& placed,
                                          const Ranks& rank,
                                          const std::vector<std::vector<std::size_t>>& byRank,
                                          std::size_t k) {
  const std::size_t genomes = rank.size();
  const auto best = neighboursOf(placed, rank, byRank, k);
  if (!best) return std::nullopt;
  Candidate candidate{{k}, best->first, best->second, {{}}, true};
  bool fits = true;
  for (std::size_t g = 0; g < genomes && fits; ++g) {
    if (followsIn(g, placed, candidate.before, k, rank) &&
        followsIn(g, placed, k, candidate.after, rank)) {
      continue;
    }
    fits = followsIn(g, placed, candidate.before, candidate.after, rank) &&
           2 * gapIn(placed, g, candidate.before, candidate.after) >= placed[k].spans[g].length;
    candidate.elsewhere.front().push_back(g);
  }
  for (std::size_t g = 0; g < genomes && fits; ++g) {
    fits = gapIn(placed, g, candidate.before, candidate.after) <= kMostCopyStretch;
  }
  if (!fits || candidate.elsewhere.front().empty()) return std::nullopt;
  return candidate;
}

// The clusters [first, first + size) of reference order as one candidate: each out of line in
// some genomes, between two neighbours that follow one another in every genome once those
// clusters are set aside.
std::optional<Candidate> windowCandidate(const std::vector<PlacedCluster>& placed,
                                         const Ranks& rank,
                                         const std::vector<std::vector<std::size_t>>& byRank,
                                         std::size_t first, std::size_t size) {
  const std::size_t genomes = rank.size();
  const std::size_t before = first - 1;
  const std::size_t after = first + size;
  const auto inWindow = [&](std::size_t k) { return k >= first && k < after; };
  Candidate candidate{{}, before, after, std::vector<std::vector<std::size_t>>(size), true};
  for (std::size_t k = first; k < after; ++k) candidate.members.push_back(k);
  bool fits = true;
  bool anyElsewhere = false;
  for (std::size_t g = 0; g < genomes && fits; ++g) {
    if (placed[before].forward[g] != placed[after].forward[g]) {
      fits = false;
      break;
    }
    const bool up = placed[before].forward[g];
    const std::size_t low = up ? rank[g][before] : rank[g][after];
    const std::size_t high = up ? rank[g][after] : rank[g][before];
    if (high <= low || gapIn(placed, g, before, after) < 0 ||
        gapIn(placed, g, before, after) > kMostCopyStretch) {
      fits = false;
      break;
    }
    // Between the two neighbours in this genome only clusters of the window.
    std::int64_t inLineBases = 0;
    for (std::size_t at = low + 1; at < high && fits; ++at) {
      const std::size_t k = byRank[g][at];
      fits = inWindow(k) && placed[k].forward[g] == up;
      if (fits) inLineBases += placed[k].spans[g].length;
    }
    std::int64_t elsewhereBases = 0;
    for (std::size_t k = first; k < after && fits; ++k) {
      const bool between = rank[g][k] > low && rank[g][k] < high;
      if (between) continue;
      candidate.elsewhere[k - first].push_back(g);
      elsewhereBases += placed[k].spans[g].length;
      anyElsewhere = true;
    }
    fits = fits && 2 * (gapIn(placed, g, before, after) - inLineBases) >= elsewhereBases;
  }
  // Each member lies in line in at least half of the genomes.
  for (std::size_t k = first; k < after && fits; ++k) {
    fits = 2 * candidate.elsewhere[k - first].size() <= genomes;
  }
  if (!fits || !anyElsewhere) return std::nullopt;
  return candidate;
}

// The columns of the aligned stretch that hold bases [first, last) of the row line's text.
std::vector<bool> columnsOfBases(const std::string& line, std::size_t width, std::size_t first,
                                 std::size_t last) {
  std::vector<bool> ofCluster(width, false);
  std::size_t base = 0;
  for (std::size_t column = 0; column < width; ++column) {
    if (line[column] == kGap) continue;
    ofCluster[column] = base >= first && base < last;
    ++base;
  }
  return ofCluster;
}

// Whether a row holds a copy in line of a cluster whose stretch in that genome is `length` bases
// long: in the cluster's columns it must match at least half that many bases of the row line,
// at the identity of homology, not of text aligned by chance.
bool holdsCopyInLine(const std::string& row, const std::string& line,
                     const std::vector<bool>& ofCluster, std::int64_t length) {
  std::int64_t matches = 0;
  std::int64_t compared = 0;
  for (std::size_t column = 0; column < ofCluster.size(); ++column) {
    if (!ofCluster[column] || row[column] == kGap) continue;
    ++compared;
    matches += row[column] == line[column] ? 1 : 0;
  }
  return 2 * matches >= length && 100 * matches >= kCopyIdentityPercent * compared;
}

// Whether every genome that holds member m of the candidate out of line shows a copy of it in
// line in the aligned stretch between the neighbours.
bool copiesInLine(const std::vector<PlacedCluster>& placed, const Candidate& candidate,
                  const StretchRows& stretch, std::size_t m) {
  const std::size_t k = candidate.members[m];
  const std::vector<std::size_t>& elsewhere = candidate.elsewhere[m];
  if (elsewhere.empty()) return true;
  // The columns of the cluster's own bases in the first genome that holds it in line.
  std::size_t inLine = 0;
  while (std::find(elsewhere.begin(), elsewhere.end(), inLine) != elsewhere.end()) ++inLine;
  const std::string& line = stretch.rows[inLine];
  const auto first = static_cast<std::size_t>(gapIn(placed, inLine, candidate.before, k));
  const auto last = first + static_cast<std::size_t>(placed[k].spans[inLine].length);
  const std::vector<bool> ofCluster = columnsOfBases(line, stretch.alignedWidth, first, last);
  for (std::size_t g : elsewhere) {
    if (!holdsCopyInLine(stretch.rows[g], line, ofCluster, placed[k].spans[g].length)) {
      return false;
    }
  }
  return true;
}

// The verdict on one candidate: it stays unless the stretch between its neighbours aligns and
// shows each member's copies in line.
bool keepsCandidate(const Framework& framework, const RegionAligner& aligner,
                    const std::vector<PlacedCluster>& placed, const Candidate& candidate) {
  const std::size_t genomes = framework.genomeCount;
  std::vector<std::string> texts(genomes);
  for (std::size_t g = 0; g < genomes; ++g) {
    texts[g] = stretchText(framework, g, placed[candidate.before], placed[candidate.after]);
  }
  const StretchRows stretch = alignStretch(aligner, texts);
  if (!stretch.usable) return true;
  for (std::size_t m = 0; m < candidate.members.size(); ++m) {
    if (!copiesInLine(placed, candidate, stretch, m)) return true;
  }
  return false;
}

// Takes out the members of the candidates not kept, in the order the candidates were found: one
// whose neighbours or members are already out, or whose members are the neighbours of one taken
// out, stays. Returns how many were taken out.
std::size_t takeOut(const std::vector<Candidate>& candidates, std::vector<PlacedCluster>& placed) {
  const std::size_t count = placed.size();
  std::vector<bool> out(count, false);
  std::vector<bool> neighbour(count, false);
  std::size_t dropped = 0;
  for (const Candidate& candidate : candidates) {
    bool free = !candidate.keep && !out[candidate.before] && !out[candidate.after];
    for (std::size_t k : candidate.members) free = free && !neighbour[k] && !out[k];
    if (!free) continue;
    for (std::size_t k : candidate.members) out[k] = true;
    neighbour[candidate.before] = neighbour[candidate.after] = true;
    dropped += candidate.members.size();
  }
  std::size_t kept = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (out[k]) continue;
    if (kept != k) placed[kept] = std::move(placed[k]);
    ++kept;
  }
  placed.resize(kept);
  return dropped;
}

}  // namespace

std::optional<PlacedCluster> placeCluster(const Framework& framework,
                                          const AlignedCluster& aligned) {
  const std::size_t genomes = framework.genomeCount;
  const Cluster& cluster = framework.clusters.at(aligned.cluster);
  if (aligned.rows.size() != genomes) return std::nullopt;
  PlacedCluster placed;
  placed.aligned = &aligned;
  // The reference reads forward in every block: a cluster on its reverse strand is turned.
  placed.turn = !cluster.forwardIn(0);
  for (std::size_t g = 0; g < genomes; ++g) {
    placed.rows.push_back(placed.turn ? reverseComplementRow(aligned.rows[g]) : aligned.rows[g]);
    const Stretch span = clusterSpan(cluster, g);
    const std::int64_t low = span.start;
    const std::int64_t high = span.start + span.length;
    const bool forward = cluster.forwardIn(g) != placed.turn;
    if (placed.rows.back().size() != placed.rows.front().size() || low < 0 || low > high ||
        high > framework.genomeLength(g)) {
      return std::nullopt;
    }
    const std::string bases = withoutGaps(placed.rows.back());
    const std::string_view stretch = std::string_view(framework.sequences.at(g))
                                         .substr(static_cast<std::size_t>(low),
                                                 static_cast<std::size_t>(high - low));
    if (forward ? bases != stretch : bases != reverseComplement(stretch)) return std::nullopt;
    placed.spans.push_back(span);
    placed.forward.push_back(forward);
  }
  const std::size_t width = placed.rows.front().size();
  for (const auto& [first, end] : memberColumns(cluster, aligned.rows.front())) {
    placed.mums.emplace_back(placed.turn ? width - end : first, placed.turn ? width - first : end);
  }
  if (placed.turn) std::reverse(placed.mums.begin(), placed.mums.end());
  return placed;
}

Ranks ranksOf(const std::vector<PlacedCluster>& placed, std::size_t genomes) {
  Ranks rank(genomes, std::vector<std::size_t>(placed.size()));
  for (std::size_t g = 0; g < genomes; ++g) {
    std::vector<std::size_t> byStart(placed.size());
    for (std::size_t k = 0; k < placed.size(); ++k) byStart[k] = k;
    std::stable_sort(byStart.begin(), byStart.end(), [&](std::size_t left, std::size_t right) {
      return placed[left].spans[g].start < placed[right].spans[g].start;
    });
    for (std::size_t k = 0; k < byStart.size(); ++k) rank[g][byStart[k]] = k;
  }
  return rank;
}

bool followsIn(std::size_t g, const std::vector<PlacedCluster>& placed, std::size_t one,
               std::size_t next, const Ranks& rank) {
  if (placed[one].forward[g] != placed[next].forward[g]) return false;
  const Stretch& first = placed[one].spans[g];
  const Stretch& second = placed[next].spans[g];
  if (placed[one].forward[g]) {
    return second.start >= first.start + first.length && rank[g][next] == rank[g][one] + 1;
  }
  return first.start >= second.start + second.length && rank[g][one] == rank[g][next] + 1;
}

bool followsInEveryGenome(const std::vector<PlacedCluster>& placed, std::size_t k,
                          const Ranks& rank) {
  for (std::size_t g = 0; g < rank.size(); ++g) {
    if (!followsIn(g, placed, k, k + 1, rank)) return false;
  }
  return true;
}

std::int64_t gapBetween(const PlacedCluster& placed, const PlacedCluster& next,
                        std::size_t genome) {
  const Stretch& one = placed.spans[genome];
  const Stretch& other = next.spans[genome];
  return placed.forward[genome] ? other.start - (one.start + one.length)
                                : one.start - (other.start + other.length);
}

std::string stretchText(const Framework& framework, std::size_t genome,
                        const PlacedCluster& placed, const PlacedCluster& next) {
  const std::string_view sequence = framework.sequences.at(genome);
  const auto length = static_cast<std::size_t>(gapBetween(placed, next, genome));
  if (placed.forward[genome]) {
    const Stretch& one = placed.spans[genome];
    return std::string(sequence.substr(static_cast<std::size_t>(one.start + one.length), length));
  }
  const Stretch& other = next.spans[genome];
  return reverseComplement(
      sequence.substr(static_cast<std::size_t>(other.start + other.length), length));
}

std::size_t dropMisplacedCopies(const Framework& framework, const RegionAligner& aligner,
                                std::vector<PlacedCluster>& placed) {
  const std::size_t genomes = framework.genomeCount;
  const std::size_t count = placed.size();
  if (count < 3 || genomes < 3) return 0;
  const Ranks rank = ranksOf(placed, genomes);
  const std::vector<std::vector<std::size_t>> byRank = clustersByRank(rank, count);
  // The candidates: each cluster alone, then a few in a row of reference order.
  std::vector<Candidate> candidates;
  for (std::size_t k = 0; k < count; ++k) {
    std::optional<Candidate> candidate = clusterCandidate(placed, rank, byRank, k);
    if (candidate) candidates.push_back(std::move(*candidate));
  }
  for (std::size_t first = 1; first + 1 < count; ++first) {
    for (std::size_t size = 2; size <= kMostCopiesInARow && first + size < count; ++size) {
      std::optional<Candidate> candidate = windowCandidate(placed, rank, byRank, first, size);
      if (candidate) candidates.push_back(std::move(*candidate));
    }
  }
  // Each candidate writes only its own verdict, so the result is the same for any thread count.
  tbb::parallel_for(std::size_t{0}, candidates.size(), [&](std::size_t job) {
    candidates[job].keep = keepsCandidate(framework, aligner, placed, candidates[job]);
  });
  return takeOut(candidates, placed);
}

std::size_t dropOverlapping(const Framework& framework, std::vector<PlacedCluster>& placed) {
  const auto matched = [&](const PlacedCluster& cluster) {
    return framework.clusters.at(cluster.aligned->cluster).totalLength;
  };
  std::size_t dropped = 0;
  for (bool again = true; again;) {
    again = false;
    std::vector<bool> out(placed.size(), false);
    const std::size_t genomes = placed.empty() ? 0 : placed.front().spans.size();
    for (std::size_t g = 0; g < genomes; ++g) {
      std::vector<std::size_t> byStart;
      for (std::size_t k = 0; k < placed.size(); ++k) {
        if (!out[k] && placed[k].spans[g].length > 0) byStart.push_back(k);
      }
      std::stable_sort(byStart.begin(), byStart.end(), [&](std::size_t left, std::size_t right) {
        return placed[left].spans[g].start < placed[right].spans[g].start;
      });
      // The cluster reaching furthest so far: any later one that starts before its end
      // overlaps it.
      std::size_t open = placed.size();
      for (const std::size_t k : byStart) {
        if (open != placed.size()) {
          const Stretch& reach = placed[open].spans[g];
          if (placed[k].spans[g].start < reach.start + reach.length) {
            const bool keepOpen = matched(placed[open]) > matched(placed[k]) ||
                                  (matched(placed[open]) == matched(placed[k]) && open < k);
            out[keepOpen ? k : open] = true;
            again = true;
            if (keepOpen) continue;
          }
        }
        open = k;
      }
    }
    std::size_t kept = 0;
    for (std::size_t k = 0; k < placed.size(); ++k) {
      if (out[k]) {
        ++dropped;
      } else {
        if (kept != k) placed[kept] = std::move(placed[k]);
        ++kept;
      }
    }
    placed.resize(kept);
  }
  return dropped;
}

}  // namespace vorlyn
