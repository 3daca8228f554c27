/*
 * Checks the steps that group MUMs into clusters, drop the short clusters and describe the regions
 * between neighbouring ones, and the reading of MUMs from a file. The steps work on one Framework
 * and hand over their results in its MUM list, coverage masks and cluster list. A full run
 * clusters, drops, clusters again and then builds the regions, because dropping can bring
 * neighbours within reach of each other. Tables fix the edge cases of each step, and the last test
 * runs the whole sequence beside simple step-by-step forms on random inputs.
 */
#include "cluster/cluster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "base/fatal.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;
using testing::idsOf;
using testing::keepMums;
using testing::mumAt;

// One list of MUM ids per cluster, so a comparison shows the grouping, the order of the clusters
// and the order inside each.
std::vector<std::vector<std::int64_t>> memberIds(const Framework& framework) {
  std::vector<std::vector<std::int64_t>> ids;
  for (const Cluster& cluster : framework.clusters) ids.push_back(idsOf(cluster.members));
  return ids;
}

// The length must exceed every position a test uses; the tests that take the default of 100 reach
// 73 at most.
Framework twoGenomes(std::int64_t length = 100) {
  return frameworkOf({std::string(static_cast<std::size_t>(length), 'A'),
                      std::string(static_cast<std::size_t>(length), 'C')});
}

// ---- the join test, one candidate after one MUM ----

struct JoinCase {
  const char* name;
  Mum last;
  Mum candidate;
  // Counted on top of the MUMs' own coverage, as a MUM outside the list would be.
  std::vector<std::pair<std::size_t, std::size_t>> extraCovered;  // (genome, position)
  bool joins;
};

// Ends are exclusive: the last MUM at 0 with length 10 ends at 10, so a candidate at 20 leaves a
// gap of 10 and one at 21 a gap of 11. In reverse the gap runs from the candidate's end to the
// last MUM's start: 35 + 5 = 40, and 50 - 40 = 10.
TEST(ClusterMums, JoinRules) {
  // d = 10 throughout. Genome 1 of the reverse cases: the last MUM at 50..60.
  const std::vector<JoinCase> cases = {
      {"gap of exactly d joins", mumAt({0, 0}, 10), mumAt({20, 20}, 5), {}, true},
      {"gap of d + 1 splits", mumAt({0, 0}, 10), mumAt({20, 21}, 5), {}, false},
      {"adjacent MUMs join", mumAt({0, 0}, 10), mumAt({10, 10}, 5), {}, true},
      {"forward overlap splits", mumAt({0, 10}, 10), mumAt({12, 19}, 5), {}, false},
      {"strand differs in genome 1", mumAt({0, 0}, 10), mumAt({12, 12}, 5, {1, 0}), {}, false},
      {"covered position inside the gap", mumAt({0, 0}, 10), mumAt({15, 15}, 5), {{1, 12}},
       false},
      {"covered just before the candidate", mumAt({0, 0}, 10), mumAt({15, 15}, 5), {{0, 14}},
       false},
      {"covered at the last MUM's end", mumAt({0, 0}, 10), mumAt({15, 15}, 5), {{1, 10}}, true},
      {"reverse: d before the last MUM joins", mumAt({0, 50}, 10, {1, 0}),
       mumAt({12, 35}, 5, {1, 0}), {}, true},
      {"reverse: d + 1 before splits", mumAt({0, 50}, 10, {1, 0}), mumAt({12, 34}, 5, {1, 0}),
       {}, false},
      {"reverse: overlap joins", mumAt({0, 50}, 10, {1, 0}), mumAt({12, 45}, 10, {1, 0}), {},
       true},
      {"reverse: candidate after the last MUM's end splits", mumAt({0, 50}, 10, {1, 0}),
       mumAt({12, 60}, 5, {1, 0}), {}, false},
      {"reverse: covered between splits", mumAt({0, 50}, 10, {1, 0}),
       mumAt({12, 35}, 5, {1, 0}), {{1, 46}}, false},
      {"reverse: covered at the candidate's end joins", mumAt({0, 50}, 10, {1, 0}),
       mumAt({12, 35}, 5, {1, 0}), {{1, 40}}, true},
  };
  for (const JoinCase& c : cases) {
    SCOPED_TRACE(c.name);
    Framework framework = twoGenomes();
    framework.d = 10;
    keepMums(framework, {c.candidate, c.last});  // the pass sorts them into reference order
    // Must follow keepMums, which counts the MUMs themselves into the masks; these counts come on
    // top.
    for (const auto& [genome, position] : c.extraCovered) ++framework.coverage[genome][position];
    clusterMums(framework);
    EXPECT_EQ(framework.clusters.size(), c.joins ? 1u : 2u);
  }
}

