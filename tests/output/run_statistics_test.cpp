/*
 * Checks the report that writeRunStatistics writes and the coverage value it records on the side.
 * No search runs here: each test fills the fields of a Framework by hand, and summaryOf turns the
 * written stream into a string. The first test compares the whole text of one run, so it pins the
 * order, spacing and rounding of the lines. The second looks only for a few lines, present or
 * absent, in runs with unusual numbers. Every figure expected in the text can be worked out from
 * the fields set just before.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "output/output.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;
using testing::mumAt;

// A cluster proper with the given per-genome starts and ends (its member is only a carrier).
Cluster spanning(std::vector<std::int64_t> starts, std::vector<std::int64_t> ends) {
  // The carrier is built before starts is moved from; after the move the vector could no longer be
  // relied on to give its positions.
  Cluster cluster(mumAt(starts, 1), 1);
  cluster.starts = std::move(starts);
  cluster.ends = std::move(ends);
  return cluster;
}

// Differs from spanning() in the 0 passed to the constructor and in holding two MUMs. The tests
// expect such an entry to count neither as a cluster nor towards lengths and coverage, though it
// stands in the same list.
Cluster regionEntry(std::size_t genomeCount) {
  Cluster entry(mumAt(std::vector<std::int64_t>(genomeCount, 0), 1), 0);
  entry.addMum(mumAt(std::vector<std::int64_t>(genomeCount, 9), 1));
  return entry;
}

// Passes history through by reference, so the caller can look at what the call added to it.
std::string summaryOf(Framework& framework, std::vector<float>& history) {
  std::ostringstream log;
  writeRunStatistics(log, framework, history);
  return log.str();
}

// The genomes have different lengths, 100, 80 and 50, so a percentage taken of the wrong genome
// shows up in the text.
TEST(RunStatistics, SummaryOfThreeGenomes) {
  Framework framework = frameworkOf(
      {std::string(100, 'A'), std::string(80, 'C'), std::string(50, 'G')});
  // The percentages are printed as they stand here, not worked out from the texts: genome 1 is all
  // A and is still reported with 50.8% GC.
  framework.gcPercentages = {50.8f, 41.3f, 0.0f};
  framework.atPercentages = {49.2f, 58.7f, 100.0f};
  framework.d = 5;
  framework.q = 12;
  framework.c = 7;
  framework.mumAnchorSize = 25.5f;
  // The MUMs found besides the anchors are derived: 6 kept plus 2 filtered minus 4 anchors gives
  // the 4 in the text.
  framework.anchorCount = 4;
  framework.mums.assign(6, mumAt({0, 0, 0}, 1));
  framework.filteredMumCount = 2;
  framework.filteredClusterCount = 1;
  framework.randomMumLength = 20;
  framework.filteringEnabled = true;
  // In the order of the printed lines: anchor search, coarsening, filtering, clustering,
  // inter-clustering. Their sum is the total, 7.0.
  framework.stepTimes = {1.5f, 2.0f, 0.5f, 0.0f, 3.0f};
  // The second cluster runs backwards in genome 3: its span counts as 5.
  framework.clusters = {regionEntry(3), spanning({0, 10, 5}, {30, 40, 20}),
                        spanning({50, 50, 35}, {70, 60, 30})};
  framework.coveragePercentages = {12.5f};
  std::vector<float> history;

  // The spans are 30, 30, 15 and 20, 10, 5. Genome 1 is covered by 50 of 100, genome 2 by 40 of 80
  // and genome 3 by 20 of 50. The average length is 110 / (2 clusters * 3 genomes) = 18.3, printed
  // as 18, and 6 MUMs in 2 clusters give 3.
  EXPECT_EQ(summaryOf(framework, history),
            "Number of sequences analyzed:         3\n"
            "\n"
            "Sequence 1 : genome1.fa\n"
            ">genome1\n"
            "Length:       100 bps\n"
            " GC:      50.8%\n"
            " AT:      49.2%\n"
            "\n"
            "Sequence 2 : genome2.fa\n"
            ">genome2\n"
            "Length:        80 bps\n"
            " GC:      41.3%\n"
            " AT:      58.7%\n"
            "\n"
            "Sequence 3 : genome3.fa\n"
            ">genome3\n"
            "Length:        50 bps\n"
            " GC:       0.0%\n"
            " AT:     100.0%\n"
            "\n"
            "d value:   5 \n"
            "q value:   12\n"
            "\n"
            "Mum anchor size:   25.5\n"
            "Number of MUM anchors found:   4 \n"
            "Number of MUMs found:   4 \n"
            "Total MUMs found((Anchors+MUMs)-filtered):   6 \n"
            "\n"
            "Random MUM length:   20\n"
            "Minimum Cluster length:   7 \n"
            "Number of MUMs filtered:   2 \n"
            "Number of Clusters filtered:   1 \n"
            "\n"
            "Number of clusters created:   2 \n"
            "Average number of MUMs per cluster:   3 \n"
            "Average cluster length:   18 bps\n"
            "Cluster coverage in sequence 1:   50.0%\n"
            "Cluster coverage in sequence 2:   50.0%\n"
            "Cluster coverage in sequence 3:   40.0%\n"
            "Total coverage among all sequences:   47.8%\n"
            "\n"
            " MUM anchor search elapsed time:   1.5s \n"
            " MUM coarsening elapsed time:   2.0s \n"
            " MUM filtering elapsed time:   0.5s \n"
            " MUM clustering elapsed time:   0.0s \n"
            " Inter-clustering elapsed time:   3.0s \n"
            " Total running time:   7.0s \n");
  // Compared exactly below, so it is computed in float with the division first; another order of
  // operations could round differently.
  const float expectedPercent = 110.0f / 230.0f * 100.0f;
  EXPECT_EQ(history, (std::vector<float>{expectedPercent}));
  // The new total goes behind the 12.5 of before; earlier entries stay.
  EXPECT_EQ(framework.coveragePercentages, (std::vector<float>{12.5f, expectedPercent}));
}

// One run and the pieces of text its summary must and must not hold. A piece may span several
// lines, which also fixes that they follow each other directly.
struct LineCase {
  const char* name;
  // A plain function pointer, so the lambdas of the table cannot capture anything.
  void (*setUp)(Framework&);
  std::vector<std::string> present;
  std::vector<std::string> absent;
};

TEST(RunStatistics, LinesOfSpecialRuns) {
  const std::vector<LineCase> cases = {
      {"more anchors than MUMs and filtered MUMs",
       [](Framework& f) {
         // 3 + 2 - 9 would be -4; the count is expected to stop at 0.
         f.anchorCount = 9;
         f.mums.assign(3, mumAt({0, 0}, 1));
         f.filteredMumCount = 2;
         f.clusters = {spanning({0, 0}, {5, 5})};
       },
       {"Number of MUMs found:   0 \n"},
       {}},
      {"no cluster at all",
       [](Framework& f) { f.anchorCount = 0; },
       {"Number of clusters created:   0 \nNumber of clusters created:   NONE\n"
        "Average number of MUMs per cluster:   0 \nAverage cluster length:   0 bps\n"},
       {}},
      {"only region entries",
       [](Framework& f) { f.clusters = {regionEntry(2)}; },
       {"Number of clusters created:   0 \nAverage number of MUMs per cluster:   0 \n",
        "Cluster coverage in sequence 1:   0.0%\n"},
       {"NONE"}},
      {"two clusters and a region entry",
       [](Framework& f) {
         // The 5 MUMs over 2 clusters give 2, with the fraction dropped. The spans 100, 90, 50 and
         // 40 average 280 / 4 = 70, and the coverage is 150 of 300 and 130 of 200.
         f.mums.assign(5, mumAt({0, 0}, 1));
         f.clusters = {regionEntry(2), spanning({0, 0}, {100, 90}), spanning({150, 100}, {200, 140})};
       },
       {"Number of clusters created:   2 \nAverage number of MUMs per cluster:   2 \n"
        "Average cluster length:   70 bps\n",
        "Cluster coverage in sequence 1:   50.0%\n", "Cluster coverage in sequence 2:   65.0%\n"},
       {}},
      {"zero times, filtering off",
       [](Framework& f) {
         // With filtering off its line disappears, so coarsening is followed directly by
         // clustering, yet the 1.5 in the filtering slot still counts in the total.
         f.filteringEnabled = false;
         f.stepTimes = {0.0f, 0.0f, 1.5f, 0.0f, 0.0f};
       },
       {" MUM coarsening elapsed time:   0.0s \n MUM clustering elapsed time:   0.0s \n",
        " Total running time:   1.5s \n"},
       {"filtering elapsed"}},
  };
  // NONE is expected when the cluster list is empty, but not when it holds only region entries,
  // although both runs report 0 clusters.
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Built anew for each case, so a case sets only the fields it is about and nothing carries
    // over from the one before.
    Framework framework = frameworkOf({std::string(300, 'A'), std::string(200, 'T')});
    c.setUp(framework);
    std::vector<float> history;
    const std::string summary = summaryOf(framework, history);
    for (const std::string& text : c.present) {
      EXPECT_NE(summary.find(text), std::string::npos) << text << "\nin\n" << summary;
    }
    for (const std::string& text : c.absent) {
      EXPECT_EQ(summary.find(text), std::string::npos) << text << "\nin\n" << summary;
    }
  }
}

}  // namespace
}  // namespace vorlyn
