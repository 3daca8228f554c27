// The SNPs of the core alignment against the reference, VCF 4.2: one line per column where
// every genome has a base (A, C, G or T) and some query differs from the reference. CHROM is
// the reference record, POS the 1-based position within it as the file reads it (on a
// reversed reference the alleles are complemented to that strand). One haploid genotype
// column per query, named by its label. Names VCF does not allow are written as sampleNames and
// vcfContigNames make them, the original kept in the header line of the contig or sample. Columns with a gap in any genome are left out, and so
// are regions the aligner left unaligned and the blocks of some genomes only.
#include <algorithm>
#include <tuple>

#include "base/genome_labels.h"
#include "base/output_file.h"
#include "export/format_names.h"
#include "export/formats.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

struct SnpLine {
  std::size_t record = 0;    // file order of the reference record
  std::int64_t position = 0; // 1-based
  std::string alleles;       // per genome, reference first, on the record's forward strand
};

// A header value in double quotes, its quotes and backslashes escaped.
std::string quoted(const std::string& text) {
  std::string value = "\"";
  for (char character : text) {
    if (character == '"' || character == '\\') value += '\\';
    value += character;
  }
  return value + '"';
}

bool isBase(char column) {
  return column == 'A' || column == 'C' || column == 'G' || column == 'T';
}

}  // namespace

void writeSnpVcf(const Framework& framework, const Alignment& alignment,
                 const std::string& path) {
  const std::vector<std::string> labels = genomeLabels(framework);
  const std::vector<std::string> samples = sampleNames(labels);
  const std::size_t genomes = framework.genomeCount;

  // The reference's records in file order, with their names and lengths.
  std::vector<SequenceRecord> referenceRecords;
  if (!framework.records.empty() && !framework.records.at(0).empty()) {
    referenceRecords = framework.records.at(0);
  } else {
    referenceRecords.push_back({labels.at(0), 0, framework.genomeLength(0), false});
  }
  const bool referenceReversed = referenceRecords.front().reversed;
  const auto fileOrder = [&](std::size_t record) {
    return referenceReversed ? referenceRecords.size() - 1 - record : record;
  };
  std::vector<std::string> recordNames;  // in file order
  for (std::size_t k = 0; k < referenceRecords.size(); ++k) {
    recordNames.push_back(referenceRecords[fileOrder(k)].name);
  }
  const std::vector<std::string> contigs = vcfContigNames(recordNames);

  std::vector<SnpLine> lines;
  std::string alleles(genomes, 'N');
  for (const AlignmentBlock& block : alignment.blocks) {
    const BlockRow& reference = block.rows.at(0);
    if (!reference.present || !block.inCore()) continue;
    std::int64_t referenceBases = 0;  // reference bases before the column
    for (std::size_t column = 0; column < block.width(); ++column) {
      const char referenceBase = reference.text[column];
      if (referenceBase == '-') continue;
      const std::int64_t offset = referenceBases++;
      bool allBases = true;
      bool differs = false;
      for (std::size_t g = 0; g < genomes; ++g) {
        const char base = block.rows[g].text[column];
        allBases = allBases && isBase(base);
        differs = differs || base != referenceBase;
        alleles[g] = reference.forward ? base : complementBase(base);
      }
      if (!allBases || !differs) continue;
      const std::int64_t position =
          reference.forward ? reference.start + offset + 1 : reference.end - offset;
      lines.push_back({fileOrder(reference.record), position, alleles});
    }
  }
  std::stable_sort(lines.begin(), lines.end(), [](const SnpLine& left, const SnpLine& right) {
    return std::tie(left.record, left.position) < std::tie(right.record, right.position);
  });

  OutputFile out(path);
  out << "##fileformat=VCFv4.2\n";
  out << "##source=vorlyn core-genome alignment\n";
  out << "##reference=" << framework.paths.at(0) << '\n';
  for (std::size_t k = 0; k < referenceRecords.size(); ++k) {
    const SequenceRecord& record = referenceRecords[fileOrder(k)];
    out << "##contig=<ID=" << contigs[k] << ",length=" << record.fileLength();
    if (contigs[k] != record.name) out << ",original=" << quoted(record.name);
    out << ">\n";
  }
  out << "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n";
  for (std::size_t g = 1; g < genomes; ++g) {
    if (samples[g] != labels[g]) {
      out << "##SAMPLE=<ID=" << samples[g] << ",original=" << quoted(labels[g]) << ">\n";
    }
  }
  out << "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
  for (std::size_t g = 1; g < genomes; ++g) out << '\t' << samples.at(g);
  out << '\n';

  const SnpLine* previous = nullptr;
  for (const SnpLine& line : lines) {
    // Clusters that overlap on the reference would give a position twice; the first stands.
    if (previous != nullptr && previous->record == line.record &&
        previous->position == line.position) {
      continue;
    }
    previous = &line;
    const char referenceBase = line.alleles[0];
    std::string alternates;  // in the order the queries show them
    for (std::size_t g = 1; g < genomes; ++g) {
      const char base = line.alleles[g];
      if (base != referenceBase && alternates.find(base) == std::string::npos) alternates += base;
    }
    out << contigs[line.record] << '\t' << line.position << "\t.\t"
        << referenceBase << '\t';
    for (std::size_t k = 0; k < alternates.size(); ++k) {
      if (k > 0) out << ',';
      out << alternates[k];
    }
    out << "\t.\t.\t.\tGT";
    for (std::size_t g = 1; g < genomes; ++g) {
      const char base = line.alleles[g];
      const std::size_t allele = base == referenceBase ? 0 : alternates.find(base) + 1;
      out << '\t' << allele;
    }
    out << '\n';
  }
  out.close();
}

}  // namespace vorlyn
