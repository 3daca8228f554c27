// Where the cluster picture draws what it draws: the clusters' extents in every genome, joined
// into whole blocks; the records of a genome of several (a draft's contigs) put in the order
// their blocks give along the reference and turned to the reference's strand; and the tracks
// in the order of the run's tree. All from the clusters and the records alone, so that a run
// without an alignment draws the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/framework.h"

namespace vorlyn {

// A genome is called by its file name without the directory and the usual endings.
std::string genomeName(const Framework& framework, std::size_t genome);

// Where something lies in one genome, in forward coordinates: [start, end).
struct Extent {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

// One cluster, or clusters joined into a whole block, as drawn.
struct DrawnBlock {
  std::vector<Extent> extents;  // per genome
  std::vector<bool> forward;    // per genome: read on the strand the reference reads
};

// The clusters the picture draws: the exports' (no short cluster); hidden counts the short ones.
std::vector<const Cluster*> drawnClusters(const Framework& framework, std::size_t& hidden);

// Every cluster from its first member's start to its last member's end in every genome.
std::vector<DrawnBlock> clusterExtents(const std::vector<const Cluster*>& clusters,
                                       std::size_t genomeCount);

// What the picture draws as one block in every track: clusters that follow one another in every
// genome, on one strand relative to the reference, with no other drawn cluster between them,
// as the exports join them into whole blocks; in reference order.
std::vector<DrawnBlock> joinedBlocks(const std::vector<DrawnBlock>& clusters,
                                     std::size_t genomeCount);

// One record as its track draws it.
struct RecordPlace {
  std::size_t record = 0;   // the record's index in stored order
  std::int64_t start = 0;   // where the track draws its first base
  bool flipped = false;     // drawn reverse-complemented: its coordinates mirrored
};

// The records of a genome in the order its track draws them. The reference's, and a genome of
// one record, stay as they are stored. Any other genome's records follow the reference: each
// is placed by the reference position of its longest piece of a whole block (blocks: in the
// genome's stored coordinates), and flipped when most of its bases in blocks read the other
// strand than the reference; records without a block follow in stored order.
std::vector<RecordPlace> recordPlaces(const std::vector<SequenceRecord>& records,
                                      const std::vector<DrawnBlock>& blocks, std::size_t genome);

// The same for a framework, from its drawn clusters.
std::vector<RecordPlace> recordPlaces(const Framework& framework, std::size_t genome);

// What the cluster picture draws, in track coordinates: each genome's records where its
// track draws them, and the whole blocks over them.
struct TrackContents {
  std::size_t clusters = 0;  // clusters drawn
  std::size_t hidden = 0;    // short clusters not drawn
  std::vector<DrawnBlock> blocks;
  std::vector<std::vector<SequenceRecord>> records;  // per genome, in drawn order, drawn starts
  std::vector<std::vector<bool>> flipped;            // per genome, per record of records
};

TrackContents trackContents(const Framework& framework);

}  // namespace vorlyn
