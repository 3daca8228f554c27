// The gapped multiple alignment of every valid cluster, built while the output writer walks the
// cluster list: member texts go into the rows unchanged, the regions between consecutive members
// are aligned by the outside aligner ("./mafft" for doalign 1, "./muscle" for any other non-zero
// value) through the exchange files "temp.seq" and "temp.aln" in the working directory. Writes
// "./output/cluster<k>.aln" per valid cluster and "./output/vorlyn.alltogether.align" at the end.
// With doalign 0 every call does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/framework.h"

namespace vorlyn {

class ClusterAlignment {
 public:
  // The progress line goes to console, the one aligner warning of a run to diagnostics.
  explicit ClusterAlignment(const Framework& framework, std::ostream& console = std::cout,
                            std::ostream& diagnostics = std::cerr);
  ClusterAlignment(Framework&&, std::ostream& = std::cout, std::ostream& = std::cerr) = delete;

  bool enabled() const { return framework_.doalign != 0; }

  // Before the cluster's block: a valid cluster gets its progress line and empty rows.
  void beginCluster(const Cluster& cluster);
  // For the member at memberIndex, which has a successor: its text, then the aligned region
  // between it and the successor.
  void alignRegion(const Cluster& cluster, std::size_t memberIndex);
  // After the last member: its text.
  void appendLastMember(const Cluster& cluster);
  // After the cluster's data block: "./output/cluster<k>.aln".
  void writeClusterFile(const Cluster& cluster);
  // After all clusters: "./output/vorlyn.alltogether.align" and the newline that ends the
  // progress line.
  void finish();

  // The rows of the cluster in hand, one per genome.
  const std::vector<std::string>& rows() const { return rows_; }

 private:
  enum class MuscleKind { unknown, classic, modern };

  std::size_t genomeCount() const;
  bool forward(const Cluster& cluster, std::size_t genome) const;
  std::string memberText(const Cluster& cluster, const Mum& member, std::size_t genome) const;
  std::string regionText(const Cluster& cluster, const Mum& member, const Mum& next,
                         std::size_t genome) const;
  // Runs the aligner over the texts of the genomes listed in sent and fills aligned with one
  // record per listed genome; false when the aligner gave no usable alignment.
  bool runAligner(const std::vector<std::string>& texts, const std::vector<std::size_t>& sent,
                  std::vector<std::string>& aligned);
  bool modernMuscle();
  void warnOnce(const std::string& command, int exitStatus);

  const Framework& framework_;
  std::ostream& console_;
  std::ostream& diagnostics_;
  std::size_t clusterTotal_;   // the cluster list's size halved, shown as "out of"
  std::uint64_t counter_ = 0;  // k: valid clusters seen so far
  std::vector<std::string> rows_;
  std::vector<std::string> allRows_;
  MuscleKind muscle_ = MuscleKind::unknown;
  bool warned_ = false;
};

}  // namespace vorlyn
