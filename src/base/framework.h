// The run state: one Framework per run, made by the driver after the genomes are loaded and
// handed by reference to every step. Each step reads what earlier steps left here and adds or
// changes its own items.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/coverage.h"
#include "base/records.h"
#include "base/run_record.h"
#include "base/sequence_record.h"

namespace vorlyn {

struct StepTimes {
  float anchorSearch = 0;      // Step 2
  float recursiveSearch = 0;   // Step 3
  float filtering = 0;         // Step 4
  float clustering = 0;        // Step 5
  float interClusterRegions = 0;  // Step 6
};

// The gapped rows of one aligned cluster: one row per genome, read on the cluster's strand of that
// genome, all of one width. Step 7 fills them when doalign is set; exporters read them.
struct AlignedCluster {
  std::size_t cluster = 0;  // index into Framework::clusters
  std::vector<std::string> rows;
  // Columns [first, second) of the rows that hold a region the aligner left unaligned: each
  // genome's text gap-filled to the longest, which no column of the rows aligns.
  std::vector<std::pair<std::size_t, std::size_t>> unaligned;
};

struct Framework {
  std::int64_t anchorCount = 0;
  std::int64_t filteredMumCount = 0;
  std::int64_t filteredClusterCount = 0;
  std::int64_t searchedRegionCount = 0;  // regions taken off the queue by Step 3
  float mumAnchorSize = 0;          // minimum anchor length computed by Step 2's search
  std::vector<float> gcPercentages;
  std::vector<float> atPercentages;
  bool filteringEnabled = false;
  float factor = 0;                 // node pool size per window base
  std::string mumExpression;        // MumParams/mums
  std::string anchorExpression;     // MumParams/anchors
  std::vector<Cluster> clusters;
  std::vector<Mum> mums;
  std::vector<Mum> anchors;
  std::vector<Region> regionQueue;
  std::int32_t c = 0;               // minimum cluster length
  std::int32_t d = 0;               // largest gap inside a cluster
  std::int32_t q = 0;               // a region is searched again only when longer than q
  std::int32_t p = 0;               // window length over the reference
  std::int32_t doalign = 0;         // 0: no alignment; 1: first aligner; other: second aligner
  std::uint64_t genomeCount = 0;    // n: the reference and the N queries
  std::vector<float> coveragePercentages;
  std::vector<CoverageMask> coverage;  // per genome, the kept MUMs over every position
  std::vector<std::string> sequences;  // reference first, then the queries
  std::vector<std::string> paths;
  std::vector<std::string> headers;
  std::vector<std::vector<SequenceRecord>> records;  // per genome, the records of its file
  std::vector<AlignedCluster> alignedClusters;      // in cluster order, when doalign is set
  // Where Step 7 and the exporters write their files; every writer builds its paths from it.
  std::string outputDirectory = "./output";
  // The output directory as the run was told it (-o), for the console; the files go to
  // outputDirectory, the set's staging directory.
  std::string shownOutputDirectory = "./output";
  StepTimes stepTimes;
  // The log's lines for the genomes a collection left out before the search, as too far from
  // the reference.
  std::vector<std::string> leftOutGenomes;
  // How the run was made and what it told of its genomes before the search (the summary's).
  RunRecord run;
  std::int32_t randomMumLength = 0;  // the filter threshold, set just before Step 4 runs
  // Bytes the scans of a window may hold for the genomes in flight (--scan-memory); 0: a quarter
  // of the memory this process may use (base/machine.h). Only how many genomes are scanned at
  // once depends on it.
  std::size_t scanMemory = 0;

  std::int64_t genomeLength(std::size_t genome) const {
    return static_cast<std::int64_t>(sequences.at(genome).size());
  }
};

// Adds delta (+1 or -1) to every mask byte a MUM covers, in every genome (see CoverageMask).
void countCoverage(Framework& framework, const Mum& mum, int delta);

// The coverage masks of the given genomes with nothing counted yet: a zero byte per position
// and the sentinel 1 after the genome end.
std::vector<CoverageMask> emptyCoverage(const std::vector<std::string>& sequences);

}  // namespace vorlyn
