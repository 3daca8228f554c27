// The points at which the output writer hands a cluster to the cluster alignment (doalign set).
// The writer calls the hooks only for clusters proper (valid != 0); region entries are never
// aligned. With doalign = 0 the hooks do nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/framework.h"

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
