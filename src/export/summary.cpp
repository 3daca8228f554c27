/*
 * Gathers one row of facts per genome and writes the same rows twice, as a tab-separated table and
 * as JSON. writeSummary builds the rows once with summaryRows and hands them to writeTable and
 * writeJson, so both files show the same values. The alignment's counts come from one pass of
 * countAligned, in lists indexed by genome number as the framework's are. A number without a value
 * travels as an empty optional or a negative distance, turns into empty text in countText or
 * distanceField, and becomes null in jsonNumber.
 */
#include "export/summary.h"

#include <cctype>
#include <cstdio>
#include <optional>
#include <vector>

#include "base/genome_labels.h"
#include "base/output_file.h"
#include "base/unique_names.h"

namespace vorlyn {
namespace {

// What the alignment gives each genome of the framework.
struct AlignedCounts {
  // Entry 0 counts a reference column once however many genomes pair with it, so it is not the sum
  // of the other entries.
  std::vector<std::int64_t> withReference;
  // Entry 0 stays 0, since the counting starts at genome 1.
  std::vector<std::int64_t> snps;
  std::int64_t coreColumns = 0;
};

// The cast matters because toupper is undefined for a negative char. N and the gap are no bases
// here.
bool isBase(char letter) {
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  return upper == 'A' || upper == 'C' || upper == 'G' || upper == 'T';
}

bool sameBase(char left, char right) {
  return std::toupper(static_cast<unsigned char>(left)) ==
         std::toupper(static_cast<unsigned char>(right));
}

// With the reference ACG-T and a query A-GTT in one open block, columns 0, 2 and 4 pair, so both
// entries get 3. A second query -C--- gets 1 and raises the reference's entry to 4, as column 1 is
// now paired too.
AlignedCounts countAligned(const Alignment& alignment, std::size_t genomes) {
  AlignedCounts counts;
  counts.withReference.assign(genomes, 0);
  counts.snps.assign(genomes, 0);
  counts.coreColumns = static_cast<std::int64_t>(alignment.coreColumns());
  for (const AlignmentBlock& block : alignment.blocks) {
    // The size test keeps rows[g] in range for the loops below. Without the reference's row there
    // is nothing to compare with.
    if (!block.aligned || block.rows.size() != genomes || !block.rows.front().present) continue;
    const std::size_t width = block.width();
    // Columns of text aligned to nothing pair no base with another.
    std::vector<bool> open(width, true);
    // The ranges are half-open, and one that runs past the block is clipped at its width.
    for (const auto& [first, second] : block.solitary) {
      for (std::size_t column = first; column < second && column < width; ++column) {
        open[column] = false;
      }
    }
    const std::string& reference = block.rows.front().text;
    std::vector<bool> paired(width, false);  // the reference and another genome have a base
    for (std::size_t g = 1; g < genomes; ++g) {
      const BlockRow& row = block.rows[g];
      if (!row.present) continue;
      for (std::size_t column = 0; column < width; ++column) {
        // Only a gap rules a column out here, so an N counts as aligned, while the SNP count below
        // asks for A, C, G or T on both sides.
        if (!open[column] || row.text[column] == '-' || reference[column] == '-') continue;
        ++counts.withReference[g];
        paired[column] = true;
      }
    }
    // This waits until every genome has marked its columns; each marked one adds 1.
    for (std::size_t column = 0; column < width; ++column) counts.withReference[0] += paired[column];
    // The counts above take in blocks outside the core as well; SNPs are counted in core blocks
    // alone.
    if (!block.inCore()) continue;
    const std::vector<bool> core = block.everyGenomeMask();
    for (std::size_t g = 1; g < genomes; ++g) {
      const std::string& text = block.rows[g].text;
      for (std::size_t column = 0; column < width; ++column) {
        if (core[column] && isBase(text[column]) && isBase(reference[column]) &&
            !sameBase(text[column], reference[column])) {
          ++counts.snps[g];
        }
      }
    }
  }
  return counts;
}

}  // namespace

std::vector<SummaryRow> summaryRows(const Framework& framework, const Alignment* alignment) {
  const std::size_t genomes = framework.genomeCount;
  std::vector<NameWish> wishes;
  for (const std::string& label : genomeLabels(framework)) wishes.push_back({label, true, ""});
  for (std::size_t k = 0; k < framework.run.leftOut.size(); ++k) {
    // genomeLabel reads a path out of a framework, so the left-out genome is wrapped as genome 0
    // of a temporary one.
    Framework named;
    named.paths = {framework.run.leftOut[k].genome.path};
    wishes.push_back({genomeLabel(named, 0), true, std::to_string(genomes + k)});
  }
  // Both groups are named in one call, so a left-out genome cannot share a label with a compared
  // one. The order of the wishes is the index used below: with 3 genomes, left-out genome k has
  // labels[3 + k].
  const std::vector<std::string> labels = uniqueNames(wishes);
  std::optional<AlignedCounts> counts;
  if (alignment != nullptr) counts = countAligned(*alignment, genomes);

  std::vector<SummaryRow> rows;
  for (std::size_t g = 0; g < genomes; ++g) {
    SummaryRow row;
    row.genome = labels[g];
    if (g < framework.records.size() && !framework.records[g].empty()) {
      row.facts = genomeFacts(framework.paths.at(g), framework.records[g]);
    } else {
      // Without records the genome stands as a single record of its whole length, so its n50
      // equals its bases.
      row.facts = {framework.paths.at(g), 1, framework.genomeLength(g), framework.genomeLength(g)};
    }
    // A genome beyond the end of the list keeps the row's default, kNotEstimated.
    if (g < framework.run.distances.size()) row.distance = framework.run.distances[g];
    if (counts) {
      row.aligned = counts->withReference[g];
      row.core = counts->coreColumns;
      row.snps = counts->snps[g];
    }
    row.status = g == 0 ? "reference" : "compared";
    rows.push_back(std::move(row));
  }
  for (std::size_t k = 0; k < framework.run.leftOut.size(); ++k) {
    const LeftOutFacts& out = framework.run.leftOut[k];
    // The values go by position in SummaryRow, the three empty braces being aligned, core and
    // snps; a field added or moved there must be matched here.
    rows.push_back({labels[genomes + k], out.genome, out.distance, {}, {}, {}, "left out",
                    out.reason});
  }
  return rows;
}

namespace {

std::string distanceField(double distance) {
  if (distance < 0) return "";
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", distance);
  return text;
}

std::string countText(const std::optional<std::int64_t>& count) {
  return count ? std::to_string(*count) : "";
}

// A TSV field keeps to one line and one column: tabs and line breaks become blanks.
std::string field(std::string text) {
  for (char& letter : text) {
    if (letter == '\t' || letter == '\n' || letter == '\r') letter = ' ';
  }
  return text;
}

std::string jsonString(const std::string& text) {
  std::string quoted = "\"";
  for (const char letter : text) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass for a control
    // character. As unsigned it is copied unchanged, which keeps UTF-8 text whole.
    const auto byte = static_cast<unsigned char>(letter);
    if (letter == '"' || letter == '\\') {
      quoted += '\\';
      quoted += letter;
    } else if (byte < 0x20) {
      // The escape takes six characters and the closing null, so 8 bytes are enough.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      quoted += escaped;
    } else {
      quoted += letter;
    }
  }
  return quoted + '"';
}

// Takes a number already formatted and leaves it unquoted.
std::string jsonNumber(const std::string& text) { return text.empty() ? "null" : text; }

void writeTable(const std::vector<SummaryRow>& rows, const std::string& path) {
  OutputFile out(path);
  for (std::size_t k = 0; k < kSummaryColumnCount; ++k) {
    out << (k == 0 ? "" : "\t") << kSummaryColumns[k];
  }
  out << '\n';
  for (const SummaryRow& row : rows) {
    const auto fields = summaryFields(row);
    for (std::size_t k = 0; k < kSummaryColumnCount; ++k) out << (k == 0 ? "" : "\t") << fields[k];
    out << '\n';
  }
  out.close();
}

// Ends with a comma after the run object, so the caller must write another member next, as
// writeJson does with the genomes.
void writeRunRecord(OutputFile& out, const RunRecord& run) {
  out << "  \"run\": {\n    \"program\": \"vorlyn\",\n    \"version\": "
      << jsonString(VORLYN_VERSION) << ",\n    \"command\": [";
  for (std::size_t k = 0; k < run.command.size(); ++k) {
    out << (k == 0 ? "" : ", ") << jsonString(run.command[k]);
  }
  out << "],\n    \"threads\": " << run.threads << ",\n    \"date\": " << jsonString(run.date)
      << ",\n    \"settings\": {";
  // Entries of one section stand together, in the settings' order.
  std::string section;
  bool first = true;
  for (const SettingEntry& entry : run.settings) {
    // A change of section closes the object before it and opens the next; a section that came back
    // later would appear as a second key of the same name. The test of first is needed because
    // section starts empty and could equal the first entry's.
    if (first || entry.section != section) {
      out << (first ? "\n" : "\n      },\n") << "      " << jsonString(entry.section) << ": {\n";
      section = entry.section;
    } else {
      out << ",\n";
    }
    out << "        " << jsonString(entry.key) << ": " << jsonString(entry.value);
    first = false;
  }
  // Without settings only the settings object is open, giving {}; otherwise the last section has
  // to be closed before it.
  out << (first ? "}\n  },\n" : "\n      }\n    }\n  },\n");
}

void writeJson(const std::vector<SummaryRow>& rows, const RunRecord& run,
               const std::string& path) {
  OutputFile out(path);
  out << "{\n";
  writeRunRecord(out, run);
  out << "  \"genomes\": [";
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const SummaryRow& row = rows[r];
    out << (r == 0 ? "\n" : ",\n") << "    {\"genome\": " << jsonString(row.genome)
        << ", \"file\": " << jsonString(row.facts.path) << ", \"records\": " << row.facts.records
        << ", \"bases\": " << row.facts.bases << ", \"n50\": " << row.facts.n50
        << ", \"distance\": " << jsonNumber(distanceField(row.distance))
        << ", \"aligned_with_reference\": " << jsonNumber(countText(row.aligned))
        << ", \"core_columns\": " << jsonNumber(countText(row.core))
        << ", \"snps_to_reference\": " << jsonNumber(countText(row.snps))
        << ", \"status\": " << jsonString(row.status)
        << ", \"reason\": " << (row.reason.empty() ? "null" : jsonString(row.reason)) << "}";
  }
  // With no rows the bracket closes on its own line, as an empty array.
  out << (rows.empty() ? "]\n}\n" : "\n  ]\n}\n");
  out.close();
}

}  // namespace

