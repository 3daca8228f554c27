// The run's summary: one row per genome (the reference first, then the queries, then the
// genomes left out before the search), for a table reader and for a program:
//   vorlyn.summary.tsv   tab-separated, a line of column names, then one line per genome
//   vorlyn.summary.json  the same rows, and the run's record (program, version, command line,
//                        settings, threads, date)
// Columns: genome (its label, as core.fa and the VCF name it), file (the path as given),
// records, bases (kept A/C/G/T), n50 (of the records' lengths in the file), distance (the
// k-mer estimate of substitutions per base against the reference; empty where none),
// aligned_with_reference (the genome's bases in aligned columns where the reference has a base
// too; for the reference, its bases in aligned columns where another genome has one),
// core_columns (the core alignment's columns), snps_to_reference (core columns where the
// genome's base differs from the reference's), status (reference, compared or left out) and
// reason (why a genome was left out). The three alignment columns are empty without an
// alignment (doalign 0) and for a genome left out.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "align/alignment.h"
#include "base/framework.h"

namespace vorlyn {

// One row of the summary; a number without a value is empty (TSV) or null (JSON).
struct SummaryRow {
  std::string genome;
  GenomeFacts facts;
  double distance = kNotEstimated;
  std::optional<std::int64_t> aligned;
  std::optional<std::int64_t> core;
  std::optional<std::int64_t> snps;
  std::string status;
  std::string reason;
};

// The summary's columns, in order, as its first line names them.
inline constexpr std::size_t kSummaryColumnCount = 11;
extern const std::array<const char*, kSummaryColumnCount> kSummaryColumns;

// alignment: the run's alignment, or null when the run made none.
std::vector<SummaryRow> summaryRows(const Framework& framework, const Alignment* alignment);

// A row's fields as the TSV writes them (and the report page shows them): each on one line, a
// tab or line break in a text turned into a blank, an empty field where there is no value.
std::array<std::string, kSummaryColumnCount> summaryFields(const SummaryRow& row);

// alignment: the run's alignment, or null when the run made none.
void writeSummary(const Framework& framework, const Alignment* alignment,
                  const std::string& tsvPath, const std::string& jsonPath);

}  // namespace vorlyn
