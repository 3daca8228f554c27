// The SNP columns of the core alignment and the count of its constant columns by base: a tree
// of the whole core from the SNP columns alone (IQ-TREE's -fconst takes the counts), at the cost
// of those columns only. A SNP column holds two bases or more of A, C, G, T and nothing else in
// any row; a column with any other byte is neither kind, as snp-sites -c leaves it out. Bases
// count alike in either case, and the SNP columns are written upper-case, as snp-sites does.
#include <array>

#include "base/output_file.h"
#include "export/formats.h"
#include "genome/genome.h"

namespace vorlyn {

void writeSnpAlignment(const CoreColumns& core, const std::vector<ColumnBases>& bases,
                       const std::string& path, const std::string& after) {
  OutputFile out(path);
  std::string snps;
  for (std::size_t g = 0; g < core.rowCount(); ++g) {
    const std::string row = core.row(g);
    snps.clear();
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (snpColumn(bases[k])) snps += "ACGT"[caseFreeBaseCode(row[k])];
    }
    writeFastaRow(out, core.names().at(g), snps + after);
  }
  out.close();
}

std::array<std::uint64_t, 4> constantSites(const std::vector<ColumnBases>& bases) {
  std::array<std::uint64_t, 4> counts{};
  for (const ColumnBases column : bases) {
    const std::uint32_t base = constantBase(column);
    if (base != kNoBase) ++counts[base];
  }
  return counts;
}

void writeConstantSites(const std::vector<ColumnBases>& bases, const std::string& path) {
  const std::array<std::uint64_t, 4> counts = constantSites(bases);
  OutputFile out(path);
  out << counts[0] << ',' << counts[1] << ',' << counts[2] << ',' << counts[3] << '\n';
  out.close();
}

}  // namespace vorlyn
