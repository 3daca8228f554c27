// The gapped multiple alignment of every valid cluster: member texts go into the rows
// unchanged, the regions between consecutive members are aligned by the aligner doalign names
// (see region_aligner.h). Before the output writer walks the cluster list, every region of every
// valid cluster is aligned, up to as many at once as the run has threads; the writer then takes
// the rows cluster by cluster in list order, so that every file is the same whatever the number
// of threads. Writes "./output/cluster<k>.aln" per valid cluster and
// "./output/vorlyn.alltogether.align" at the end. The writer calls the hooks only for clusters
// proper (valid != 0); region entries are never aligned. With doalign = 0 the hooks do nothing.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/framework.h"
#include "align/region_aligner.h"

namespace vorlyn {

class ClusterAlignmentHooks {
 public:
  virtual ~ClusterAlignmentHooks() = default;

  // Before the first cluster's block, after the output directory is there.
  virtual void beforeFirstCluster() {}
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
  // The progress lines go to console, the one aligner warning of a run to diagnostics.
  explicit ClusterAlignment(const Framework& framework, std::ostream& console = std::cout,
                            std::ostream& diagnostics = std::cerr);
  ClusterAlignment(Framework&&, std::ostream& = std::cout, std::ostream& = std::cerr) = delete;

  bool enabled() const { return framework_.doalign != 0; }

  // Aligns every region of every valid cluster of the framework, up to
  // tbb::this_task_arena::max_concurrency() regions at once, and prints the progress line of
  // each cluster once it and every cluster before it are aligned; the first aligner fault in
  // cluster and region order becomes the run's warning (none for a missing aligner, which the
  // driver names before Step 1). The columns of regions left unaligned go with each cluster's
  // rows (AlignedCluster::unaligned), so that the exports never take them for aligned ones. Done at most once; the first
  // beforeCluster does it when it has not been done.
  void beforeFirstCluster() override;
  // A valid cluster gets empty rows.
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
  // One region of a valid cluster: between member and member + 1 of the cluster.
  struct RegionJob {
    std::size_t cluster;  // index into the framework's cluster list
    std::size_t member;
    std::size_t number;  // k - 1 of the cluster
  };

  std::size_t genomeCount() const;
  // The cluster's index in the framework's list (its size when the cluster is not there).
  std::size_t clusterIndex(const Cluster& cluster) const;
  void appendMemberText(const Cluster& cluster, const Mum& member);
  std::vector<std::string> regionTexts(const Cluster& cluster, const Mum& member,
                                       const Mum& next) const;
  // Progress lines (and the warning) of the clusters whose regions are all aligned, in order;
  // the caller holds consoleMutex_.
  void announceFinishedClusters(const std::vector<std::atomic<std::size_t>>& unaligned);
  void warnOnce(const std::string& fault);

  const Framework& framework_;
  std::ostream& console_;
  std::ostream& diagnostics_;
  RegionAligner aligner_;
  std::size_t clusterTotal_;   // the cluster list's size halved, shown as "out of"
  std::uint64_t counter_ = 0;  // k: valid clusters written so far
  bool prepared_ = false;
  std::vector<RegionJob> jobs_;            // every region of every valid cluster, in order
  std::vector<RegionRows> regionRows_;     // the aligned rows of each job
  std::vector<std::size_t> clusterJobs_;   // per valid cluster, its first job; then the total
  std::size_t nextJob_ = 0;                // the job the writer takes next
  std::size_t announced_ = 0;              // valid clusters whose progress line is out
  std::mutex consoleMutex_;
  std::vector<std::string> rows_;
  std::vector<std::pair<std::size_t, std::size_t>> unaligned_;  // of the cluster in hand
  std::vector<std::string> allRows_;
  std::vector<AlignedCluster> aligned_;
  bool warned_ = false;
};

// The hooks a run uses, made before the first cluster is written.
std::unique_ptr<ClusterAlignmentHooks> makeClusterAlignment(const Framework& framework);

// writeOutput with the given hooks in place of the run's.
void writeOutputWith(Framework& framework, const std::string& name,
                     std::vector<float>& coverageHistory, ClusterAlignmentHooks& alignment,
                     const std::function<void()>& alsoBeside = {});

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
