// The recombination alignment: the whole-genome alignment in the reference's coordinates, as
// Gubbins and ClonalFrameML read it. One FASTA record per genome, named and ordered as in
// vorlyn.core.fa, each exactly as long as the reference: the reference's own row is its
// sequence (every record's kept bases, on the strand the run reads it, as the core alignment
// has it), and another genome's row holds, at each reference base, its base aligned to that one
// in a block that holds both (complemented where the block's reference row reads the other
// strand), else "-". Every aligned block gives its columns, a block of some genomes only
// included; columns where the reference has a gap (another genome's insertion) are left out, and
// text aligned to nothing (the solitary ranges) and the regions the aligner left unaligned give
// "-". No base is in two blocks, so each reference base is given by one block at most.
#include <cstdint>

#include "align/block_rows.h"
#include "align/gapped_rows.h"
#include "base/genome_labels.h"
#include "base/output_file.h"
#include "export/format_names.h"
#include "export/formats.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

// A block's place on the reference: where its reference row lies in the stored bases, and which
// of its columns hold text aligned to nothing.
struct ReferencePlace {
  const AlignmentBlock* block = nullptr;
  std::int64_t storedStart = 0;  // the stored position of the row's lowest base
  std::int64_t bases = 0;        // the reference bases of the row
  bool turn = false;             // the reference row reads the stored reverse strand
  std::vector<bool> solitary;    // per column
};

std::vector<ReferencePlace> referencePlaces(const Framework& framework,
                                            const Alignment& alignment) {
  const std::vector<SequenceRecord> records = recordsOf(framework, 0);
  std::vector<ReferencePlace> places;
  for (const AlignmentBlock& block : alignment.blocks) {
    const BlockRow& reference = block.rows.front();
    if (!block.aligned || !reference.present) continue;
    const SequenceRecord& record = records.at(reference.record);
    // Kept-base offsets of the row's first and last base, in file order; stored offset i of a
    // reversed genome's record is file offset length - 1 - i.
    const std::int64_t first = record.keptOffset(reference.start);
    const std::int64_t last = record.keptOffset(reference.end - 1);
    const std::int64_t lowest = record.reversed ? record.length - 1 - last : first;
    ReferencePlace place{&block, record.start + lowest, last - first + 1,
                         reference.forward == record.reversed,
                         std::vector<bool>(block.width(), false)};
    for (const auto& [from, to] : block.solitary) {
      for (std::size_t column = from; column < to && column < place.solitary.size(); ++column) {
        place.solitary[column] = true;
      }
    }
    places.push_back(std::move(place));
  }
  return places;
}

// A genome's row over the reference, from every block that holds both.
std::string recombinationRow(const std::vector<ReferencePlace>& places, std::size_t genome,
                             std::int64_t referenceLength) {
  std::string row(static_cast<std::size_t>(referenceLength), kGap);
  for (const ReferencePlace& place : places) {
    const std::string& reference = place.block->rows.front().text;
    const BlockRow& own = place.block->rows.at(genome);
    if (!own.present) continue;
    std::int64_t offset = 0;  // reference bases before the column
    for (std::size_t column = 0; column < reference.size(); ++column) {
      if (reference[column] == kGap) continue;
      const std::int64_t at = offset++;
      const char base = own.text[column];
      if (base == kGap || place.solitary[column]) continue;
      const std::int64_t stored = place.storedStart + (place.turn ? place.bases - 1 - at : at);
      const char turned = place.turn ? complementBase(base) : base;
      // complementBase has no complement for a letter other than A, C, G, T: it stays. A row
      // that held more bases than its interval would be a fault of the alignment: at() says so.
      row.at(static_cast<std::size_t>(stored)) = turned != 0 ? turned : base;
    }
  }
  return row;
}

}  // namespace

void writeRecombinationAlignment(const Framework& framework, const Alignment& alignment,
                                 const std::string& path) {
  const std::vector<std::string> names = sampleNames(genomeLabels(framework));
  const std::vector<ReferencePlace> places = referencePlaces(framework, alignment);
  OutputFile out(path);
  // One genome's row at a time: the file never stands whole in memory.
  writeFastaRow(out, names.at(0), framework.sequences.at(0));
  for (std::size_t g = 1; g < framework.genomeCount; ++g) {
    writeFastaRow(out, names.at(g), recombinationRow(places, g, framework.genomeLength(0)));
  }
  out.close();
}

}  // namespace vorlyn
