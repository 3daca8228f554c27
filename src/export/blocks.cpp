#include "export/blocks.h"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <optional>

#include "base/console.h"
#include "base/fatal.h"
#include "base/unique_names.h"
#include "genome/genome.h"
#include "base/strand.h"
#include "export/block_ends.h"
#include "export/mum_ends.h"
#include "export/stretches.h"
#include "export/subsets.h"
#include "output/region_aligner.h"

namespace vorlyn {
namespace {

// The records of a genome; a run state made without them reads the genome as one record.
std::vector<SequenceRecord> recordsOf(const Framework& framework, std::size_t genome) {
  if (genome < framework.records.size() && !framework.records[genome].empty()) {
    return framework.records[genome];
  }
  return {SequenceRecord{genomeLabel(framework, genome), 0, framework.genomeLength(genome), false}};
}

std::string reverseComplementRow(const std::string& row) {
  std::string turned(row.rbegin(), row.rend());
  for (char& column : turned) {
    if (column != kGap) column = complementBase(column);
  }
  return turned;
}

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

BlockRow closeRow(const RowWalk& walk, const std::string& text) {
  BlockRow row;
  row.text = text;
  if (!walk.seen) return row;
  const SequenceRecord& record = walk.records->at(walk.record);
  const std::int64_t low = std::min(walk.first, walk.last) - record.start;
  const std::int64_t high = std::max(walk.first, walk.last) + 1 - record.start;
  row.present = true;
  row.record = walk.record;
  // Kept-base offsets in file order; a block holds no dropped letter between its bases, so
  // its first and last base give the file's interval.
  std::int64_t first = low;
  std::int64_t last = high - 1;
  if (record.reversed) {
    // Stored offset i of the record is the complement of file offset length - 1 - i.
    first = record.length - high;
    last = record.length - 1 - low;
    row.forward = !walk.forward;
  } else {
    row.forward = walk.forward;
  }
  row.start = record.filePosition(first);
  row.end = record.filePosition(last) + 1;
  return row;
}

// Whether the file has letters the loader dropped between the stored positions one and
// other (neighbours) of a record: a block may not span them.
bool droppedBetween(const SequenceRecord& record, std::int64_t one, std::int64_t other) {
  if (record.dropped.empty()) return false;
  // The one of the two that comes later in the file: stored offset i of a reversed genome's
  // record is file offset length - 1 - i.
  const std::int64_t later = record.reversed
                                 ? record.length - 1 - (std::min(one, other) - record.start)
                                 : std::max(one, other) - record.start;
  return record.droppedBefore(later);
}

}  // namespace

std::string withoutGaps(std::string_view row) {
  std::string bases;
  for (char column : row) {
    if (column != kGap) bases += column;
  }
  return bases;
}

std::pair<std::size_t, std::size_t> baseSpan(std::string_view row) {
  const std::size_t first = row.find_first_not_of(kGap);
  if (first == std::string_view::npos) return {row.size(), 0};
  return {first, row.find_last_not_of(kGap) + 1};
}

bool shortCluster(const Framework& framework, const Cluster& cluster) {
  return cluster.totalLength <= framework.c;
}

std::size_t recordAt(const std::vector<SequenceRecord>& records, std::int64_t position) {
  const auto after = std::upper_bound(
      records.begin(), records.end(), position,
      [](std::int64_t value, const SequenceRecord& record) { return value < record.start; });
  return after == records.begin() ? 0 : static_cast<std::size_t>(after - records.begin() - 1);
}

std::string genomeLabel(const Framework& framework, std::size_t genome) {
  std::string name = std::filesystem::path(framework.paths.at(genome)).filename().string();
  for (const char* extension :
       {".gz", ".fa", ".fasta", ".fna", ".fas", ".seq", ".gb", ".gbk", ".gbff", ".embl"}) {
    const std::string suffix = extension;
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      name.resize(name.size() - suffix.size());
    }
  }
  return name.empty() ? "genome" + std::to_string(genome) : name;
}

std::vector<std::string> genomeLabels(const Framework& framework) {
  std::vector<NameWish> wishes;
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    wishes.push_back({genomeLabel(framework, g), true, std::to_string(g)});
  }
  return uniqueNames(wishes);
}

namespace {

// allowed(byte, first) says whether a format takes byte in a name (first: at its start).
template <typename Allowed>
std::vector<std::string> allowedNames(const std::vector<std::string>& names, Allowed allowed) {
  std::vector<NameWish> wishes;
  wishes.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::string name = names[k];
    for (std::size_t at = 0; at < name.size(); ++at) {
      if (!allowed(static_cast<unsigned char>(name[at]), at == 0)) name[at] = '_';
    }
    const bool kept = name == names[k];
    wishes.push_back({std::move(name), kept, std::to_string(k + 1)});
  }
  return uniqueNames(wishes);
}

bool blankOrControl(unsigned char byte) { return byte <= ' ' || byte == 0x7f; }

}  // namespace

std::vector<std::string> vcfContigNames(const std::vector<std::string>& names) {
  return allowedNames(names, [](unsigned char byte, bool) {
    if (std::isalnum(byte) && byte < 0x80) return true;
    return std::string_view("!#$%&+./:;?@^_|~-").find(static_cast<char>(byte)) !=
           std::string_view::npos;
  });
}

std::vector<std::string> sampleNames(const std::vector<std::string>& labels) {
  return allowedNames(labels, [](unsigned char byte, bool) { return !blankOrControl(byte); });
}