// Entry k names field k of summaryFields. The compiler refuses too many names but not a wrong
// order, and a missing one would be a null pointer.
const std::array<const char*, kSummaryColumnCount> kSummaryColumns = {"genome",
                                                                     "file",
                                                                     "records",
                                                                     "bases",
                                                                     "n50",
                                                                     "distance",
                                                                     "aligned_with_reference",
                                                                     "core_columns",
                                                                     "snps_to_reference",
                                                                     "status",
                                                                     "reason"};

// The status skips field because summaryRows sets it to fixed words without tabs or line breaks.
std::array<std::string, kSummaryColumnCount> summaryFields(const SummaryRow& row) {
  return {field(row.genome),
          field(row.facts.path),
          std::to_string(row.facts.records),
          std::to_string(row.facts.bases),
          std::to_string(row.facts.n50),
          distanceField(row.distance),
          countText(row.aligned),
          countText(row.core),
          countText(row.snps),
          row.status,
          field(row.reason)};
}

void writeSummary(const Framework& framework, const Alignment* alignment,
                  const std::string& tsvPath, const std::string& jsonPath) {
  const std::vector<SummaryRow> rows = summaryRows(framework, alignment);
  writeTable(rows, tsvPath);
  writeJson(rows, framework.run, jsonPath);
}

}  // namespace vorlyn