TEST(ClusterMums, ClusterTakesStartsOfFirstAndEndsOfLastMember) {
  Framework framework = twoGenomes();
  framework.d = 5;
  // a ends at 6 and 34, b starts 2 later in both genomes and joins; c starts 39 after b in genome
  // 0, far over d = 5.
  const Mum a = mumAt({2, 30}, 4);
  const Mum b = mumAt({8, 36}, 3);
  const Mum c = mumAt({50, 60}, 7);
  keepMums(framework, {c, b, a});
  clusterMums(framework);
  ASSERT_EQ(framework.clusters.size(), 2u);
  const Cluster& first = framework.clusters[0];
  EXPECT_EQ(idsOf(first.members), (std::vector<std::int64_t>{a.id, b.id}));
  EXPECT_EQ(first.starts, (std::vector<std::int64_t>{2, 30}));
  EXPECT_EQ(first.ends, (std::vector<std::int64_t>{11, 39}));
  // The sum of the members' lengths, 4 + 3, not the span from 2 to 11, which would be 9.
  EXPECT_EQ(first.totalLength, 7);
  // 1 marks a cluster made of MUMs; the region entries tested further down carry 0.
  EXPECT_EQ(first.valid, 1);
  EXPECT_EQ(idsOf(framework.clusters[1].members), (std::vector<std::int64_t>{c.id}));
  // The pass leaves the MUM list itself in reference order too, not only the clusters.
  EXPECT_EQ(idsOf(framework.mums), (std::vector<std::int64_t>{a.id, b.id, c.id}));
}

TEST(ClusterMums, EmptyListGivesNoClusterAndSingleMumOneCluster) {
  Framework framework = twoGenomes();
  framework.clusters.push_back(Cluster(mumAt({0, 0}, 3), 1));  // an anchor cluster, discarded
  clusterMums(framework);
  EXPECT_TRUE(framework.clusters.empty());

  const Mum only = mumAt({4, 9}, 6);
  // The same framework is used again, to show that a pass over an empty list leaves it fit for the
  // next one.
  keepMums(framework, {only});
  clusterMums(framework);
  ASSERT_EQ(framework.clusters.size(), 1u);
  EXPECT_EQ(framework.clusters[0].totalLength, 6);
  EXPECT_EQ(framework.clusters[0].ends, (std::vector<std::int64_t>{10, 15}));
}

TEST(ClusterMums, EqualReferenceStartsKeepListOrder) {
  Framework framework = twoGenomes();
  // a and b tie in genome 0, and b comes first in genome 1. Only the reference start may decide,
  // so a has to stay ahead of b; an unstable sort or a comparison of all starts could swap them.
  const Mum a = mumAt({5, 40}, 3);
  const Mum b = mumAt({5, 10}, 3);
  const Mum c = mumAt({1, 70}, 3);
  // Set directly, without coverage, since only the order of the list is checked here.
  framework.mums = {a, b, c};
  clusterMums(framework);
  EXPECT_EQ(idsOf(framework.mums), (std::vector<std::int64_t>{c.id, a.id, b.id}));
}

// ---- dropping short clusters ----

