// MAF: one "a" paragraph per block of the alignment, the reference's "s" line first, then every other
// genome with bases in the block. The source of a line is "<genome>.<record>" (the genome's
// label as mafLabels makes it, the original named in a comment line of the header); start is
// 0-based within the record and counted on the strand the line reads (on "-" from the record's
// far end), as MAF has it; the size is the record's. A region the aligner left unaligned gives
// one paragraph per genome.
#include "align/gapped_rows.h"
#include "base/genome_labels.h"
#include "base/output_file.h"
#include "export/format_names.h"
#include "export/formats.h"

namespace vorlyn {

void writeMaf(const Framework& framework, const Alignment& alignment,
              const std::string& path) {
  const std::vector<std::string> original = genomeLabels(framework);
  const std::vector<std::string> labels = mafLabels(original);
  OutputFile out(path);
  out << "##maf version=1 scoring=none\n";
  out << "# vorlyn aligned clusters, reference " << labels.at(0) << "\n";
  for (std::size_t g = 0; g < labels.size(); ++g) {
    if (labels[g] != original[g]) {
      out << "# label " << labels[g] << " stands for " << original[g] << "\n";
    }
  }
  out << "\n";
  for (const AlignmentBlock& block : alignment.blocks) {
    if (block.aligned) out << "a\n";
    for (std::size_t g = 0; g < block.rows.size(); ++g) {
      const BlockRow& row = block.rows[g];
      if (!row.present) continue;
      // An unaligned region: every genome's text in a paragraph of its own, aligned to nothing.
      if (!block.aligned) out << "a\n";
      const std::string text = block.aligned ? row.text : withoutGaps(row.text);
      std::string name = labels.at(g);
      std::int64_t recordLength = framework.genomeLength(g);
      if (!framework.records.empty() && !framework.records.at(g).empty()) {
        const SequenceRecord& record = framework.records.at(g).at(row.record);
        name += "." + record.name;
        recordLength = record.fileLength();
      }
      const std::int64_t start = row.forward ? row.start : recordLength - row.end;
      out << "s " << name << ' ' << start << ' ' << row.end - row.start << ' '
          << (row.forward ? '+' : '-') << ' ' << recordLength << ' ' << text << '\n';
      if (!block.aligned) out << '\n';
    }
    if (block.aligned) out << '\n';
  }
  out.close();
}

}  // namespace vorlyn
