// The stretches of every genome that no kept MUM covers, in "./output/vorlyn.unalign".
#include "genome/genome_text.h"
#include "output/output.h"
#include "base/output_file.h"

namespace vorlyn {
namespace {

// The uncovered-stretch text keeps only last lines of at least two characters.
constexpr std::size_t kShortestLastPiece = 2;

struct UncoveredRun {
  std::size_t first;  // inclusive
  std::size_t last;   // inclusive
};

// The next uncovered run at or after the cursor; a genome whose runs are used up is not
// scanned again in later passes.
bool takeRun(CoverageMask& mask, std::size_t& cursor, UncoveredRun& run) {
  return mask.takeFreeStretch(cursor, run.first, run.last);
}

}  // namespace

int writeUnaligned(Framework& framework) {
  OutputFile out(framework.outputDirectory + "/vorlyn.unalign");
  const std::size_t genomeCount = framework.genomeCount;
  std::vector<std::size_t> cursors(genomeCount, 0);

  // Passes take one run from every genome in turn; they end with the first pass in which the
  // last genome has none left, whatever the other genomes still hold.
  bool lastGenomeHadRun = genomeCount > 0;
  while (lastGenomeHadRun) {
    for (std::size_t g = 0; g < genomeCount; ++g) {
      UncoveredRun run{};
      const bool found = takeRun(framework.coverage.at(g), cursors[g], run);
      if (g + 1 == genomeCount) lastGenomeHadRun = found;
      if (!found || run.last == run.first) continue;

      const auto first = static_cast<std::int64_t>(run.first);
      const auto last = static_cast<std::int64_t>(run.last);
      // An empty header has no leading character to drop.
      const std::string& header = framework.headers.at(g);
      out << '>' << g + 1 << ':' << first << '-' << last << " + "
          << std::string_view(header).substr(header.empty() ? 0 : 1) << '\n';
      writeTextBlock(out, genomeSlice(framework, g, first, last - first), kShortestLastPiece);
      out << "=\n";
    }
  }
  out.close();
  return 0;
}

}  // namespace vorlyn