// One single-MUM cluster per entry, far apart so that none joins another.
Framework spreadClusters(const std::vector<std::int64_t>& lengths) {
  Framework framework = twoGenomes(400);
  std::vector<Mum> mums;
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    // Starts lie 40 apart, so the longest entry in use, 30, still leaves a gap of 10. An entry
    // over 40 would overlap the next one.
    const auto start = static_cast<std::int64_t>(k) * 40;
    mums.push_back(mumAt({start, start}, lengths[k]));
  }
  keepMums(framework, mums);
  clusterMums(framework);
  return framework;
}

TEST(DropShortClusters, DropsClustersNotLongerThanCButNeverTheLast) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> lengths;
    std::vector<std::int64_t> keptLengths;
  };
  // A cluster goes when its total length is at most c, here 10, unless it is the last in reference
  // order. In 4, 5, 6, 30, 1 the first three go, while the 1 stays because nothing follows it.
  const std::vector<Case> cases = {
      {"equal to c dropped, c + 1 kept", {10, 11, 20}, {11, 20}},
      {"a single short cluster stays", {3}, {3}},
      {"the last cluster stays however short", {20, 2}, {20, 2}},
      {"consecutive short clusters all dropped", {4, 5, 6, 30, 1}, {30, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framework framework = spreadClusters(c.lengths);
    framework.c = 10;
    dropShortClusters(framework);
    std::vector<std::int64_t> kept;
    for (const Cluster& cluster : framework.clusters) kept.push_back(cluster.totalLength);
    EXPECT_EQ(kept, c.keptLengths);
    // Each cluster holds a single MUM here, so the cluster count, the MUM count and the shrinking
    // of the list must all agree.
    const auto dropped = static_cast<std::int64_t>(c.lengths.size() - c.keptLengths.size());
    EXPECT_EQ(framework.filteredClusterCount, dropped);
    EXPECT_EQ(framework.filteredMumCount, dropped);
    EXPECT_EQ(framework.mums.size(), c.keptLengths.size());
  }
}

TEST(DropShortClusters, RemovesMumsAndCoverageOfDroppedClusters) {
  Framework framework = twoGenomes(200);
  framework.d = 3;
  framework.c = 8;
  // a ends at 5 and 105, b starts one position later, within d = 3. Their total is 5 + 3 = 8,
  // equal to c, so both go together. c has length 9 and is also the last cluster.
  const Mum a = mumAt({0, 100}, 5);
  const Mum b = mumAt({6, 106}, 3);  // joins a: cluster of 8, dropped
  const Mum c = mumAt({50, 10}, 9);
  keepMums(framework, {a, b, c});
  clusterMums(framework);
  ASSERT_EQ(framework.clusters.size(), 2u);
  dropShortClusters(framework);
  EXPECT_EQ(idsOf(framework.mums), (std::vector<std::int64_t>{c.id}));
  EXPECT_EQ(framework.filteredClusterCount, 1);
  EXPECT_EQ(framework.filteredMumCount, 2);
  // Covers a at 100..104, the free position 105 and b at 106..108.
  for (std::size_t x = 100; x < 109; ++x) EXPECT_EQ(framework.coverage[1][x], 0) << x;
  EXPECT_EQ(framework.coverage[1][10], 1);
  EXPECT_EQ(framework.coverage[0].back(), 1);  // the sentinel stays
}

TEST(DropShortClusters, NeighboursOfADroppedClusterMergeInTheFinalPass) {
  Framework framework = twoGenomes(200);
  // left and right are 10 apart, within d = 12. shortOne starts 20 after left in genome 1, and
  // right starts before shortOne's end at 32, so neither neighbour joins it and three clusters
  // result.
  framework.d = 12;
  framework.c = 5;
  const Mum left = mumAt({0, 0}, 10);
  const Mum shortOne = mumAt({12, 30}, 2);  // out of line in genome 1: a cluster of its own
  const Mum right = mumAt({20, 20}, 10);
  keepMums(framework, {left, shortOne, right});
  clusterMums(framework);
  ASSERT_EQ(framework.clusters.size(), 3u);
  dropShortClusters(framework);
  // The merge needs both effects of the drop. shortOne must leave the MUM list, where it stood
  // between the two, and its coverage at 12..13 of genome 0 must go, because a covered position
  // inside the gap from 10 to 20 would still keep them apart.
  clusterMums(framework);
  EXPECT_EQ(memberIds(framework), (std::vector<std::vector<std::int64_t>>{{left.id, right.id}}));
}

// ---- reading a MUM file ----

TEST(LoadMumFile, MumsBecomeAnchorsAndAreCountedAndClustered) {
  testing::TempDir dir;
  Framework framework = frameworkOf({std::string(30, 'A'), std::string(25, 'A')});
  framework.d = 5;
  // A value left from before, which loading must replace with the number of MUMs read, not add to.
  framework.anchorCount = 7;
  // After two header lines, each MUM takes one line with its start in every genome and its length,
  // then one line of bases per genome. The first one starts at 2 and 4 with length 5.
  const std::string path = dir.write(
      "run.mums", "30\n30,25,\n2  4  5\nAAAAA\nAAAAA\n9  11  3\nAAA\nAAA\n20  0  3\nAAA\nAAA\n");
  loadMumFile(framework, path);
  EXPECT_EQ(framework.anchorCount, 3);
  ASSERT_EQ(framework.anchors.size(), 3u);
  EXPECT_EQ(idsOf(framework.anchors), idsOf(framework.mums));
  EXPECT_EQ(framework.anchors[2].starts, (std::vector<std::int64_t>{20, 0}));
  EXPECT_EQ(framework.anchors[2].regionLength, 10000);
  // Genome 1 is covered at 0..2, 4..8 and 11..13, so 3 and 9 are the free positions next to a MUM.
  EXPECT_EQ(framework.coverage[1][0], 1);
  EXPECT_EQ(framework.coverage[1][3], 0);
  EXPECT_EQ(framework.coverage[1][4], 1);
  EXPECT_EQ(framework.coverage[1][9], 0);
  // 2..7 and 9..12 join (gap 2); 20 lies before them in genome 1.
  EXPECT_EQ(framework.clusters.size(), 2u);
}

// A run that kept no MUM leaves nothing to restart from: the run would go on to no cluster.
TEST(LoadMumFile, FileWithoutMumsIsRefused) {
  testing::TempDir dir;
  Framework framework = twoGenomes(20);
  EXPECT_THROW(loadMumFile(framework, dir.write("empty.mums", "20\n20,20,\n")), FatalError);
  EXPECT_TRUE(framework.mums.empty());
}

TEST(LoadMumFile, BrokenFilesEndTheRunNamingFileAndLine) {
  testing::TempDir dir;
  struct Case {
    const char* name;
    std::string content;
    std::string lineMark;
  };
  const std::vector<Case> cases = {
      {"too few starts", "20\n20,20,\n2  4\nAAAA\nAAAA\n", " line 3"},
      {"not a number", "20\n20,20,\n2  x  4\nAAAA\nAAAA\n", " line 3"},
      {"past the genome end", "20\n20,20,\n1  1  2\nAA\nAA\n18  2  4\nAAAA\nAAAA\n", " line 6"},
      {"no match", "20\n20,20,\n1  11  2\nAA\nCC\n", " line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framework framework = frameworkOf({std::string(20, 'A'), std::string(20, 'A')});
    // Makes the second half of genome 1 differ, so the record at 1 and 11 finds AA against CC. The
    // other cases start in the first half, where both genomes are A.
    framework.sequences[1].replace(10, 10, std::string(10, 'C'));
    const std::string path = dir.write("bad.mums", c.content);
    try {
      loadMumFile(framework, path);
      // Reached only when nothing was thrown; without it an accepted file would pass the test
      // unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.status, 1);
      EXPECT_NE(error.consoleLine.find(path), std::string::npos) << error.consoleLine;
      EXPECT_NE(error.consoleLine.find(c.lineMark), std::string::npos) << error.consoleLine;
    }
  }
  Framework framework = twoGenomes(20);
  EXPECT_THROW(loadMumFile(framework, (dir.path() / "missing.mums").string()), FatalError);
}

// ---- inter-cluster regions ----

struct RegionCase {
  const char* name;
  std::vector<Mum> mums;  // one cluster each (d = 0, far apart or out of line)
  std::vector<std::pair<std::size_t, std::size_t>> extraCovered;
  std::vector<std::pair<std::size_t, std::size_t>> uncoveredFrom;  // (genome, 10 positions from)
  // One list per expected region, with one position per genome; the ends are exclusive.
  std::vector<std::vector<std::int64_t>> entryStarts;
  std::vector<std::vector<std::int64_t>> entryEnds;
};

TEST(BuildInterClusterRegions, RegionEntries) {
  // A region starts at the end of one cluster and runs, in each genome, to the next covered
  // position after it, whichever cluster that belongs to. It needs at least 5 positions in every
  // genome: 10 to 15 is kept, 10 to 14 drops the whole entry. In the last case the order in genome
  // 0 puts 40 before 60, so the MUM at 20 in genome 1 bounds the first pair, and the second pair
  // gives no region because 20 lies before 50.
  const std::vector<RegionCase> cases = {
      {"no cluster", {}, {}, {}, {}, {}},
      {"one cluster", {mumAt({10, 10}, 5)}, {}, {}, {}, {}},
      {"ten free positions", {mumAt({110, 110}, 10), mumAt({130, 130}, 10)}, {}, {},
       {{120, 120}}, {{130, 130}}},
      {"no gap in genome 1", {mumAt({0, 20}, 10), mumAt({30, 25}, 10)}, {}, {}, {}, {}},
      {"gap of one position", {mumAt({0, 0}, 10), mumAt({11, 11}, 10)}, {}, {}, {}, {}},
      {"five positions kept", {mumAt({0, 0}, 10), mumAt({15, 15}, 10)}, {}, {}, {{10, 10}},
       {{15, 15}}},
      {"four positions in genome 1 dropped", {mumAt({0, 0}, 10), mumAt({15, 14}, 10)}, {}, {},
       {}, {}},
      {"bounded by a covered position, not by the next cluster",
       {mumAt({0, 0}, 10), mumAt({40, 40}, 10)}, {{1, 25}}, {}, {{10, 10}}, {{40, 25}}},
      {"up to the genome end", {mumAt({0, 0}, 10), mumAt({20, 150}, 10)}, {}, {{1, 150}},
       {{10, 10}}, {{20, 200}}},
      {"another cluster's MUM inside the gap of genome 1",
       {mumAt({0, 0}, 10), mumAt({40, 40}, 10), mumAt({60, 20}, 5)}, {}, {}, {{10, 10}},
       {{40, 20}}},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Framework framework = twoGenomes(200);
    keepMums(framework, c.mums);
    // The region step reads the masks as they are, whatever cluster a covered byte belongs to.
    for (const auto& [genome, position] : c.extraCovered) ++framework.coverage[genome][position];
    for (const auto& [genome, from] : c.uncoveredFrom) {
      // Clears the ten positions of the second MUM in genome 1 while its cluster stays, so the
      // scan finds nothing before the sentinel and the region ends at 200.
      framework.coverage[genome].assign(from, from + 10, 0);
    }
    clusterMums(framework);
    // Taken before the regions are built, because their entries go into the same list, ahead of
    // the clusters.
    const std::size_t clusterCount = framework.clusters.size();
    buildInterClusterRegions(framework);
    ASSERT_EQ(framework.clusters.size(), clusterCount + c.entryStarts.size());
    for (std::size_t k = 0; k < c.entryStarts.size(); ++k) {
      const Cluster& entry = framework.clusters[k];
      EXPECT_EQ(entry.valid, 0);
      EXPECT_EQ(entry.starts, c.entryStarts[k]);
      EXPECT_EQ(entry.ends, c.entryEnds[k]);
      // An entry is made of two markers of length 1, one on the first and one on the last position
      // of the region, so its total is 2 however wide the region is.
      EXPECT_EQ(entry.totalLength, 2);
      ASSERT_EQ(entry.members.size(), 2u);
      EXPECT_EQ(entry.members[0].length, 1);
      // The second marker sits on the last position, one before the exclusive end: for the region
      // 120 to 130 it starts at 129.
      EXPECT_EQ(entry.members[1].starts.at(0) + 1, c.entryEnds[k].at(0));
      EXPECT_EQ(entry.members[1].strands, (std::vector<std::int32_t>{1, 1}));
    }
    for (std::size_t k = c.entryStarts.size(); k < framework.clusters.size(); ++k) {
      EXPECT_EQ(framework.clusters[k].valid, 1);
      // Skips the first cluster, whose predecessor in the list is a region entry or nothing at
      // all.
      if (k > c.entryStarts.size()) {
        EXPECT_LE(framework.clusters[k - 1].starts[0], framework.clusters[k].starts[0]);
      }
    }
  }
}

// ---- cross-check of Steps 5 and 6 against their step-by-step forms ----

bool naiveJoins(const Framework& framework, const Cluster& cluster, const Mum& p) {
  const Mum& first = cluster.members.front();
  const Mum& last = cluster.members.back();
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    // Members share their strands once joined, so the first and the last member give the same
    // answer here.
    if (p.strands[g] != last.strands[g] || p.strands[g] != first.strands[g]) return false;
    if (p.strands[g] != 0) {
      // The forward gap must lie between 0 and d; a negative one means overlap.
      if (p.starts[g] - last.ends[g] < 0 || p.starts[g] - last.ends[g] > framework.d) return false;
    } else if (!(p.starts[g] < last.ends[g]) || last.starts[g] - p.ends[g] > framework.d) {
      return false;
    }
    // At most one of the two loops runs for a genome. Forward, the candidate ends after the last
    // MUM starts, so the second is empty; in reverse, it starts before the last MUM ends, so the
    // first is empty. Both begin one past the end and so leave out the first position of the gap.
    for (std::int64_t x = last.ends[g] + 1; x < p.starts[g]; ++x) {
      if (framework.coverage[g].at(static_cast<std::size_t>(x)) != 0) return false;
    }
    for (std::int64_t x = p.ends[g] + 1; x < last.starts[g]; ++x) {
      if (framework.coverage[g].at(static_cast<std::size_t>(x)) != 0) return false;
    }
  }
  return true;
}

void naiveClusterMums(Framework& framework) {
  framework.clusters.clear();
  // Stable, so that MUMs with equal reference starts keep their list order, as the tested pass
  // must do.
  std::stable_sort(framework.mums.begin(), framework.mums.end());
  if (framework.mums.empty()) return;
  Cluster current(framework.mums[0], 1);
  for (std::size_t i = 1; i < framework.mums.size(); ++i) {
    // Greedy: a MUM is tried against the open cluster only, and a cluster once closed is not
    // opened again.
    if (naiveJoins(framework, current, framework.mums[i])) {
      current.addMum(framework.mums[i]);
    } else {
      framework.clusters.push_back(current);
      current = Cluster(framework.mums[i], 1);
    }
  }
  // The last cluster is still open when the loop ends and would be lost without this.
  framework.clusters.push_back(current);
}

void naiveDropShortClusters(Framework& framework) {
  auto& clusters = framework.clusters;
  std::stable_sort(clusters.begin(), clusters.end());
  // The bound leaves out the last cluster, which is kept at any length. It is checked anew after
  // each erase, since the list shrinks. The index moves on only past a kept cluster: after an
  // erase the next one has slid into place i.
  for (std::size_t i = 0; i + 1 < clusters.size();) {
    if (clusters[i].totalLength > framework.c) {
      ++i;
      continue;
    }
    ++framework.filteredClusterCount;
    for (const Mum& member : clusters[i].members) {
      ++framework.filteredMumCount;
      for (std::size_t g = 0; g < framework.genomeCount; ++g) {
        framework.coverage[g].uncount(member.starts[g], member.ends[g]);
      }
      // Found by id, as two MUMs may have equal starts. The search succeeds because the clusters
      // were built from this list; erasing the end iterator would be undefined.
      const auto found = std::find_if(framework.mums.begin(), framework.mums.end(),
                                      [&](const Mum& m) { return m.id == member.id; });
      framework.mums.erase(found);
    }
    clusters.erase(clusters.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void naiveRegions(Framework& framework) {
  auto& clusters = framework.clusters;
  std::stable_sort(clusters.begin(), clusters.end());
  std::vector<Cluster> entries;
  for (std::size_t k = 0; k + 1 < clusters.size(); ++k) {
    const Cluster& a = clusters[k];
    const Cluster& b = clusters[k + 1];
    std::vector<std::int64_t> starts;
    std::vector<std::int64_t> ends;
    bool apart = true;
    for (std::size_t g = 0; g < framework.genomeCount && apart; ++g) {
      // At least one position must lie between the two clusters in every genome; touching or
      // crossed clusters give no region.
      if (b.starts[g] - a.ends[g] < 1) {
        apart = false;
        break;
      }
      const std::int64_t length = framework.genomeLength(g);
      // Inclusive here, unlike the exclusive ends elsewhere. The scan includes the sentinel at
      // length, which gives this same value when nothing else is covered.
      std::int64_t end = length - 1;
      for (std::int64_t x = a.ends[g] + 1; x <= length; ++x) {
        if (framework.coverage[g].at(static_cast<std::size_t>(x)) != 0) {
          end = x - 1;
          break;
        }
      }
      starts.push_back(a.ends[g]);
      ends.push_back(end);
    }
    if (!apart) continue;
    bool wide = true;
    // With a start of 10 and a last position of 14 the width is 14 + 1 - 10 = 5 and passes; a last
    // position of 13 gives 4 and fails.
    for (std::size_t g = 0; g < starts.size(); ++g) wide = wide && ends[g] + 1 - starts[g] > 4;
    if (!wide) continue;
    Cluster entry(Mum(starts, 1), 0);
    entry.addMum(Mum(ends, 1));
    entries.push_back(entry);
  }
  // The entries are gathered aside and inserted together, so the loop above walks neighbours in a
  // list that does not shift, and they stand in front in the order of their pairs.
  clusters.insert(clusters.begin(), entries.begin(), entries.end());
}

std::vector<std::vector<std::int64_t>> clusterShapes(const Framework& framework) {
  std::vector<std::vector<std::int64_t>> shapes;
  for (const Cluster& cluster : framework.clusters) {
    std::vector<std::int64_t> shape = idsOf(cluster.members);
    // The two forms make the markers of a region separately, so their ids need not agree; only
    // positions, total and validity are compared for an entry.
    if (cluster.valid == 0) shape.clear();
    shape.push_back(cluster.valid);
    shape.insert(shape.end(), cluster.starts.begin(), cluster.starts.end());
    shape.insert(shape.end(), cluster.ends.begin(), cluster.ends.end());
    shape.push_back(cluster.totalLength);
    shapes.push_back(shape);
  }
  return shapes;
}

TEST(ClusterSteps, MatchStepByStepFormsOnRandomInputs) {
  std::mt19937 random(20240611);
  // The inputs must reach every kind of outcome, or the comparison proves little.
  int joinedClusters = 0;
  int droppedClusters = 0;
  int regionEntries = 0;
  for (int round = 0; round < 3000; ++round) {
    SCOPED_TRACE(round);
    // Every tenth round has more genomes than one group of the gap sweep holds, all of one
    // length, with MUMs that keep one offset per genome so that they can join, and more
    // covered positions that keep them apart.
    const bool many = round % 10 == 0;
    // 9 to 20 genomes in every tenth round, otherwise 1 to 3.
    const std::size_t genomeCount = many ? 9 + random() % 12 : 1 + random() % 3;
    const std::size_t commonLength = 30 + random() % 60;
    std::vector<std::string> sequences;
    std::vector<std::int64_t> offsets;
    for (std::size_t g = 0; g < genomeCount; ++g) {
      sequences.push_back(testing::randomBases(random, many ? commonLength : 30 + random() % 60));
      offsets.push_back(g == 0 ? 0 : static_cast<std::int64_t>(random() % 4));
    }
    Framework framework = frameworkOf(sequences);
    framework.d = static_cast<std::int32_t>(random() % 12);
    framework.c = static_cast<std::int32_t>(random() % 12);
    const std::size_t mumCount = random() % 14;
    for (std::size_t k = 0; k < mumCount; ++k) {
      const std::int64_t length = 1 + random() % 6;
      std::vector<std::int64_t> starts;
      std::vector<std::int32_t> strands;
      // Leaves room at the end: the base is at most commonLength - 11, an offset adds at most 3
      // and a length at most 6, so every MUM ends inside its genome.
      const auto base = static_cast<std::int64_t>(random() % (commonLength - 10));
      for (std::size_t g = 0; g < genomeCount; ++g) {
        if (many) {
          starts.push_back(base + offsets[g]);
          strands.push_back(1);
        } else {
          starts.push_back(static_cast<std::int64_t>(random() % (sequences[g].size() - 6)));
          // Genome 0 is the reference and stays forward; in the others about a quarter of the
          // strands are reverse.
          strands.push_back(g == 0 || random() % 4 != 0 ? 1 : 0);
        }
      }
      keepMums(framework, {mumAt(starts, length, strands)});
    }
    for (int extra = static_cast<int>(random() % (many ? 12 : 4)); extra > 0; --extra) {
      const std::size_t g = random() % genomeCount;
      // The index stays below the sequence length, so the sentinel keeps its count of 1.
      ++framework.coverage[g][random() % sequences[g].size()];
    }
    // Copied only now, after all MUMs and extra counts are in, so both sides start from the same
    // MUM ids and masks.
    Framework expected = framework;

    clusterMums(framework);
    naiveClusterMums(expected);
    ASSERT_EQ(clusterShapes(framework).size(), clusterShapes(expected).size());
    ASSERT_EQ(memberIds(framework), memberIds(expected));

    dropShortClusters(framework);
    naiveDropShortClusters(expected);
    ASSERT_EQ(idsOf(framework.mums), idsOf(expected.mums));
    // Compares whole masks, so a count removed too often or too seldom shows even at positions
    // that remain covered.
    ASSERT_EQ(framework.coverage, expected.coverage);
    ASSERT_EQ(framework.filteredClusterCount, expected.filteredClusterCount);
    ASSERT_EQ(framework.filteredMumCount, expected.filteredMumCount);
    ASSERT_EQ(memberIds(framework), memberIds(expected));

    // The second pass, as in a full run: the regions are compared on the clusters that result
    // after neighbours of dropped ones have merged.
    clusterMums(framework);
    naiveClusterMums(expected);
    buildInterClusterRegions(framework);
    naiveRegions(expected);
    ASSERT_EQ(clusterShapes(framework), clusterShapes(expected));
    droppedClusters += static_cast<int>(framework.filteredClusterCount);
    for (const Cluster& cluster : framework.clusters) {
      // Only region entries carry 0. The line below counts real clusters with more than one MUM,
      // since a single MUM shows no join.
      if (cluster.valid == 0) ++regionEntries;
      if (cluster.valid != 0 && cluster.members.size() > 1) ++joinedClusters;
    }
  }
  EXPECT_GT(joinedClusters, 100);
  EXPECT_GT(droppedClusters, 100);
  EXPECT_GT(regionEntries, 100);
}

}  // namespace
}  // namespace vorlyn
