// The pairwise SNP distances over the core alignment: for two genomes, the columns where both
// hold one of A, C, G, T (either case) and the two differ, the count snp-dists gives on the core
// alignment. A square matrix, tab-separated: a line "genome" and the rows' names, then a line
// per genome, its name and its counts against every genome in row order.
//
// Two genomes can differ only in a column of two bases or more; the genomes' rows over those
// columns alone are packed as bits, three planes per genome (the row holds a base there; the
// low and the high bit of its code), so that a pair's count is a few word operations per 64
// columns rather than a byte comparison per core column.
#include <bit>
#include <tbb/parallel_for.h>

#include "base/output_file.h"
#include "export/formats.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

constexpr std::size_t kPlanes = 3;  // per word of columns: base present, low bit, high bit

}  // namespace

void writeSnpDistances(const CoreColumns& core, const std::vector<ColumnBases>& bases,
                       const std::string& path) {
  std::vector<std::size_t> varied;  // the core columns of two bases or more, in core order
  for (std::size_t k = 0; k < bases.size(); ++k) {
    if (baseVariety(bases[k]) >= 2) varied.push_back(k);
  }
  const std::size_t genomes = core.rowCount();
  const std::size_t words = (varied.size() + 63) / 64;
  // Genome g's planes of word w at (g * words + w) * kPlanes.
  std::vector<std::uint64_t> packed(genomes * words * kPlanes, 0);
  tbb::parallel_for(std::size_t{0}, genomes, [&](std::size_t g) {
    const std::string row = core.row(g);
    std::uint64_t* planes = packed.data() + g * words * kPlanes;
    for (std::size_t v = 0; v < varied.size(); ++v) {
      const std::uint32_t code = caseFreeBaseCode(row[varied[v]]);
      if (code == kNoBase) continue;
      const std::uint64_t bit = std::uint64_t{1} << (v % 64);
      std::uint64_t* word = planes + (v / 64) * kPlanes;
      word[0] |= bit;
      if ((code & 1) != 0) word[1] |= bit;
      if ((code & 2) != 0) word[2] |= bit;
    }
  });
  // Each job fills the counts of its genome against the later ones.
  std::vector<std::uint64_t> counts(genomes * genomes, 0);
  tbb::parallel_for(std::size_t{0}, genomes, [&](std::size_t first) {
    const std::uint64_t* left = packed.data() + first * words * kPlanes;
    for (std::size_t second = first + 1; second < genomes; ++second) {
      const std::uint64_t* right = packed.data() + second * words * kPlanes;
      std::uint64_t count = 0;
      for (std::size_t at = 0; at < words * kPlanes; at += kPlanes) {
        const std::uint64_t both = left[at] & right[at];
        const std::uint64_t differ =
            (left[at + 1] ^ right[at + 1]) | (left[at + 2] ^ right[at + 2]);
        count += static_cast<std::uint64_t>(std::popcount(both & differ));
      }
      counts[first * genomes + second] = count;
    }
  });

  OutputFile out(path);
  out << "genome";
  for (const std::string& name : core.names()) out << '\t' << name;
  out << '\n';
  for (std::size_t g = 0; g < genomes; ++g) {
    out << core.names()[g];
    for (std::size_t other = 0; other < genomes; ++other) {
      out << '\t' << (g < other ? counts[g * genomes + other] : counts[other * genomes + g]);
    }
    out << '\n';
  }
  out.close();
}

}  // namespace vorlyn
