/*
 * Turns a framework's clusters into the blocks and record layout that a picture's tracks show.
 * Clusters become extents per genome, with strands relative to genome 0, and neighbouring ones are
 * joined into blocks. Those blocks then vote on where each record of a multi-record genome goes
 * and whether it is turned round. If any genome's records moved, the cluster extents are moved
 * along and joined a second time, since neighbours in the stored order need not be neighbours in
 * the drawn one. Genome 0 is the fixed yardstick and keeps its stored layout throughout.
 */
#include "export/picture_order.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "align/alignment.h"
#include "align/block_rows.h"
#include "base/member_strands.h"
#include "base/strand.h"

namespace vorlyn {
namespace {

// Skips leading '>' and blanks, then stops at a blank or a carriage return, so ">chr1 draft" gives
// "chr1" and a header of blanks alone gives an empty string.
std::string firstWord(std::string_view header) {
  std::size_t from = 0;
  while (from < header.size() && (header[from] == '>' || header[from] == ' ' || header[from] == '\t')) {
    ++from;
  }
  std::size_t to = from;
  while (to < header.size() && header[to] != ' ' && header[to] != '\t' && header[to] != '\r') ++to;
  return std::string(header.substr(from, to - from));
}

Extent extentIn(const Cluster& cluster, std::size_t genome) {
  const Stretch span = clusterSpan(cluster, genome);
  return {span.start, span.start + span.length};
}

// The reference position that faces the first base, as the reference reads, of the piece of a
// block lying in one genome: the block's reference extent laid over its extent in the genome.
std::int64_t referencePosition(const DrawnBlock& block, std::size_t genome, const Extent& piece) {
  const Extent in = block.extents[genome];
  const Extent reference = block.extents[0];
  // Counts from the end of the block that faces the reference's start, which on the other strand
  // is the extent's end.
  const std::int64_t into = block.forward[genome] ? piece.start - in.start : in.end - piece.end;
  // Multiplies before dividing, as the integer ratio alone would lose its fraction. With the
  // reference at 1000..1200, the genome at 500..600 and the piece 500..540, a forward block gives
  // 1000 and a reversed one 1000 + 60 * 200 / 100 = 1120. The block must not be empty in this
  // genome; the caller passes only pieces holding at least one base.
  return reference.start + into * (reference.end - reference.start) / (in.end - in.start);
}

// What the blocks say of one record.
struct RecordEvidence {
  std::int64_t longestPiece = 0;   // bases of its longest piece of a block
  std::int64_t referenceAt = 0;    // where that piece faces the reference
  std::int64_t forwardBases = 0;   // its bases in blocks read on the reference's strand
  std::int64_t reverseBases = 0;   // and on the other strand
};

// Cuts each block at the record boundaries it crosses and credits every piece to its own record.
// The result is indexed by stored record number, and a record no block touches keeps all zeros.
std::vector<RecordEvidence> recordEvidence(const std::vector<SequenceRecord>& records,
                                           const std::vector<DrawnBlock>& blocks,
                                           std::size_t genome) {
  std::vector<RecordEvidence> evidence(records.size());
  for (const DrawnBlock& block : blocks) {  // in reference order: the first longest piece wins
    const Extent in = block.extents[genome];
    for (std::size_t record = recordAt(records, in.start);
         record < records.size() && records[record].start < in.end; ++record) {
      const Extent piece{std::max(in.start, records[record].start),
                         std::min(in.end, records[record].start + records[record].length)};
      const std::int64_t bases = piece.end - piece.start;
      if (bases <= 0) continue;
      RecordEvidence& facts = evidence[record];
      (block.forward[genome] ? facts.forwardBases : facts.reverseBases) += bases;
      if (bases > facts.longestPiece) {
        facts.longestPiece = bases;
        facts.referenceAt = referencePosition(block, genome, piece);
      }
    }
  }
  return evidence;
}

// Tells whether the layout changes nothing, in which case the extents can stay as they are.
bool asStored(const std::vector<SequenceRecord>& records, const std::vector<RecordPlace>& places) {
  for (const RecordPlace& place : places) {
    if (place.flipped || place.start != records[place.record].start) return false;
  }
  return true;
}

// Moves one genome's extents, and turns its strands, to where its records are drawn. An extent
// that runs over a record boundary (matches across the join of two records) is cut to the record
// that holds its middle.
void placeExtents(std::vector<DrawnBlock>& clusters, std::size_t genome,
                  const std::vector<SequenceRecord>& records, const std::vector<RecordPlace>& places) {
  // Looks places up by stored record number, since places come in drawn order. Every record needs
  // an entry, or the dereference below would hit a null pointer.
  std::vector<const RecordPlace*> placeOf(records.size());
  for (const RecordPlace& place : places) placeOf[place.record] = &place;
  for (DrawnBlock& cluster : clusters) {
    Extent& extent = cluster.extents[genome];
    const std::size_t holder = recordAt(records, extent.start + (extent.end - extent.start) / 2);
    const SequenceRecord& record = records[holder];
    // With records at 0..1000 and 1000..2000, an extent 900..1200 has its middle at 1050 and is
    // cut to 1000..1200.
    const std::int64_t start = std::clamp(extent.start, record.start, record.start + record.length);
    const std::int64_t end = std::clamp(extent.end, start, record.start + record.length);
    const RecordPlace& place = *placeOf[holder];
    const std::int64_t into = place.flipped
                                  ? otherStrandStart(start - record.start, end - start, record.length)
                                  : start - record.start;
    extent = {place.start + into, place.start + into + (end - start)};
    if (place.flipped) cluster.forward[genome] = !cluster.forward[genome];
  }
}

}  // namespace

// Takes the name from the file path, then from the first word of the header, then from the
// genome's number counted from 1. A path ending in "x.fna.gz" loses ".gz" first and ".fna" next,
// giving "x"; an ending not listed here stays part of the name.
std::string genomeName(const Framework& framework, std::size_t genome) {
  std::string name;
  if (genome < framework.paths.size()) {
    std::filesystem::path path(framework.paths[genome]);
    if (path.extension() == ".gz") path = path.stem();
    static constexpr std::string_view kEndings[] = {".fa",  ".fasta", ".fna",  ".fas",  ".seq",
                                                    ".txt", ".gb",    ".gbk",  ".gbff", ".embl"};
    if (std::find(std::begin(kEndings), std::end(kEndings), path.extension().string()) !=
        std::end(kEndings)) {
      path = path.stem();
    }
    name = path.filename().string();
  }
  if (name.empty() && genome < framework.headers.size()) name = firstWord(framework.headers[genome]);
  if (name.empty()) name = "genome " + std::to_string(genome + 1);
  return name;
}

// Returns pointers into framework.clusters, so that vector must stay unchanged while they are in
// use. Only short clusters count as hidden; invalid or empty ones are dropped uncounted.
std::vector<const Cluster*> drawnClusters(const Framework& framework, std::size_t& hidden) {
  std::vector<const Cluster*> clusters;
  hidden = 0;
  for (const Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0 || cluster.members.empty()) continue;
    if (shortCluster(framework, cluster)) {
      ++hidden;
    } else {
      clusters.push_back(&cluster);
    }
  }
  return clusters;
}

