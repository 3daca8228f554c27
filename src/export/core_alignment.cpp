// The core-genome alignment: the aligned blocks of every genome (no subset block) joined in
// reference order, without the regions the aligner left unaligned and without the text of a
// stretch aligned to nothing, the reference on its forward strand; one FASTA record per genome
// named by the genome's label (as the VCF names its samples), all of one length (when no
// cluster gives a column, each record is its name line alone).
#include "base/genome_labels.h"
#include "base/output_file.h"
#include "export/format_names.h"
#include "export/formats.h"

namespace vorlyn {

void writeCoreAlignment(const Framework& framework, const Alignment& alignment,
                        const std::string& path) {
  const std::vector<std::string> labels = sampleNames(genomeLabels(framework));
  OutputFile out(path);
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    std::string row;
    for (const AlignmentBlock& block : alignment.blocks) {
      if (!block.inCore()) continue;
      // Text aligned to nothing stays out: it has a base in one row only.
      const std::string& text = block.rows.at(g).text;
      std::size_t from = 0;
      for (const auto& [first, end] : block.solitary) {
        row.append(text, from, first - from);
        from = end;
      }
      row.append(text, from);
    }
    // Without a column every genome keeps its record, of no bases: no empty line under it.
    out << '>' << labels.at(g) << '\n';
    if (!row.empty()) writeTextBlock(out, row);
  }
  out.close();
}

}  // namespace vorlyn
