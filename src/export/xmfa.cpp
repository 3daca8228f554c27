// XMFA: a header naming every genome's file, then one block per block of the alignment: for each genome
// with bases in it "> g:start-end strand record" (g counted from 1, start and end 1-based and
// inclusive within the record, as the file reads it), the gapped row in lines of 80, and "="
// after the block. A region the aligner left unaligned gives one block per genome.
#include "align/gapped_rows.h"
#include "base/genome_labels.h"
#include "base/output_file.h"
#include "export/formats.h"

namespace vorlyn {

void writeXmfa(const Framework& framework, const Alignment& alignment,
               const std::string& path) {
  OutputFile out(path);
  out << "#FormatVersion Mauve1\n";
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    out << "#Sequence" << g + 1 << "File\t" << framework.paths.at(g) << '\n';
    out << "#Sequence" << g + 1 << "Format\tFastA\n";
  }
  const auto writeRow = [&](std::size_t g, const BlockRow& row, const std::string& text) {
    const std::string& name = framework.records.empty()
                                  ? genomeLabel(framework, g)
                                  : framework.records.at(g).at(row.record).name;
    out << "> " << g + 1 << ':' << row.start + 1 << '-' << row.end << ' '
        << (row.forward ? '+' : '-') << ' ' << name << '\n';
    writeTextBlock(out, text);
  };
  for (const AlignmentBlock& block : alignment.blocks) {
    for (std::size_t g = 0; g < block.rows.size(); ++g) {
      const BlockRow& row = block.rows[g];
      if (!row.present) continue;
      if (block.aligned) {
        writeRow(g, row, row.text);
      } else {
        // An unaligned region: every genome's text alone, aligned to nothing.
        writeRow(g, row, withoutGaps(row.text));
        out << "=\n";
      }
    }
    if (block.aligned) out << "=\n";
  }
  out.close();
}

}  // namespace vorlyn