std::vector<DrawnBlock> clusterExtents(const std::vector<const Cluster*>& clusters,
                                       std::size_t genomeCount) {
  std::vector<DrawnBlock> extents;
  extents.reserve(clusters.size());
  for (const Cluster* cluster : clusters) {
    DrawnBlock drawn;
    for (std::size_t g = 0; g < genomeCount; ++g) {
      drawn.extents.push_back(extentIn(*cluster, g));
      // Strand is stored as agreement with genome 0, so it is true for genome 0 itself whichever
      // way the cluster reads there.
      drawn.forward.push_back(cluster->forwardIn(g) == cluster->forwardIn(0));
    }
    extents.push_back(std::move(drawn));
  }
  return extents;
}

// Joins runs of clusters that are consecutive, free of overlap and on matching strands in all
// genomes at once. Input order does not matter, and the blocks come out in reference order, which
// recordEvidence relies on for its ties.
std::vector<DrawnBlock> joinedBlocks(const std::vector<DrawnBlock>& clusters,
                                     std::size_t genomeCount) {
  // Reference order, and each cluster's place in the order of its starts in every genome.
  std::vector<const DrawnBlock*> order;
  for (const DrawnBlock& cluster : clusters) order.push_back(&cluster);
  std::stable_sort(order.begin(), order.end(), [](const DrawnBlock* left, const DrawnBlock* right) {
    return left->extents[0].start < right->extents[0].start;
  });
  // rank[g][k] is the place, among the starts in genome g, of the cluster that stands k-th in the
  // reference.
  std::vector<std::vector<std::size_t>> rank(genomeCount, std::vector<std::size_t>(order.size()));
  for (std::size_t g = 0; g < genomeCount; ++g) {
    std::vector<std::size_t> byStart(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) byStart[k] = k;
    std::stable_sort(byStart.begin(), byStart.end(), [&](std::size_t left, std::size_t right) {
      return order[left]->extents[g].start < order[right]->extents[g].start;
    });
    for (std::size_t r = 0; r < byStart.size(); ++r) rank[g][byStart[r]] = r;
  }
  // Says whether cluster k + 1 continues cluster k. If genome g holds clusters A, B, C in the
  // order A, C, B, their ranks are 0, 2, 1, so neither A and B nor B and C join.
  const auto follows = [&](std::size_t k) {
    const DrawnBlock& one = *order[k];
    const DrawnBlock& next = *order[k + 1];
    for (std::size_t g = 0; g < genomeCount; ++g) {
      if (one.forward[g] != next.forward[g]) return false;
      const Extent a = one.extents[g];
      const Extent b = next.extents[g];
      // On the other strand the genome runs backwards, so the next cluster must end before this
      // one starts and rank exactly one lower.
      if (one.forward[g] ? b.start < a.end || rank[g][k + 1] != rank[g][k] + 1
                         : a.start < b.end || rank[g][k] != rank[g][k + 1] + 1) {
        return false;
      }
    }
    return true;
  };
  std::vector<DrawnBlock> blocks;
  for (std::size_t k = 0; k < order.size(); ++k) {
    // Comparing with the previous cluster alone is enough, because the block being extended always
    // ends with it.
    if (k == 0 || !follows(k - 1)) {
      blocks.push_back(*order[k]);
      continue;
    }
    DrawnBlock& block = blocks.back();
    for (std::size_t g = 0; g < genomeCount; ++g) {
      const Extent extent = order[k]->extents[g];
      block.extents[g] = {std::min(block.extents[g].start, extent.start),
                          std::max(block.extents[g].end, extent.end)};
    }
  }
  return blocks;
}

