// The aligned clusters placed for the whole-genome alignment: each turned so that the reference
// reads forward, with its stretch and strand in every genome and the columns of its MUMs. The
// whole blocks are made of placed clusters that follow one another in every genome; before that,
// the clusters that cannot stand in one (a duplicated segment's copy out of line, a cluster
// inside another's region) are taken out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "align/region_aligner.h"
#include "base/framework.h"
#include "base/strand.h"

namespace vorlyn {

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

// The aligned cluster placed, or nothing when its rows do not spell the cluster's stretch of
// every genome.
std::optional<PlacedCluster> placeCluster(const Framework& framework,
                                          const AlignedCluster& aligned);

// Per genome, each placed cluster's place in the order of the stored starts.
using Ranks = std::vector<std::vector<std::size_t>>;
Ranks ranksOf(const std::vector<PlacedCluster>& placed, std::size_t genomes);

// Whether placed[next] follows placed[one] in genome g on the same strand relative to the
// reference, with no other placed cluster between them.
bool followsIn(std::size_t g, const std::vector<PlacedCluster>& placed, std::size_t one,
               std::size_t next, const Ranks& rank);

// Whether placed[k + 1] follows placed[k] in every genome.
bool followsInEveryGenome(const std::vector<PlacedCluster>& placed, std::size_t k,
                          const Ranks& rank);

// How many bases of a genome lie between placed and next, read the way the turned rows read
// it (negative where they overlap).
std::int64_t gapBetween(const PlacedCluster& placed, const PlacedCluster& next,
                        std::size_t genome);

// The text of a genome between placed and next, read the way the turned rows read it.
std::string stretchText(const Framework& framework, std::size_t genome,
                        const PlacedCluster& placed, const PlacedCluster& next);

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
std::size_t dropMisplacedCopies(const Framework& framework, const RegionAligner& aligner,
                                std::vector<PlacedCluster>& placed);

// A region between two MUMs of one cluster may hold, in one genome, the MUMs of another cluster
// that lies elsewhere in the other genomes: both clusters' blocks would then hold those bases,
// and the core alignment would count them twice. Of two clusters whose stretches overlap in any
// genome, the one with fewer matched bases is left out (on a tie the later in reference order).
// Returns how many were left out.
std::size_t dropOverlapping(const Framework& framework, std::vector<PlacedCluster>& placed);

}  // namespace vorlyn
