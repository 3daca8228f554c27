// The gapped multiple alignment of every valid cluster, built while the output writer walks the
// cluster list: member texts go into the rows unchanged, the regions between consecutive members
// are aligned by the outside aligner ("./mafft" for doalign 1, "./muscle" for any other non-zero
// value) through the exchange files "temp.seq" and "temp.aln" in the working directory. Writes
// "./output/cluster<k>.aln" per valid cluster and "./output/vorlyn.alltogether.align" at the end.
// The writer calls the hooks only for clusters proper (valid != 0); region entries are never
// aligned. With doalign = 0 the hooks do nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "base/framework.h"

namespace vorlyn {

class ClusterAlignmentHooks {
 public:
  virtual ~ClusterAlignmentHooks() = default;

  // Before the cluster's block (the progress line).
  virtual void beforeCluster(const Cluster& /*cluster*/) {}
  // After the region line of member and its successor next: member's text and the region.
  virtual void afterRegion(const Cluster& /*cluster*/, const Mum& /*member*/,
                           const Mum& /*next*/) {}
  // After the last member's MUM line: the last member's text.
  virtual void afterLastMember(const Cluster& /*cluster*/, const Mum& /*last*/) {}
  // After the cluster's data block: the cluster's alignment file.
  virtual void afterCluster(const Cluster& /*cluster*/) {}
  // After all clusters: the all-clusters file and the end of the progress line.
  virtual void afterAllClusters() {}
  // The rows of every aligned cluster, handed over once after the last cluster.
  virtual std::vector<AlignedCluster> takeAlignedClusters() { return {}; }
};

class ClusterAlignment : public ClusterAlignmentHooks {
 public:
  // The progress line goes to console, the one aligner warning of a run to diagnostics.
  explicit ClusterAlignment(const Framework& framework, std::ostream& console = std::cout,
                            std::ostream& diagnostics = std::cerr);
  ClusterAlignment(Framework&&, std::ostream& = std::cout, std::ostream& = std::cerr) = delete;

  bool enabled() const { return framework_.doalign != 0; }

  // A valid cluster gets its progress line and empty rows.
  void beforeCluster(const Cluster& cluster) override;
  // Member's text, then the aligned region between member and next.
  void afterRegion(const Cluster& cluster, const Mum& member, const Mum& next) override;
  void afterLastMember(const Cluster& cluster, const Mum& last) override;
  // "./output/cluster<k>.aln".
  void afterCluster(const Cluster& cluster) override;
  // "./output/vorlyn.alltogether.align" and the newline that ends the progress line.
  void afterAllClusters() override;
  std::vector<AlignedCluster> takeAlignedClusters() override { return std::move(aligned_); }

  // The rows of the cluster in hand, one per genome.
  const std::vector<std::string>& rows() const { return rows_; }

 private:
  enum class MuscleKind { unknown, classic, modern };

  std::size_t genomeCount() const;
  // The cluster's index in the framework's list (its size when the cluster is not there).
  std::size_t clusterIndex(const Cluster& cluster) const;
  void appendMemberText(const Cluster& cluster, const Mum& member);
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
  std::vector<AlignedCluster> aligned_;
  MuscleKind muscle_ = MuscleKind::unknown;
  bool warned_ = false;
};

// The hooks a run uses, made before the first cluster is written.
std::unique_ptr<ClusterAlignmentHooks> makeClusterAlignment(const Framework& framework);

// writeOutput with the given hooks in place of the run's.
void writeOutputWith(Framework& framework, const std::string& name,
                     std::vector<float>& coverageHistory, ClusterAlignmentHooks& alignment);

// The text of a member of a cluster in a genome, read on the cluster's strand of that genome.
std::string memberText(const Framework& framework, std::size_t genome, const Mum& member,
                       bool forward);

// The text between two consecutive members of a cluster in a genome, read on the cluster's
// strand: from member's end to next's start when forward, the reverse complement of the
// stretch from next's end to member's start otherwise. Members that touch or overlap (possible
// on the reverse strand) leave nothing between them: the text is empty.
std::string regionText(const Framework& framework, std::size_t genome, const Mum& member,
                       const Mum& next, bool forward);

}  // namespace vorlyn