// Gives one place per record, in drawn order. The reference and single-record genomes keep their
// stored layout, so a lone record is never turned round.
std::vector<RecordPlace> recordPlaces(const std::vector<SequenceRecord>& records,
                                      const std::vector<DrawnBlock>& blocks, std::size_t genome) {
  std::vector<RecordPlace> places;
  for (std::size_t record = 0; record < records.size(); ++record) {
    places.push_back({record, records[record].start, false});
  }
  if (genome == 0 || records.size() < 2) return places;
  const std::vector<RecordEvidence> evidence = recordEvidence(records, blocks, genome);
  const auto placed = [&](const RecordPlace& place) { return evidence[place.record].longestPiece > 0; };
  // Records without a block have no reference position to sort by; they go last, in stored order.
  const auto unplaced = std::stable_partition(places.begin(), places.end(), placed);
  std::stable_sort(places.begin(), unplaced, [&](const RecordPlace& left, const RecordPlace& right) {
    return evidence[left.record].referenceAt < evidence[right.record].referenceAt;
  });
  // Packs the records end to end from 0. Lengths 300, 100, 50 with reference positions 5000, none
  // and 200 are drawn as records 2, 0, 1, starting at 0, 50 and 350.
  std::int64_t start = 0;
  for (RecordPlace& place : places) {
    const RecordEvidence& facts = evidence[place.record];
    place.start = start;
    // A tie, including a record without any block, stays unflipped.
    place.flipped = facts.reverseBases > facts.forwardBases;
    start += records[place.record].length;
  }
  return places;
}

// Works from the blocks of the stored order, as trackContents does, so both arrive at the same
// places.
std::vector<RecordPlace> recordPlaces(const Framework& framework, std::size_t genome) {
  const std::size_t genomeCount = framework.sequences.size();
  std::size_t hidden = 0;
  const std::vector<DrawnBlock> blocks =
      joinedBlocks(clusterExtents(drawnClusters(framework, hidden), genomeCount), genomeCount);
  return recordPlaces(recordsOf(framework, genome), blocks, genome);
}

TrackContents trackContents(const Framework& framework) {
  const std::size_t genomeCount = framework.sequences.size();
  TrackContents contents;
  const std::vector<const Cluster*> clusters = drawnClusters(framework, contents.hidden);
  contents.clusters = clusters.size();
  std::vector<DrawnBlock> extents = clusterExtents(clusters, genomeCount);
  // These blocks stay untouched while the loop moves extents, so one genome's new layout cannot
  // influence the placing of the next.
  contents.blocks = joinedBlocks(extents, genomeCount);
  bool moved = false;
  for (std::size_t genome = 0; genome < genomeCount; ++genome) {
    const std::vector<SequenceRecord> records = recordsOf(framework, genome);
    const std::vector<RecordPlace> places = recordPlaces(records, contents.blocks, genome);
    if (!asStored(records, places)) {
      placeExtents(extents, genome, records, places);
      moved = true;
    }
    // Records and flip marks are filled in step, both in drawn order, with each start rewritten to
    // its drawn position.
    std::vector<SequenceRecord>& drawn = contents.records.emplace_back();
    std::vector<bool>& flipped = contents.flipped.emplace_back();
    for (const RecordPlace& place : places) {
      drawn.push_back(records[place.record]);
      drawn.back().start = place.start;
      flipped.push_back(place.flipped);
    }
  }
  // The blocks of the stored order place the records; where they moved, the clusters join
  // again in the order drawn.
  if (moved) contents.blocks = joinedBlocks(extents, genomeCount);
  return contents;
}

}  // namespace vorlyn