std::vector<std::string> mafLabels(const std::vector<std::string>& labels) {
  return allowedNames(labels,
                      [](unsigned char byte, bool) { return !blankOrControl(byte) && byte != '.'; });
}

namespace {

// One aligned cluster that spells its stretch of every genome, turned so that the reference
// reads forward.
struct PlacedCluster {
  const AlignedCluster* aligned = nullptr;
  bool turn = false;
  std::vector<std::string> rows;
  std::vector<Stretch> spans;    // per genome, stored positions
  std::vector<bool> forward;     // per genome, the stored strand the turned rows read
  std::vector<std::pair<std::size_t, std::size_t>> mums;  // columns of the turned rows, in order
};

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

// Per genome, each placed cluster's place in the order of the stored starts.
using Ranks = std::vector<std::vector<std::size_t>>;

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

// Whether placed[next] follows placed[one] in genome g on the same strand relative to the
// reference, with no other placed cluster between them.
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

// Whether placed[k + 1] follows placed[k] in every genome.
bool followsInEveryGenome(const std::vector<PlacedCluster>& placed, std::size_t k,
                          const Ranks& rank) {
  for (std::size_t g = 0; g < rank.size(); ++g) {
    if (!followsIn(g, placed, k, k + 1, rank)) return false;
  }
  return true;
}

// How many bases of a genome lie between placed and next, read the way the turned rows read
// it (negative where they overlap).
std::int64_t gapBetween(const PlacedCluster& placed, const PlacedCluster& next,
                        std::size_t genome) {
  const Stretch& one = placed.spans[genome];
  const Stretch& other = next.spans[genome];
  return placed.forward[genome] ? other.start - (one.start + one.length)
                                : one.start - (other.start + other.length);
}

// The text of a genome between placed and next, read the way the turned rows read it.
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

// A segment duplicated in some genomes has a copy in line with its neighbours and one
// elsewhere. Where the copies differ, a cluster's MUMs may pair the copy elsewhere of such a
// genome with the other genomes' copies in line: the cluster then breaks the whole block its
// neighbours would form in every genome, and the copy in line goes to a block of its own or to
// none. The neighbours of a cluster are the ones before and after it in more than half of the
// genomes (in the order the rows read). The cluster is taken out when, in each other genome,
// those neighbours follow one another with at least half as many bases between them as the
// cluster's own stretch there, and the stretch between the neighbours, aligned, shows a copy in
// line there: its bases in the columns of the cluster's bases of a genome that holds it in line
// match at least half as many bases as its cluster stretch holds, and at least
// kCopyIdentityPercent of those they face (text aligned by chance matches far fewer). A genome
// whose cluster moved elsewhere with nothing of it left in line keeps the cluster. The
// neighbours then form one whole block with the copies in line, and the copy elsewhere is left
// to the subset search. Where a duplicated segment holds several clusters, each out of line in
// other genomes, up to kMostCopiesInARow clusters in a row of reference order give way together
// in the same way: their neighbours in reference order must follow one another in every genome
// once they are set aside, each of them must lie between those neighbours in at least half of
// the genomes, and each of its copies in line must pass the test above. A cluster next to one
// taken out stays. Returns how many were taken out.
constexpr std::int64_t kCopyIdentityPercent = 70;
constexpr std::size_t kMostCopiesInARow = 3;
// The stretch between the neighbours is aligned to test the copies in line: no longer than this
// in any genome, which a duplicated segment's copies fit in while a long cluster that moved in a
// few genomes is not aligned again for nothing.
constexpr std::int64_t kMostCopyStretch = 12000;

std::size_t dropMisplacedCopies(const Framework& framework, const RegionAligner& aligner,
                                std::vector<PlacedCluster>& placed) {
  const std::size_t genomes = framework.genomeCount;
  const std::size_t count = placed.size();
  if (count < 3 || genomes < 3) return 0;
  const Ranks rank = ranksOf(placed, genomes);
  // Per genome, the clusters by stored start.
  std::vector<std::vector<std::size_t>> byRank(genomes, std::vector<std::size_t>(count));
  for (std::size_t g = 0; g < genomes; ++g) {
    for (std::size_t k = 0; k < count; ++k) byRank[g][rank[g][k]] = k;
  }
  const auto gapIn = [&](std::size_t g, std::size_t one, std::size_t next) {
    return gapBetween(placed[one], placed[next], g);
  };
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
  std::vector<Candidate> candidates;
  for (std::size_t k = 0; k < count; ++k) {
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
    if (2 * most <= genomes) continue;
    Candidate candidate{{k}, best.first, best.second, {{}}, true};
    bool fits = true;
    for (std::size_t g = 0; g < genomes && fits; ++g) {
      if (followsIn(g, placed, candidate.before, k, rank) &&
          followsIn(g, placed, k, candidate.after, rank)) {
        continue;
      }
      fits = followsIn(g, placed, candidate.before, candidate.after, rank) &&
             2 * gapIn(g, candidate.before, candidate.after) >= placed[k].spans[g].length;
      candidate.elsewhere.front().push_back(g);
    }
    for (std::size_t g = 0; g < genomes && fits; ++g) {
      fits = gapIn(g, candidate.before, candidate.after) <= kMostCopyStretch;
    }
    if (fits && !candidate.elsewhere.front().empty()) candidates.push_back(std::move(candidate));
  }
  // A few clusters in a row of reference order, each out of line in some genomes, between two
  // neighbours that follow one another in every genome once those clusters are set aside.
  for (std::size_t first = 1; first + 1 < count; ++first) {
    for (std::size_t size = 2; size <= kMostCopiesInARow && first + size < count; ++size) {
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
        if (high <= low || gapIn(g, before, after) < 0 ||
            gapIn(g, before, after) > kMostCopyStretch) {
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
        fits = fits && 2 * (gapIn(g, before, after) - inLineBases) >= elsewhereBases;
      }
      // Each member lies in line in at least half of the genomes.
      for (std::size_t k = first; k < after && fits; ++k) {
        fits = 2 * candidate.elsewhere[k - first].size() <= genomes;
      }
      if (fits && anyElsewhere) candidates.push_back(std::move(candidate));
    }
  }
  // Each candidate writes only its own verdict, so the result is the same for any thread count.
  tbb::parallel_for(std::size_t{0}, candidates.size(), [&](std::size_t job) {
    Candidate& candidate = candidates[job];
    std::vector<std::string> texts(genomes);
    for (std::size_t g = 0; g < genomes; ++g) {
      texts[g] = stretchText(framework, g, placed[candidate.before], placed[candidate.after]);
    }
    const StretchRows stretch = alignStretch(aligner, texts);
    candidate.keep = !stretch.usable;
    for (std::size_t m = 0; m < candidate.members.size() && !candidate.keep; ++m) {
      const std::size_t k = candidate.members[m];
      const std::vector<std::size_t>& elsewhere = candidate.elsewhere[m];
      if (elsewhere.empty()) continue;
      // The columns of the cluster's own bases in the first genome that holds it in line.
      std::size_t inLine = 0;
      while (std::find(elsewhere.begin(), elsewhere.end(), inLine) != elsewhere.end()) ++inLine;
      const std::string& line = stretch.rows[inLine];
      const auto first = static_cast<std::size_t>(gapIn(inLine, candidate.before, k));
      const auto last = first + static_cast<std::size_t>(placed[k].spans[inLine].length);
      std::vector<bool> ofCluster(stretch.alignedWidth, false);
      std::size_t base = 0;
      for (std::size_t column = 0; column < stretch.alignedWidth; ++column) {
        if (line[column] == kGap) continue;
        ofCluster[column] = base >= first && base < last;
        ++base;
      }
      // The copy in line must match at least half the cluster's bases in those columns, at the
      // identity of homology, not of text aligned by chance.
      for (std::size_t g : elsewhere) {
        const std::string& row = stretch.rows[g];
        std::int64_t matches = 0;
        std::int64_t compared = 0;
        for (std::size_t column = 0; column < stretch.alignedWidth; ++column) {
          if (!ofCluster[column] || row[column] == kGap) continue;
          ++compared;
          matches += row[column] == line[column] ? 1 : 0;
        }
        if (2 * matches < placed[k].spans[g].length ||
            100 * matches < kCopyIdentityPercent * compared) {
          candidate.keep = true;
          break;
        }
      }
    }
  });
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

// A region between two MUMs of one cluster may hold, in one genome, the MUMs of another cluster
// that lies elsewhere in the other genomes: both clusters' blocks would then hold those bases,
// and the core alignment would count them twice. Of two clusters whose stretches overlap in any
// genome, the one with fewer matched bases is left out (on a tie the later in reference order).
// Returns how many were left out.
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

// Per genome, the stored interval [low, high) each whole block's rows span there, by low.
struct BlockSpan {
  std::int64_t low = 0;
  std::int64_t high = 0;
  std::size_t block = 0;
};

// The whole block whose span holds stored position at, or Leftover::kNoBlock.
std::size_t blockAt(const std::vector<BlockSpan>& spans, std::int64_t at) {
  const auto after = std::upper_bound(spans.begin(), spans.end(), at,
                                      [](std::int64_t position, const BlockSpan& span) {
                                        return position < span.low;
                                      });
  if (after == spans.begin() || std::prev(after)->high <= at) return Leftover::kNoBlock;
  return std::prev(after)->block;
}

// The stretches of uncovered bases of every genome, cut at record boundaries and at letters
// the loader dropped, so that each lies in one block row's reach, with the whole blocks that
// border each of them.
std::vector<Leftover> leftovers(const std::vector<std::vector<SequenceRecord>>& records,
                                const std::vector<std::vector<bool>>& covered,
                                const std::vector<std::vector<BlockSpan>>& wholeSpans) {
  std::vector<Leftover> result;
  for (std::size_t g = 0; g < covered.size(); ++g) {
    const auto length = static_cast<std::int64_t>(covered[g].size());
    std::int64_t start = -1;
    for (std::int64_t at = 0; at <= length; ++at) {
      const bool free = at < length && !covered[g][static_cast<std::size_t>(at)];
      if (start >= 0 && at < length && free) {
        const std::size_t record = recordAt(records[g], at);
        if (record != recordAt(records[g], at - 1) ||
            droppedBetween(records[g][record], at - 1, at)) {
          result.push_back({g, start, at});
          start = at;
        }
        continue;
      }
      if (start >= 0 && !free) {
        result.push_back({g, start, at});
        start = -1;
      }
      if (free && start < 0) start = at;
    }
  }
  for (Leftover& leftover : result) {
    const std::vector<BlockSpan>& spans = wholeSpans[leftover.genome];
    if (leftover.start > 0) leftover.before = blockAt(spans, leftover.start - 1);
    leftover.after = blockAt(spans, leftover.end);
  }
  return result;
}

// A subset piece of every genome that continues a whole block's export block in each of them,
// on the same strand and with at most kLongestJoinGap free bases between, is the same homology
// the block's clusters stopped short of (a stretch near a breakpoint without clusters): it is
// joined into the block, the columns beside the junction aligned again (junctionText).
constexpr std::int64_t kLongestJoinGap = 300;

// walks: the block's rows as walked (stored positions of each row's first and last base);
// spans: every piece's bases, of which none may lie between the block and the piece (such a
// piece is exported on its own, and its bases would be in the block too).
// Returns false, changing nothing, when the piece does not continue the block.
bool joinPiece(const std::vector<std::string>& sequences,
               const std::vector<std::vector<SequenceRecord>>& records,
               const RegionAligner& aligner, const SubsetPiece& piece, const Intervals& spans,
               ExportBlock& block, std::vector<RowWalk>& walks) {
  const std::size_t genomes = piece.size();
  if (!block.aligned || block.subset || block.rows.size() != genomes) return false;
  const std::size_t blockWidth = block.rows.front().text.size();
  const std::size_t pieceWidth = piece.front().text.size();
  if (blockWidth < 2 * kJoinReach || pieceWidth < 2 * kJoinReach) return false;
  // Stored positions [low, high] from the last base of the first to the first of the second.
  const auto junction = [&](std::size_t g, bool after) {
    const RowWalk& walk = walks[g];
    const SubsetRow& row = piece[g];
    if (after) {
      return walk.forward ? std::make_pair(walk.last, row.start)
                          : std::make_pair(row.end - 1, walk.last);
    }
    return walk.forward ? std::make_pair(row.end - 1, walk.first)
                        : std::make_pair(walk.first, row.start);
  };
  // Genome by genome, so that a block elsewhere is passed over at the first.
  const auto continues = [&](bool after) {
    for (std::size_t g = 0; g < genomes; ++g) {
      if (!piece[g].present || !walks[g].seen || piece[g].forward != walks[g].forward) {
        return false;
      }
      const auto [low, high] = junction(g, after);
      if (high <= low || high - low - 1 > kLongestJoinGap) return false;
      if (low + 1 < high && meets(spans[g], low + 1, high)) return false;
      for (std::int64_t at = low; at < high; ++at) {
        const std::size_t record = recordAt(records[g], at);
        if (record != recordAt(records[g], at + 1) ||
            droppedBetween(records[g][record], at, at + 1)) {
          return false;
        }
      }
    }
    return true;
  };
  const bool after = continues(true);
  if (!after && !continues(false)) return false;
  // The window may not reach into the columns the block aligns to nothing.
  const std::size_t windowFrom = after ? blockWidth - kJoinReach : 0;
  for (const auto& [from, to] : block.solitary) {
    if (from < windowFrom + kJoinReach && to > windowFrom) return false;
  }

  std::vector<std::string> texts(genomes);
  for (std::size_t g = 0; g < genomes; ++g) {
    const auto [low, high] = junction(g, after);
    const std::string_view stored(sequences[g]);
    std::string between(stored.substr(static_cast<std::size_t>(low + 1),
                                      static_cast<std::size_t>(high - low - 1)));
    if (!walks[g].forward) between = reverseComplement(between);
    texts[g] = after ? junctionText(block.rows[g].text, between, piece[g].text)
                     : junctionText(piece[g].text, between, block.rows[g].text);
  }
  const RegionRows window = aligner.align(texts);
  if (!window.fault.empty()) return false;

  std::vector<RowWalk> grown = walks;
  std::vector<BlockRow> rows;
  for (std::size_t g = 0; g < genomes; ++g) {
    // The piece's base furthest from the block becomes the row's new end.
    const SubsetRow& row = piece[g];
    (after ? grown[g].last : grown[g].first) =
        walks[g].forward == after ? row.end - 1 : row.start;
    const std::string text = after ? joinedRow(block.rows[g].text, window.rows[g], piece[g].text)
                                   : joinedRow(piece[g].text, window.rows[g], block.rows[g].text);
    rows.push_back(closeRow(grown[g], text));
    const auto bases = static_cast<std::int64_t>(withoutGaps(text).size());
    if (rows.back().end - rows.back().start != bases) return false;
  }
  if (!after) {
    const std::size_t shift = pieceWidth - kJoinReach + window.rows.front().size() - kJoinReach;
    for (auto& [from, to] : block.solitary) {
      from += shift;
      to += shift;
    }
  }
  for (std::size_t g = 0; g < genomes; ++g) block.rows[g] = std::move(rows[g]);
  walks = std::move(grown);
  return true;
}

// An export block of the genomes a subset piece holds; the others are absent, all gaps.
ExportBlock subsetBlock(const std::vector<std::vector<SequenceRecord>>& records,
                        const SubsetPiece& piece, std::size_t noCluster) {
  ExportBlock block;
  block.cluster = noCluster;
  block.subset = true;
  std::size_t width = 0;
  for (const SubsetRow& row : piece) width = row.present ? row.text.size() : width;
  for (std::size_t g = 0; g < piece.size(); ++g) {
    const SubsetRow& row = piece[g];
    if (!row.present) {
      block.rows.push_back(closeRow(RowWalk{}, std::string(width, kGap)));
      continue;
    }
    RowWalk walk;
    walk.records = &records[g];
    walk.forward = row.forward;
    walk.seen = true;
    walk.record = recordAt(records[g], row.start);
    walk.first = row.start;
    walk.last = row.end - 1;
    block.rows.push_back(closeRow(walk, row.text));
  }
  return block;
}

// The free bases beside one end of a whole block in one genome.
struct Flank {
  std::string bases;        // in the order of the block's row
  std::int64_t from = 0;    // stored position of the base beside the block
  int step = 1;             // +1 or -1: away from the block
  std::int64_t run = 0;     // free bases up to the next whole block, where one lies within reach
  bool blockBeyond = false;
};

// The free bases beside one end of a whole block in a genome, in the order of the block's row:
// the stored positions from `from` on, a step `step` (+1 or -1) at a time, away from the block,
// reverse-complemented when the row reads the reverse strand. They stop at a base of another
// whole block (whose end may take in the same free run from the other side: splitSharedRuns
// decides where the two meet), at the record's end or at letters the loader dropped, and after
// kMostFlank bases.
Flank flankOf(const std::string& sequence, const std::vector<SequenceRecord>& records,
              const std::vector<bool>& taken, std::int64_t from, int step, bool complement) {
  Flank flank;
  flank.from = from;
  flank.step = step;
  const auto length = static_cast<std::int64_t>(sequence.size());
  if (from < 0 || from >= length || taken[static_cast<std::size_t>(from)]) return flank;
  const std::int64_t edge = from - step;  // the block's own base beside the flank
  if (edge < 0 || edge >= length) return flank;
  const std::size_t record = recordAt(records, edge);
  std::int64_t run = 0;
  const auto reach = static_cast<std::int64_t>(2 * kMostFlank);
  for (std::int64_t at = from; run < reach; at += step) {
    if (at < 0 || at >= length || recordAt(records, at) != record ||
        droppedBetween(records[record], at - step, at)) {
      break;
    }
    if (taken[static_cast<std::size_t>(at)]) {
      flank.blockBeyond = true;
      break;
    }
    ++run;
  }
  flank.run = run;
  const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(kMostFlank), run);
  if (count <= 0) return flank;
  const std::int64_t low = step > 0 ? from : from - count + 1;
  std::string bases = sequence.substr(static_cast<std::size_t>(low), static_cast<std::size_t>(count));
  // A row on the reverse strand reads the stored text backward, complemented; either way the
  // stored stretch in the row's order is the stretch itself or its reverse complement.
  flank.bases = complement ? reverseComplement(bases) : bases;
  return flank;
}

// A whole block's columns once its ends took in their flanks.
struct WholeBlock {
  std::size_t first = 0;  // its first placed cluster
  BlockColumns columns;
  std::vector<Flank> before;  // per genome
  std::vector<Flank> after;
  Extension grown;            // empty without whole-block alignment
};

// How many genomes an end of a whole block went on in (took in some of its flank).
std::size_t goingOnAt(const WholeBlock& block, bool after) {
  const std::vector<std::size_t>& grown = after ? block.grown.after : block.grown.before;
  return static_cast<std::size_t>(
      std::count_if(grown.begin(), grown.end(), [](std::size_t bases) { return bases > 0; }));
}

// Each base a block's end took in of genome g, nearest the block first, scored over the pairs
// it makes in its column with the bases of other rows (up to kMostScoredRows of them): a match
// above what chance brings, a mismatch below.
constexpr std::size_t kMostScoredRows = 16;
std::vector<long long> grownBaseScores(const BlockColumns& columns, std::size_t g,
                                       std::size_t grown, bool after) {
  const std::string& row = columns.rows[g];
  std::vector<std::size_t> at;  // the columns of the grown bases, outermost first
  for (std::size_t walked = 0; walked < row.size() && at.size() < grown; ++walked) {
    const std::size_t column = after ? row.size() - 1 - walked : walked;
    if (row[column] != kGap) at.push_back(column);
  }
  std::reverse(at.begin(), at.end());
  std::vector<long long> scores;
  for (const std::size_t column : at) {
    long long score = 0;
    std::size_t scored = 0;
    for (std::size_t h = 0; h < columns.rows.size() && scored < kMostScoredRows; ++h) {
      if (h == g || columns.rows[h][column] == kGap) continue;
      ++scored;
      score += columnAboveChance({&row, &columns.rows[h]}, column);
    }
    scores.push_back(score);
  }
  return scores;
}

// Two whole blocks whose ends face one free run of a genome may both take in more than half of
// it: the homology of each runs on to the breakpoint between them, and the aligned text past it
// still scores above chance for a few columns. Where their bases would overlap, the end that went
// on in more genomes keeps all it took: the two blocks are neighbours in this genome, and the
// genomes where they are not tell which block the run's homology belongs to (a run both blocks
// continue in the genomes where they stand side by side, but only one of them continues where
// the other is moved away). Between ends that went on in as many genomes, the overlap is cut
// where the bases before the cut score best in the one block and those after it in the other
// (grownBaseScores), the cut nearest the overlap's middle among equals. No base is in two blocks.
void splitSharedRuns(std::vector<WholeBlock>& whole, std::size_t genomes) {
  struct Claim {
    std::size_t block;
    bool after;         // the block's end after its last column
    std::int64_t runLow;
    std::int64_t runHigh;
    bool fromLow;       // the claim grows up from runLow, else down from runHigh
    std::size_t support;  // genomes its end went on in, before any end was shortened
  };
  std::vector<std::array<std::size_t, 2>> support(whole.size());
  for (std::size_t b = 0; b < whole.size(); ++b) {
    if (whole[b].grown.after.empty()) continue;
    support[b] = {goingOnAt(whole[b], false), goingOnAt(whole[b], true)};
  }
  for (std::size_t g = 0; g < genomes; ++g) {
    std::vector<Claim> claims;
    for (std::size_t b = 0; b < whole.size(); ++b) {
      if (whole[b].grown.after.empty()) continue;
      for (const bool after : {false, true}) {
        const Flank& flank = after ? whole[b].after[g] : whole[b].before[g];
        const std::size_t grown = after ? whole[b].grown.after[g] : whole[b].grown.before[g];
        if (!flank.blockBeyond || grown == 0) continue;
        const bool up = flank.step > 0;
        claims.push_back({b, after, up ? flank.from : flank.from - flank.run + 1,
                          up ? flank.from + flank.run : flank.from + 1, up,
                          support[b][after ? 1 : 0]});
      }
    }
    std::stable_sort(claims.begin(), claims.end(), [](const Claim& left, const Claim& right) {
      return std::tie(left.runLow, left.fromLow) < std::tie(right.runLow, right.fromLow);
    });
    for (std::size_t k = 0; k + 1 < claims.size(); ++k) {
      const Claim& down = claims[k];
      const Claim& up = claims[k + 1];
      if (down.runLow != up.runLow || down.fromLow || !up.fromLow) continue;
      std::size_t& downGrown = down.after ? whole[down.block].grown.after[g]
                                          : whole[down.block].grown.before[g];
      std::size_t& upGrown =
          up.after ? whole[up.block].grown.after[g] : whole[up.block].grown.before[g];
      const std::int64_t upEnd = up.runLow + static_cast<std::int64_t>(upGrown);
      const std::int64_t downStart = down.runHigh - static_cast<std::int64_t>(downGrown);
      if (upEnd <= downStart) continue;
      std::int64_t middle = up.support > down.support ? upEnd : downStart;
      if (up.support == down.support) {
        const std::vector<long long> upScores =
            grownBaseScores(whole[up.block].columns, g, upGrown, up.after);
        const std::vector<long long> downScores =
            grownBaseScores(whole[down.block].columns, g, downGrown, down.after);
        // The cut at downStart gives the whole overlap to the block that grew down into it.
        long long total = 0;
        for (std::int64_t at = downStart; at < upEnd; ++at) {
          total += downScores[static_cast<std::size_t>(down.runHigh - 1 - at)];
        }
        const std::int64_t centre = (upEnd + downStart) / 2;
        long long best = total;
        middle = downStart;
        for (std::int64_t cut = downStart + 1; cut <= upEnd; ++cut) {
          total += upScores[static_cast<std::size_t>(cut - 1 - up.runLow)] -
                   downScores[static_cast<std::size_t>(down.runHigh - cut)];
          if (total > best || (total == best && std::abs(cut - centre) < std::abs(middle - centre))) {
            best = total;
            middle = cut;
          }
        }
      }
      const auto upKeeps = static_cast<std::size_t>(middle - up.runLow);
      const auto downKeeps = static_cast<std::size_t>(down.runHigh - middle);
      shortenEnd(whole[up.block].columns, g, upGrown - upKeeps, up.after);
      shortenEnd(whole[down.block].columns, g, downGrown - downKeeps, down.after);
      upGrown = upKeeps;
      downGrown = downKeeps;
    }
  }
}

}  // namespace

