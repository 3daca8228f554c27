// Builds the compressed suffix graph over a whole reference chromosome and streams a query
// chromosome through it in both orientations; prints time per base, pool use and memory.
// Usage: graph_scan REFERENCE.fa QUERY.fa [factor [turns]]
//   turns: scan both orientations in turns, as the window search does, each with its own scan
//   and query position arrays (faster, and 16 bytes more per reference base)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "base/fatal.h"
#include "genome/genome.h"
#include "graph/page_memory.h"
#include "graph/scan.h"
#include "graph/suffix_graph.h"
#include "search/anchor_search.h"

namespace {

using vorlyn::bench::secondsSince;

// Turns the bases in place into their reverse complement.
void complementReverse(char* first, char* last) {
  std::reverse(first, last);
  std::transform(first, last, first, vorlyn::complementBase);
}

// Window-length arrays as the window search holds them.
using Intervals = vorlyn::PageVector<vorlyn::MatchInterval>;
using Positions = vorlyn::PageVector<std::int64_t>;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REFERENCE.fa QUERY.fa [factor [turns]]\n", argv[0]);
    return 1;
  }
  const float factor = argc > 3 ? std::strtof(argv[3], nullptr) : 3.0f;
  const bool inTurns = argc > 4 && std::string(argv[4]) == "turns";
  try {
    const vorlyn::SearchText referenceText(vorlyn::bench::loadSequence(argv[1]));
    const std::int64_t n = referenceText.length();
    // One query text at a time: the reverse complement replaces the forward text after its
    // scan, so the peak holds the graph, the reference, one query text and the scan arrays.
    vorlyn::SearchText query(vorlyn::bench::loadSequence(argv[2]));
    const std::int64_t queryLength = query.length();

    auto start = std::chrono::steady_clock::now();
    vorlyn::SuffixGraph graph = vorlyn::buildWindowGraph(referenceText, factor);
    const double buildSeconds = secondsSince(start);

    std::int64_t recorded = 0;
    double scanSeconds = 0;
    auto countAndClear = [&recorded](Intervals& scan) {
      for (vorlyn::MatchInterval& entry : scan) {
        recorded += entry.hi != 0;
        entry = vorlyn::MatchInterval{};
      }
    };
    if (inTurns) {
      vorlyn::SearchText reverse(query.bases());
      complementReverse(reverse.changeableBases().data(),
                        reverse.changeableBases().data() + queryLength);
      Intervals scans[2] = {Intervals(n), Intervals(n)};
      Positions positions[2] = {Positions(n), Positions(n)};
      const vorlyn::ScanJob jobs[2] = {{&query, positions[0].data(), scans[0].data()},
                                       {&reverse, positions[1].data(), scans[1].data()}};
      start = std::chrono::steady_clock::now();
      vorlyn::scanQueries(graph, jobs);
      scanSeconds = secondsSince(start);
      countAndClear(scans[0]);
      countAndClear(scans[1]);
    } else {
      // One scan array and one query position array serve both orientations, as a window
      // search reuses them across queries.
      Intervals scan(n);
      Positions positions(n);
      for (int orientation = 0; orientation < 2; ++orientation) {
        if (orientation == 1) {
          complementReverse(query.changeableBases().data(),
                            query.changeableBases().data() + queryLength);
        }
        start = std::chrono::steady_clock::now();
        vorlyn::scanQuery(graph, query, positions.data(), scan.data());
        scanSeconds += secondsSince(start);
        countAndClear(scan);
      }
    }

    const double peakBytes = static_cast<double>(vorlyn::bench::peakResidentKilobytes()) * 1024.0;
    std::printf("reference bases              %lld\n", static_cast<long long>(n));
    std::printf("query bases                  %lld (scanned twice%s)\n",
                static_cast<long long>(queryLength), inTurns ? ", in turns" : "");
    std::printf("build time                   %.3f s (%.1f ns per reference base)\n",
                buildSeconds, buildSeconds * 1e9 / static_cast<double>(n));
    std::printf("scan time                    %.3f s (%.1f ns per query base)\n", scanSeconds,
                scanSeconds * 1e9 / static_cast<double>(2 * queryLength));
    std::printf("pool nodes used              %lld (%.3f per reference base, pool %lld)\n",
                static_cast<long long>(graph.nodesUsed()),
                static_cast<double>(graph.nodesUsed()) / static_cast<double>(n),
                static_cast<long long>(graph.poolSize()));
    std::printf("bytes per node               %zu\n", vorlyn::SuffixGraph::bytesPerNode());
    std::printf("graph memory                 %.1f bytes per reference base\n",
                static_cast<double>(graph.memoryBytes()) / static_cast<double>(n));
    std::printf("peak resident memory         %.1f MB (%.1f bytes per reference base)\n",
                peakBytes / 1e6, peakBytes / static_cast<double>(n));
    std::printf("positions recorded           %lld\n", static_cast<long long>(recorded));
    vorlyn::releaseGraph(graph);
  } catch (const vorlyn::FatalError& error) {
    return vorlyn::reportFatal(error);
  }
  return 0;
}
