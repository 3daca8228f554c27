// The core-genome alignment: the aligned clusters (every one holds every genome) joined in
// reference order, without the regions the aligner left unaligned, the reference on its
// forward strand; one FASTA record per genome named by the genome's label (as the VCF names its
// samples), all of one length.
#include "export/blocks.h"
#include "export/export.h"
#include "output/output_file.h"

namespace vorlyn {

void writeCoreAlignment(const Framework& framework, const std::string& path) {
  const std::vector<ExportBlock> blocks = exportBlocks(framework);
  const std::vector<std::string> labels = sampleNames(genomeLabels(framework));
  OutputFile out(path);
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    std::string row;
    for (const ExportBlock& block : blocks) {
      if (block.aligned) row += block.rows.at(g).text;
    }
    out << '>' << labels.at(g) << '\n';
    writeTextBlock(out, row);
  }
  out.close();
}

}  // namespace vorlyn