std::vector<ExportBlock> exportBlocks(const Framework& framework, bool subsets) {
  const std::size_t genomes = framework.genomeCount;
  std::vector<std::vector<SequenceRecord>> records;
  for (std::size_t g = 0; g < genomes; ++g) records.push_back(recordsOf(framework, g));

  // Reference order: by the reference start of each cluster's stretch.
  std::vector<const AlignedCluster*> order;
  for (const AlignedCluster& aligned : framework.alignedClusters) {
    if (!shortCluster(framework, framework.clusters.at(aligned.cluster))) order.push_back(&aligned);
  }
  const auto referenceLow = [&](const AlignedCluster* aligned) {
    return clusterSpan(framework.clusters.at(aligned->cluster), 0).start;
  };
  std::stable_sort(order.begin(), order.end(), [&](const auto* left, const auto* right) {
    return referenceLow(left) < referenceLow(right);
  });

  std::vector<PlacedCluster> placed;
  std::size_t unplaced = 0;
  for (const AlignedCluster* aligned : order) {
    std::optional<PlacedCluster> one = placeCluster(framework, *aligned);
    if (one) {
      placed.push_back(std::move(*one));
    } else {
      ++unplaced;
    }
  }

  const std::size_t overlapping = dropOverlapping(framework, placed);

  // Which neighbours in reference order join into one whole block, and the aligned stretch
  // between them (stretches[k]: between placed k and k + 1).
  const bool wholeBlocks = framework.doalign == kBuiltInAligner;
  const RegionAligner aligner(kBuiltInAligner, framework.headers);
  if (wholeBlocks) dropMisplacedCopies(framework, aligner, placed);
  std::vector<StretchRows> stretches(placed.size());
  std::vector<bool> joined(placed.size(), false);
  if (wholeBlocks && placed.size() >= 2) {
    const Ranks rank = ranksOf(placed, genomes);
    std::vector<std::size_t> pairs;
    for (std::size_t k = 0; k + 1 < placed.size(); ++k) {
      if (followsInEveryGenome(placed, k, rank)) pairs.push_back(k);
    }
    // Each stretch writes only its own slot, so the blocks are the same for any thread count.
    ProgressCount shown("Exports: stretches between clusters aligned", pairs.size());
    tbb::parallel_for(std::size_t{0}, pairs.size(), [&](std::size_t job) {
      const std::size_t k = pairs[job];
      std::vector<std::string> texts(genomes);
      for (std::size_t g = 0; g < genomes; ++g) {
        texts[g] = stretchText(framework, g, placed[k], placed[k + 1]);
      }
      stretches[k] = alignStretch(aligner, texts);
      shown.count();
    });
    for (std::size_t k : pairs) joined[k] = stretches[k].usable;
  }

  // Per genome, the bases some block holds, whether its columns align them or not (a whole
  // block's text aligned to nothing and a region left unaligned are written in blocks too); the
  // subset search takes the others, so that no base is in two blocks.
  const bool searchSubsets = wholeBlocks && subsets && genomes >= 2;
  std::vector<std::vector<bool>> covered;
  if (searchSubsets) {
    for (std::size_t g = 0; g < genomes; ++g) {
      covered.emplace_back(static_cast<std::size_t>(framework.genomeLength(g)), false);
    }
  }
  // Per genome, the stored interval [low, high) of each whole block (its clusters and the
  // stretches between them), and the bases some whole block holds: a block's end reaches into
  // the free bases beside it, never into another block.
  const auto spanOf = [&](std::size_t first, std::size_t last, std::size_t g) {
    std::int64_t low = placed[first].spans[g].start;
    std::int64_t high = low + placed[first].spans[g].length;
    for (std::size_t k = first + 1; k <= last; ++k) {
      low = std::min(low, placed[k].spans[g].start);
      high = std::max(high, placed[k].spans[g].start + placed[k].spans[g].length);
    }
    return std::make_pair(low, high);
  };
  std::vector<std::vector<bool>> taken;
  if (wholeBlocks) {
    for (std::size_t g = 0; g < genomes; ++g) {
      taken.emplace_back(static_cast<std::size_t>(framework.genomeLength(g)), false);
    }
    for (std::size_t first = 0; first < placed.size();) {
      std::size_t last = first;
      while (joined[last]) ++last;
      for (std::size_t g = 0; g < genomes; ++g) {
        const auto [low, high] = spanOf(first, last, g);
        std::fill(taken[g].begin() + low, taken[g].begin() + high, true);
      }
      first = last + 1;
    }
  }

  // The whole blocks' columns, their ends carried into the free bases beside them.
  std::vector<WholeBlock> whole;
  ProgressCount wholeShown("Exports: clusters in whole blocks", placed.size());
  for (std::size_t first = 0; first < placed.size();) {
    std::size_t last = first;
    while (joined[last]) ++last;
    // The rows of the whole block, and which of its columns are left unaligned or aligned to
    // nothing.
    WholeBlock& block = whole.emplace_back();
    block.first = first;
    std::vector<std::string>& rows = block.columns.rows;
    std::vector<bool>& unalignedColumn = block.columns.unaligned;
    std::vector<bool>& solitaryColumn = block.columns.solitary;
    rows.resize(genomes);
    std::vector<std::pair<std::size_t, std::size_t>> mums;
    for (std::size_t k = first; k <= last; ++k) {
      const PlacedCluster& cluster = placed[k];
      const std::size_t offset = rows.front().size();
      const std::size_t width = cluster.rows.front().size();
      for (const auto& [from, to] : cluster.mums) mums.emplace_back(offset + from, offset + to);
      for (std::size_t g = 0; g < genomes; ++g) rows[g] += cluster.rows[g];
      unalignedColumn.resize(offset + width, false);
      solitaryColumn.resize(offset + width, false);
      for (const auto& [from, to] : cluster.aligned->unaligned) {
        for (std::size_t column = from; column < to && column < width; ++column) {
          unalignedColumn[offset + (cluster.turn ? width - 1 - column : column)] = true;
        }
      }
      if (k == last) break;
      const StretchRows& stretch = stretches[k];
      const std::size_t stretchWidth = stretch.rows.front().size();
      for (std::size_t g = 0; g < genomes; ++g) rows[g] += stretch.rows[g];
      unalignedColumn.resize(rows.front().size(), false);
      solitaryColumn.resize(offset + width + stretch.alignedWidth, false);
      solitaryColumn.resize(offset + width + stretchWidth, true);
    }
    if (wholeBlocks) {
      unpinShortMums(aligner, mums, block.columns);
      realignMumEnds(aligner, mums, block.columns);
      separateEdgeTails(mums, block.columns);
      // An indel between two MUMs stands where the first MUM's maximal match left it, at the
      // far end of the letters it could slide along; the aligner's own regions are centred.
      std::vector<bool> fixed(block.columns.unaligned.size());
      for (std::size_t column = 0; column < fixed.size(); ++column) {
        fixed[column] = block.columns.unaligned[column] || block.columns.solitary[column];
      }
      centreIndels(block.columns.rows, fixed);
      block.before.resize(genomes);
      block.after.resize(genomes);
      Flanks before(genomes);
      Flanks after(genomes);
      for (std::size_t g = 0; g < genomes; ++g) {
        const auto [low, high] = spanOf(first, last, g);
        const bool forward = placed[first].forward[g];
        const std::string& sequence = framework.sequences[g];
        block.after[g] = forward ? flankOf(sequence, records[g], taken[g], high, 1, false)
                                 : flankOf(sequence, records[g], taken[g], low - 1, -1, true);
        block.before[g] = forward ? flankOf(sequence, records[g], taken[g], low - 1, -1, false)
                                  : flankOf(sequence, records[g], taken[g], high, 1, true);
        after[g] = std::move(block.after[g].bases);
        before[g] = std::move(block.before[g].bases);
      }
      block.grown = extendBlockEnds(aligner, before, after, block.columns);
    }
    wholeShown.count(last - first + 1);
    first = last + 1;
  }
  if (wholeBlocks) splitSharedRuns(whole, genomes);

  std::vector<ExportBlock> blocks;
  std::vector<std::vector<RowWalk>> blockWalks;  // each whole block's rows as walked
  std::vector<std::vector<BlockSpan>> wholeSpans(genomes);
  for (WholeBlock& one : whole) {
    const std::size_t first = one.first;
    const std::vector<std::string>& rows = one.columns.rows;
    const std::vector<bool>& unalignedColumn = one.columns.unaligned;
    const std::vector<bool>& solitaryColumn = one.columns.solitary;
    const std::vector<std::size_t>& grownBefore = one.grown.before;
    std::vector<RowWalk> walks(genomes);
    std::vector<std::int64_t> starts(genomes);  // each walk's first stored position
    for (std::size_t g = 0; g < genomes; ++g) {
      const Stretch& span = placed[first].spans[g];
      walks[g].records = &records[g];
      walks[g].forward = placed[first].forward[g];
      // The bases the block's start took in before the first cluster's.
      const auto grown = static_cast<std::int64_t>(grownBefore.empty() ? 0 : grownBefore[g]);
      walks[g].next = walks[g].forward ? span.start - grown : span.start + span.length - 1 + grown;
      starts[g] = walks[g].next;
    }

    const std::size_t width = rows.front().size();
    // Columns of regions the aligner left unaligned form blocks of their own, which no exporter
    // takes for aligned columns.
    std::size_t blockStart = 0;
    const auto closeBlock = [&](std::size_t blockEnd) {
      if (blockEnd == blockStart) return;
      ExportBlock block;
      block.cluster = placed[first].aligned->cluster;
      block.aligned = !unalignedColumn[blockStart];
      blockWalks.push_back(walks);
      for (std::size_t g = 0; g < genomes; ++g) {
        block.rows.push_back(closeRow(walks[g], rows[g].substr(blockStart, blockEnd - blockStart)));
        walks[g].seen = false;
      }
      for (std::size_t column = blockStart; column < blockEnd; ++column) {
        if (!solitaryColumn[column]) continue;
        const std::size_t at = column - blockStart;
        if (!block.solitary.empty() && block.solitary.back().second == at) {
          ++block.solitary.back().second;
        } else {
          block.solitary.emplace_back(at, at + 1);
        }
      }
      blocks.push_back(std::move(block));
      blockStart = blockEnd;
    };
    for (std::size_t column = 0; column < width; ++column) {
      if (column > 0 && unalignedColumn[column] != unalignedColumn[column - 1]) {
        closeBlock(column);
      }
      for (std::size_t g = 0; g < genomes; ++g) {
        if (rows[g][column] == kGap) continue;
        RowWalk& walk = walks[g];
        const std::size_t record = recordAt(records[g], walk.next);
        if (walk.seen && (record != walk.record ||
                          droppedBetween(records[g][record], walk.last, walk.next))) {
          closeBlock(column);
        }
      }
      for (std::size_t g = 0; g < genomes; ++g) {
        if (rows[g][column] == kGap) continue;
        RowWalk& walk = walks[g];
        if (!walk.seen) {
          walk.seen = true;
          walk.record = recordAt(records[g], walk.next);
          walk.first = walk.next;
        }
        if (searchSubsets) covered[g][static_cast<std::size_t>(walk.next)] = true;
        walk.last = walk.next;
        walk.next += walk.forward ? 1 : -1;
      }
    }
    closeBlock(width);
    // The walk went from its start to where it stands now.
    const auto block = static_cast<std::size_t>(&one - whole.data());
    for (std::size_t g = 0; g < genomes; ++g) {
      const std::int64_t from = starts[g];
      const std::int64_t to = walks[g].next;
      if (from == to) continue;
      wholeSpans[g].push_back(walks[g].forward ? BlockSpan{from, to, block}
                                               : BlockSpan{to + 1, from + 1, block});
    }
    // Its rows are in the export blocks now; every genome's text is held once at a time.
    one.columns = BlockColumns{};
  }
  if (searchSubsets) {
    for (std::vector<BlockSpan>& spans : wholeSpans) {
      std::sort(spans.begin(), spans.end(), [](const BlockSpan& left, const BlockSpan& right) {
        return left.low < right.low;
      });
    }
    const std::size_t wholeCount = blocks.size();
    // Memory that runs out here is the subset search's, which the user can turn off.
    const RunStage exporting = currentStage();
    enterStage({"searching the blocks of some genomes among the bases left outside whole blocks",
                "turn that search off with subsets=0 in section [Export] (an INI that "
                "--write-ini writes), or compare fewer or shorter genomes"});
    const std::vector<SubsetPiece> pieces =
        subsetHomology(framework.sequences, leftovers(records, covered, wholeSpans), aligner);
    enterStage(exporting);
    const Intervals spans = pieceIntervals(pieces, genomes);
    for (const SubsetPiece& piece : pieces) {
      const bool everyGenome = holdsEveryGenome(piece);
      bool joinedIn = false;
      for (std::size_t index = 0; everyGenome && index < wholeCount && !joinedIn; ++index) {
        joinedIn = joinPiece(framework.sequences, records, aligner, piece, spans, blocks[index],
                             blockWalks[index]);
      }
      if (!joinedIn) blocks.push_back(subsetBlock(records, piece, framework.clusters.size()));
    }
  }
  if (unplaced > 0) {
    printWarning("WARNING: " + std::to_string(unplaced) +
                 " aligned cluster(s) do not spell their stretch of every genome and are left "
                 "out of the exports");
  }
  if (overlapping > 0) {
    printWarning("WARNING: " + std::to_string(overlapping) +
                 " aligned cluster(s) share bases of some genome with a cluster of more matched "
                 "bases and are left out of the exports, so that no base is exported twice");
  }
  return blocks;
}

}  // namespace vorlyn
