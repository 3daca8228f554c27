// The core-genome alignment: every column of the alignment in which every genome has a base,
// from the aligned blocks of every genome (the whole blocks and the subset blocks that hold
// every genome) in reference order, the reference on its forward strand; one FASTA record per
// genome named by the genome's label (as the VCF names its samples), all of one length (when no
// column holds every genome, each record is its name line alone). Regions the aligner left
// unaligned, text aligned to nothing and every column with a gap stay out. Which columns those
// are is CoreColumns' (export/core_columns.h), shared with the files made of them.
#include "base/output_file.h"
#include "export/formats.h"

namespace vorlyn {

void writeCoreAlignment(const CoreColumns& core, const std::string& path) {
  OutputFile out(path);
  // Every genome's row is made and written on its own, so that one row at a time is held.
  for (std::size_t g = 0; g < core.rowCount(); ++g) {
    writeFastaRow(out, core.names().at(g), core.row(g));
  }
  out.close();
}

void writeFastaRow(OutputFile& out, const std::string& name, const std::string& row) {
  // Without a column every genome keeps its record, of no bases: no empty line under it.
  out << '>' << name << '\n';
  if (!row.empty()) writeTextBlock(out, row);
}

}  // namespace vorlyn
