/*
 * Builds the gapped rows of each valid cluster by joining its members' own text with aligned rows
 * for the regions between them. The first beforeCluster has worker threads align every listed
 * region in advance; the later hooks then pick up those results one by one in list order. For each
 * cluster the calls must run beforeCluster, afterRegion for each neighbouring pair,
 * afterLastMember, afterCluster, because they share rows_ and add to it from left to right.
 * afterAllClusters closes the run by writing the rows joined over all clusters. With alignment
 * disabled, the hooks do nothing.
 */
#include "align/cluster_alignment.h"

#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <functional>
#include <iomanip>

#include "base/console.h"
#include "genome/genome_text.h"
#include "base/output_file.h"
#include "base/member_strands.h"
#include "base/strand.h"

namespace vorlyn {
namespace {

// Row i goes under header i; fewer headers than rows makes at() throw.
void writeRowsFile(const std::string& path, const std::vector<std::string>& headers,
                   const std::vector<std::string>& rows) {
  OutputFile out(path);
  for (std::size_t genome = 0; genome < rows.size(); ++genome) {
    out << headers.at(genome) << '\n';
    writeTextBlock(out, rows[genome]);
  }
  out.close();
}

}  // namespace

// The size of allRows_ comes from genomeCount(), which reads framework_, so framework_ has to be
// declared before allRows_ in the class.
ClusterAlignment::ClusterAlignment(const Framework& framework, std::ostream& console,
                                   std::ostream& diagnostics)
    : framework_(framework),
      console_(console),
      diagnostics_(diagnostics),
      aligner_(framework.doalign, framework.headers),
      clusterTotal_(framework.clusters.size() / 2),
      allRows_(framework.doalign != 0 ? genomeCount() : 0) {}

std::size_t ClusterAlignment::genomeCount() const {
  return static_cast<std::size_t>(framework_.genomeCount);
}

// Needs rows_ already sized by beforeCluster; otherwise at() throws.
void ClusterAlignment::appendMemberText(const Cluster& cluster, const Mum& member) {
  for (std::size_t genome = 0; genome < genomeCount(); ++genome) {
    rows_.at(genome) += memberText(framework_, genome, member, cluster.forwardIn(genome));
  }
}

// Runs on several workers at once, so it only reads shared state and returns fresh strings. A
// genome with nothing between the members keeps an empty entry, so that index and genome still
// agree.
std::vector<std::string> ClusterAlignment::regionTexts(const Cluster& cluster, const Mum& member,
                                                       const Mum& next) const {
  std::vector<std::string> texts(genomeCount());
  for (std::size_t genome = 0; genome < texts.size(); ++genome) {
    texts[genome] = regionText(framework_, genome, member, next, cluster.forwardIn(genome));
  }
  return texts;
}

// Builds the job list and returns only when every region is aligned. prepared_ makes further calls
// harmless, which beforeCluster relies on, as it calls this for each valid cluster.
void ClusterAlignment::beforeFirstCluster() {
  if (!enabled() || prepared_) return;
  prepared_ = true;
  for (std::size_t index = 0; index < framework_.clusters.size(); ++index) {
    const Cluster& cluster = framework_.clusters[index];
    if (cluster.valid == 0) continue;
    // Records where the cluster's jobs begin; a final entry closes the last range. Valid clusters
    // of 3, 1 and 2 members give 2, 0 and 1 jobs, so clusterJobs_ becomes 0, 2, 2, 3 and cluster
    // number n owns the jobs from entry n up to entry n + 1.
    clusterJobs_.push_back(jobs_.size());
    for (std::size_t member = 0; member + 1 < cluster.members.size(); ++member) {
      jobs_.push_back({index, member, clusterJobs_.size() - 1});
    }
  }
  clusterJobs_.push_back(jobs_.size());
  regionRows_.resize(jobs_.size());
  std::vector<std::atomic<std::size_t>> unaligned(clusterJobs_.size() - 1);
  for (std::size_t number = 0; number < unaligned.size(); ++number) {
    unaligned[number] = clusterJobs_[number + 1] - clusterJobs_[number];
  }
  {
    const std::lock_guard lock(consoleMutex_);
    // Clusters without regions start at zero and no worker ever counts them down, so those at the
    // front of the list are announced here.
    announceFinishedClusters(unaligned);
  }

  // Workers take the regions in list order, so that the progress lines follow the work; each
  // job writes only its own slot of regionRows_.
  std::atomic<std::size_t> nextFree{0};
  const auto work = [&] {
    for (std::size_t job = nextFree++; job < jobs_.size(); job = nextFree++) {
      const RegionJob& region = jobs_[job];
      const Cluster& cluster = framework_.clusters[region.cluster];
      regionRows_[job] = aligner_.align(regionTexts(cluster, cluster.members[region.member],
                                                    cluster.members[region.member + 1]));
      // The rows are stored before the count drops, so whoever sees zero can read all of the
      // cluster's results. Only one worker gets zero for a given cluster.
      if (--unaligned[region.number] == 0) {
        const std::lock_guard lock(consoleMutex_);
        announceFinishedClusters(unaligned);
      }
    }
  };
  const auto threads = static_cast<std::size_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  // No more workers than jobs: 5 jobs on 8 threads start 5. With no jobs, one worker starts and
  // finds nothing to do.
  const std::size_t workers = std::clamp<std::size_t>(jobs_.size(), 1, threads);
  tbb::parallel_for(std::size_t{0}, workers, [&](std::size_t) { work(); });
}

// The caller must hold consoleMutex_. Announcing stops at the first unfinished cluster, so if the
// second finishes before the first, both are reported once the first is done, and faults surface
// in list order.
void ClusterAlignment::announceFinishedClusters(
    const std::vector<std::atomic<std::size_t>>& unaligned) {
  while (announced_ < unaligned.size() && unaligned[announced_] == 0) {
    for (std::size_t job = clusterJobs_[announced_]; job < clusterJobs_[announced_ + 1]; ++job) {
      if (!regionRows_[job].fault.empty()) warnOnce(regionRows_[job].fault);
    }
    ++announced_;
    if (announced_ > 1) console_ << '\r';
    console_ << "Aligning cluster #" << std::setw(5) << announced_ << " (out of " << clusterTotal_
             << ")" << std::flush;
  }
}

void ClusterAlignment::beforeCluster(const Cluster& cluster) {
  if (!enabled() || cluster.valid == 0) return;
  beforeFirstCluster();
  ++counter_;
  rows_.assign(genomeCount(), {});
  unaligned_.clear();
}

// Adds the left member and the region after it, but not next, which the following call or
// afterLastMember adds. For members A, B, C the rows grow by A, A-B, B, B-C and finally C.
void ClusterAlignment::afterRegion(const Cluster& cluster, const Mum& member, const Mum& next) {
  if (!enabled() || cluster.valid == 0) return;
  appendMemberText(cluster, member);
  RegionRows region;
  // Compares addresses, not contents, so a copied cluster or member does not match. A region other
  // than the next listed one leaves nextJob_ in place, and its stored rows wait for their turn.
  const bool aligned =
      nextJob_ < jobs_.size() && &framework_.clusters[jobs_[nextJob_].cluster] == &cluster &&
      &cluster.members.at(jobs_[nextJob_].member) == &member &&
      &cluster.members.at(jobs_[nextJob_].member + 1) == &next;
  if (aligned) {
    region = std::move(regionRows_[nextJob_++]);
  } else {
    // A region the framework's list does not hold: aligned here and now.
    region = aligner_.align(regionTexts(cluster, member, next));
    if (!region.fault.empty()) warnOnce(region.fault);
  }
  if (!region.fault.empty() && !region.rows.empty() && !region.rows.front().empty()) {
    // Must be read before the region is appended: with 40 columns so far and a region of 10, the
    // interval is 40 to 50, end excluded.
    const std::size_t first = rows_.front().size();
    unaligned_.emplace_back(first, first + region.rows.front().size());
  }
  for (std::size_t genome = 0; genome < genomeCount(); ++genome) {
    rows_[genome] += region.rows.at(genome);
  }
}

// Workers reach this through announceFinishedClusters with consoleMutex_ held; afterRegion calls
// it without the lock, after the workers have ended.
void ClusterAlignment::warnOnce(const std::string& fault) {
  // A missing aligner was said once before the search, in the settings' terms.
  if (warned_ || !aligner_.missingAligner().empty()) return;
  warned_ = true;
  printWarning("VORLYN:: warning: " + fault, diagnostics_);
}

void ClusterAlignment::afterLastMember(const Cluster& cluster, const Mum& last) {
  if (!enabled() || cluster.valid == 0) return;
  appendMemberText(cluster, last);
}

void ClusterAlignment::afterCluster(const Cluster& cluster) {
  if (!enabled() || cluster.valid == 0) return;
  for (std::size_t genome = 0; genome < genomeCount(); ++genome) {
    allRows_.at(genome) += rows_.at(genome);
  }
  // counter_ advances only for valid clusters, so file numbers can differ from the index kept in
  // aligned_, which counts every cluster of the framework.
  writeRowsFile(framework_.outputDirectory + "/cluster" + std::to_string(counter_) + ".aln",
                framework_.headers, rows_);
  aligned_.push_back({clusterIndex(cluster), rows_, unaligned_});
}

std::size_t ClusterAlignment::clusterIndex(const Cluster& cluster) const {
  const Cluster* first = framework_.clusters.data();
  const Cluster* last = first + framework_.clusters.size();
  // std::less orders pointers into different arrays consistently, which the built-in < does not
  // promise.
  const std::less<const Cluster*> before;
  if (!before(&cluster, first) && before(&cluster, last)) {
    return static_cast<std::size_t>(&cluster - first);
  }
  // A cluster held outside the framework's array is found by id, first match first. Without a
  // match the result is the cluster count, which is not a valid index.
  for (std::size_t index = 0; index < framework_.clusters.size(); ++index) {
    if (framework_.clusters[index].id == cluster.id) return index;
  }
  return framework_.clusters.size();
}

void ClusterAlignment::afterAllClusters() {
  if (!enabled()) return;
  writeRowsFile(framework_.outputDirectory + "/vorlyn.alltogether.align", framework_.headers,
                allRows_);
  // Ends the progress line, which each announcement after the first overwrites by a carriage
  // return.
  console_ << '\n' << std::flush;
}

std::unique_ptr<ClusterAlignmentHooks> makeClusterAlignment(const Framework& framework) {
  return std::make_unique<ClusterAlignment>(framework);
}

std::string memberText(const Framework& framework, std::size_t genome, const Mum& member,
                       bool forward) {
  return strandText(framework, genome, member.starts.at(genome), member.length, forward);
}

std::string regionText(const Framework& framework, std::size_t genome, const Mum& member,
                       const Mum& next, bool forward) {
  const Stretch between = stretchBetween(member, next, genome, forward);
  // A zero or negative length means no bases lie between the members, and the region's text is
  // empty.
  if (between.length <= 0) return {};
  return strandText(framework, genome, between.start, between.length, forward);
}

}  // namespace vorlyn
