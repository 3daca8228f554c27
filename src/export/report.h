// The report page of a run, vorlyn.html: one page a person opens in a browser to see the whole
// run at once. It stands on its own: its style and its one small script are inline, its pictures
// are inline SVG, and it loads nothing from anywhere (the other files of the run are links by
// relative name, beside it in the output folder). It holds
//   the summary table (export/summary.h's rows, every field as vorlyn.summary.tsv writes it),
//     sorted by a click on a column's header (numbers as numbers; "#sort=bases" or
//     "#sort=-bases" at the end of the page's address opens it so sorted), and the run's record;
//   the tree of vorlyn.tree.nwk drawn as a phylogram (leaves in Newick order, branch lengths to
//     scale), drawn here so that the page needs no script to show it;
//   the picture of the clusters, vorlyn.svg's (clusterPicture, export/picture.h);
//   the core's SNP columns counted per window along the reference;
// and says in a sentence what each part means, or why it is empty. Every text of the run
// (labels, paths, the command line) is escaped, and every value stands on one line of the file.
// The bytes depend on the framework, the alignment and the settings alone, but for three lines
// of the run's record that say how it was started (its command line, threads and date), each a
// line of its own that begins <tr id="run-command">, <tr id="run-threads"> or <tr id="run-date">.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "align/alignment.h"
#include "base/framework.h"
#include "export/core_columns.h"
#include "export/export.h"
#include "export/tree.h"

namespace vorlyn {

// What the exports made before the page, handed to it.
struct ReportInputs {
  const Alignment* alignment = nullptr;             // null when the run aligned nothing (doalign 0)
  const CoreColumns* core = nullptr;                // the core's columns, with the alignment
  const std::vector<ColumnBases>* bases = nullptr;  // columnBases(*core)
  TreeOutcome tree;                                 // vorlyn.tree.nwk's text, or why there is none
  std::string noCore;  // why the core holds no column, when it holds none
};

// Writes the page to path; the files it links are those of path's folder, as they stand then.
void writeReport(const Framework& framework, const ExportSettings& settings,
                 const ReportInputs& inputs, const std::string& path);

// The phylogram of a Newick text, as an <svg> element for the page: a leaf per row in Newick
// order, each branch as long as its length, a scale bar under them. Empty when the text is not
// one tree.
std::string treeDrawing(std::string_view newick);

// The core's columns counted per window of the reference.
struct SnpWindows {
  std::int64_t referenceLength = 0;
  std::int64_t window = 1;          // bases of the reference per window (the last holds the rest)
  std::vector<std::uint32_t> snps;  // SNP columns (snpColumn) per window
  std::vector<std::uint32_t> columns;  // core columns per window

  // Counts one core column, what it holds (columnBases) at its place on the reference
  // (CoreColumns::forEachReferencePosition).
  void add(std::int64_t position, ColumnBases column);
};

// At most maxWindows windows of equal length over the reference's referenceLength bases, none
// counted yet.
SnpWindows snpWindows(std::int64_t referenceLength, std::size_t maxWindows);

// The histogram of the windows, as an <svg> element for the page: a bar per window with a SNP
// column (data-from, its first base, 0-based; data-snps, its count), and under the axis a strip
// as dark as the core covers each window.
std::string snpDensityDrawing(const SnpWindows& windows);

}  // namespace vorlyn
