/*
 * Builds the run's HTML report as one growing string and writes it out in a single step at the
 * end. writeReport lays down the head and the lead sentence, then hands the same string from one
 * append function to the next, and each of these opens and closes its own section. A section whose
 * inputs are absent still appears, with a sentence saying why it is empty. The SNP windows have to
 * be made by snpWindows and filled through add before snpDensityDrawing can draw them. The list of
 * files comes from reading the output folder, so whatever it should link to must already be
 * written by then.
 */
#include "export/report.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/output_file.h"
#include "base/setting_names.h"
#include "export/newick.h"
#include "export/picture.h"
#include "export/svg_text.h"
#include "export/summary.h"

namespace vorlyn {
namespace {

namespace fs = std::filesystem;

constexpr double kDrawingWidth = 1200;  // as wide as vorlyn.svg, so the pictures line up
// A whole attribute, not just its value: svgOpen pastes it between the others of the <svg> tag.
constexpr const char* kFont = "font-family=\"DejaVu Sans,Helvetica,Arial,sans-serif\"";
// In characters. treeDrawing cuts names to this both when it measures the widest label and when it
// prints the labels, so the room kept at the right fits what is written there.
constexpr std::size_t kLongestLeafName = 48;
// More settings than this in a section (the queries of a collection) are folded away.
constexpr std::size_t kOpenSettings = 12;
// The SNP density's windows over the reference: bars a few pixels wide across the drawing.
constexpr std::size_t kSnpWindows = 200;

// A text of the run on the page: escaped, and on one line (a tab or line break becomes a blank),
// so that every value stands on the line of the file that holds its markup.
std::string html(std::string_view text) {
  std::string escaped = escapeXml(text);
  for (char& letter : escaped) {
    if (letter == '\t' || letter == '\n' || letter == '\r') letter = ' ';
  }
  return escaped;
}

std::string coordinate(double value) { return formatCoordinate(value); }

// Fixed-point text, rounded by snprintf. The buffer holds 47 characters and a longer text would be
// cut, which is far more than the percentages, opacities and scaled lengths passed here need.
std::string decimal(double value, int decimals) {
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

// The number of characters of a UTF-8 text (a byte that continues a character counts none).
std::size_t characterCount(std::string_view text) {
  // In UTF-8 a continuing byte has the bits 10xxxxxx, so masking with 0xC0 leaves 0x80 and it is
  // not counted. A letter stored as the two bytes C3 A9 counts once, by its first byte.
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char letter) {
    return (static_cast<unsigned char>(letter) & 0xC0) != 0x80;
  }));
}

// The smallest of 1, 2 and 5 times a power of ten that is at least value (value > 0).
double roundStepAbove(double value) {
  // The power of ten at or below value, so the factors 1 to 10 span its whole decade. For 30000 it
  // is 10000: 10000 and 20000 are too small and 50000 is returned; for 70000 the factor 10 gives
  // 100000.
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    // The small tolerance keeps a value that rounding error left a hair above a round step on that
    // step, instead of sending it to the next one.
    if (factor * power >= value * (1 - 1e-9)) return factor * power;
  }
  // Reached when rounding in the logarithm made power a decade too small, so that no factor was
  // enough.
  return 10 * power;
}

// The largest of 1, 2 and 5 times a power of ten that is at most value (value > 0).
double roundStepBelow(double value) {
  // The factors are tried from the largest down, so the first that fits is the answer. For 0.03
  // the power is 0.01: 0.05 is too long, 0.02 fits.
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double factor : {5.0, 2.0, 1.0}) {
    if (factor * power <= value * (1 + 1e-9)) return factor * power;
  }
  // The logarithm may round up across a power of ten and leave even factor 1 above value; that
  // power is then close enough to serve.
  return power;
}

// A place on the reference as an axis says it: "0", "800 bp", "25 kb", "1.5 Mb".
std::string lengthLabel(std::int64_t bases) {
  if (bases == 0) return "0";
  const auto scaled = [](std::int64_t value, std::int64_t unit, const char* name) {
    // Two decimals guarantee a point in the text, and the stripping of zeros stops there at the
    // latest: 25000 bases give "25.00", then "25.", then "25", while 10000 keeps the zero of "10".
    std::string text = decimal(static_cast<double>(value) / static_cast<double>(unit), 2);
    while (text.back() == '0') text.pop_back();
    // A point left bare by the stripping goes too; 1500000 bases end on a digit, as "1.5", and
    // lose nothing here.
    if (text.back() == '.') text.pop_back();
    return text + " " + name;
  };
  if (bases >= 1000000) return scaled(bases, 1000000, "Mb");
  if (bases >= 1000) return scaled(bases, 1000, "kb");
  return std::to_string(bases) + " bp";
}

// Leaves the <svg> element open; the caller adds the content and the closing tag. The viewBox has
// the same size as width and height, so one unit is one pixel until the page's style shrinks a
// drawing wider than its section. The label is escaped here, but kind goes in as it stands and
// must be a plain class name.
std::string svgOpen(double width, double height, std::string_view label, std::string_view kind) {
  return "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"" + std::string(kind) + "\" width=\"" +
         coordinate(width) + "\" height=\"" + coordinate(height) + "\" viewBox=\"0 0 " +
         coordinate(width) + " " + coordinate(height) + "\" " + kFont +
         " font-size=\"12\" role=\"img\" aria-label=\"" + html(label) + "\">\n";
}

// The run's words as one line a shell would take back: a word of other characters than these is
// put in single quotes.
std::string commandLine(const std::vector<std::string>& words) {
  std::string line;
  for (const std::string& word : words) {
    if (!line.empty()) line += ' ';
    // An empty word is not plain: written bare it would vanish from the line, so it comes out as a
    // pair of quotes.
    const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char letter) {
      return std::isalnum(static_cast<unsigned char>(letter)) ||
             std::string_view("_-./=:,+@%").find(letter) != std::string_view::npos;
    });
    if (plain) {
      line += word;
      continue;
    }
    line += '\'';
    for (const char letter : word) {
      // Nothing can be escaped inside single quotes, so a quote in the word closes the quoting,
      // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
      line += letter == '\'' ? std::string("'\\''") : std::string(1, letter);
    }
    line += '\'';
  }
  return line;
}

// How the run names the aligning, for a section that is empty without it.
std::string noAlignmentText() {
  // Names the setting in the form this run uses, an option or an entry of the settings file. The
  // text is a clause without capital or full stop, because callers put words before and after it;
  // writeReport raises its first letter where it opens a sentence.
  return settingsNamedByOption() ? "the run aligned no clusters (--align none)"
                                 : "the run aligned no clusters (doalign=0 in section "
                                   "[ClusterParams])";
}

// Every column but these four counts as a number. A new text column must be named here too, or the
// page's script would parse its fields as numbers and sort the unreadable ones last as if they
// were empty.
bool numericColumn(std::size_t column) {
  const std::string_view name = kSummaryColumns[column];
  return name != "genome" && name != "file" && name != "status" && name != "reason";
}

// The page's style: one sheet for every part, inline.
constexpr const char* kStyle = R"(<style>
body{margin:0;font:14px/1.45 "DejaVu Sans",Helvetica,Arial,sans-serif;color:#222;background:#f3f4f6}
main{max-width:1260px;margin:0 auto;padding:18px 24px 40px}
h1{font-size:24px;margin:6px 0 4px}
h2{font-size:18px;margin:0 0 4px}
h3{font-size:14px;margin:8px 0 2px}
nav{margin:6px 0 4px}
nav a{margin-right:16px}
a{color:#1f5fbf}
section{background:#fff;border:1px solid #d9dde3;border-radius:6px;padding:14px 18px;margin:16px 0;overflow-x:auto}
@media print{div.table-box{max-height:none}}
p.about{margin:0 0 10px;color:#555}
p.empty{margin:6px 0;padding:8px 12px;background:#fff7e0;border-left:4px solid #e0a800;color:#5c4400}
table{border-collapse:collapse;font-size:13px}
#summary-table th,#summary-table td{padding:3px 8px;border-bottom:1px solid #e4e7eb;text-align:left;vertical-align:top}
div.table-box{max-height:640px;overflow:auto}
#summary-table thead th{background:#eef1f5;white-space:nowrap;position:sticky;top:0}
#summary-table .n{text-align:right;font-variant-numeric:tabular-nums}
#summary-table td.file{max-width:300px;overflow-wrap:break-word}
#summary-table td.reason{max-width:340px}
#summary-table tr.left-out td{background:#fbf1f0;color:#6d3b36}
th button{font:inherit;font-weight:bold;color:inherit;background:none;border:0;padding:0;cursor:pointer}
th[aria-sort=ascending] button::after{content:" \25B2"}
th[aria-sort=descending] button::after{content:" \25BC"}
table.facts th{text-align:left;padding:1px 12px 1px 0;font-weight:normal;color:#555;vertical-align:top}
table.facts td{padding:1px 0}
.settings{display:flex;flex-wrap:wrap;gap:4px 36px;align-items:flex-start}
summary{cursor:pointer;font-weight:bold;margin-top:8px}
code{font-size:12px;overflow-wrap:anywhere}
pre{white-space:pre-wrap;overflow-wrap:anywhere;font-size:12px}
svg{display:block;max-width:100%;height:auto}
ul.files{margin:0;padding-left:20px}
ul.files li{margin:2px 0}
span.numbers a{margin-right:2px}
</style>
)";

// Sorting the summary table: a click on a header sorts by that column, a second one the other
// way; numbers as numbers, empty fields last either way, rows of equal fields in the order of the
// file. The page's address then ends "#sort=<column>" ("#sort=-<column>" the other way), and a
// page opened at such an address sorts itself so, through the same click.
constexpr const char* kScript = R"(<script>
(function () {
  "use strict";
  var table = document.getElementById("summary-table");
  if (!table) return;
  var body = table.tBodies[0];
  var rows = Array.prototype.slice.call(body.rows);
  var headers = Array.prototype.slice.call(table.tHead.rows[0].cells);
  function sortBy(column, descending) {
    var numeric = headers[column].getAttribute("data-kind") === "number";
    var keyed = rows.map(function (row, index) {
      var text = row.cells[column].textContent;
      var value = numeric ? parseFloat(text) : text;
      return {row: row, index: index, value: value, empty: text === "" || (numeric && isNaN(value))};
    });
    keyed.sort(function (a, b) {
      if (a.empty !== b.empty) return a.empty ? 1 : -1;
      if (!a.empty && a.value !== b.value) return (a.value < b.value) !== descending ? -1 : 1;
      return a.index - b.index;
    });
    keyed.forEach(function (entry) { body.appendChild(entry.row); });
    headers.forEach(function (header) { header.removeAttribute("aria-sort"); });
    headers[column].setAttribute("aria-sort", descending ? "descending" : "ascending");
  }
  headers.forEach(function (header, column) {
    header.querySelector("button").addEventListener("click", function () {
      var descending = header.getAttribute("aria-sort") === "ascending";
      sortBy(column, descending);
      try {
        history.replaceState(null, "", "#sort=" + (descending ? "-" : "") + header.getAttribute("data-column"));
      } catch (error) {}
    });
  });
  var asked = /^#sort=(-?)([a-z_]+)$/.exec(location.hash);
  headers.forEach(function (header) {
    if (!asked || header.getAttribute("data-column") !== asked[2]) return;
    var button = header.querySelector("button");
    button.click();
    if (asked[1] === "-") button.click();
  });
})();
</script>
)";

// The table's id and the data-column and data-kind attributes are what kScript looks up to sort
// the rows, so a change of any of them here has to be made there as well.
void appendSummaryTable(std::string& page, const std::vector<SummaryRow>& rows) {
  page += "<div class=\"table-box\">\n<table id=\"summary-table\">\n<thead><tr>";
  for (std::size_t column = 0; column < kSummaryColumnCount; ++column) {
    // The quote opened before data-kind's value is closed inside the chosen piece, which for a
    // number also carries the class that aligns the header to the right like its cells.
    page += std::string("<th data-column=\"") + kSummaryColumns[column] + "\" data-kind=\"" +
            (numericColumn(column) ? "number\" class=\"n\"" : "text\"") +
            "><button type=\"button\">" + kSummaryColumns[column] + "</button></th>";
  }
  page += "</tr></thead>\n<tbody>\n";
  for (const SummaryRow& row : rows) {
    // One field per entry of kSummaryColumns and in the same order, so a single index serves the
    // name, the kind and the value.
    const auto fields = summaryFields(row);
    // Compared with the literal status text: if the summary words that status differently, the row
    // loses its shading and nothing else changes.
    page += row.status == "left out" ? "<tr class=\"left-out\">" : "<tr>";
    for (std::size_t column = 0; column < kSummaryColumnCount; ++column) {
      const std::string_view name = kSummaryColumns[column];
      page += numericColumn(column) ? "<td class=\"n\">"
              : name == "file"      ? "<td class=\"file\">"
              : name == "reason"    ? "<td class=\"reason\">"
                                    : "<td>";
      // Escaped before the break marks go in below; the other way round the marks themselves would
      // be escaped and show as text.
      std::string text = html(fields[column]);
      // A long path may break after a folder, and nowhere else.
      if (name == "file") {
        // Each slash gets <wbr> after it, and the search resumes 6 further on, past the slash and
        // the 5 characters of the mark: "a/b/c" becomes "a/<wbr>b/<wbr>c". The marks add no text,
        // so the script still sorts by the plain path.
        for (std::size_t at = text.find('/'); at != std::string::npos;
             at = text.find('/', at + 6)) {
          text.insert(at + 1, "<wbr>");
        }
      }
      page += text + "</td>";
    }
    page += "</tr>\n";
  }
  page += "</tbody>\n</table>\n</div>\n";
}

// Writes one table for each run of neighbouring entries that share a section. The entries are not
// sorted here, so a section whose entries stand apart in the settings would show up more than
// once.
void appendSettings(std::string& page, const RunRecord& run) {
  page += "<div class=\"settings\">\n";
  std::size_t at = 0;
  while (at < run.settings.size()) {
    // The inner loop first compares the entry with itself, so end moves at least one past at and
    // the outer loop is sure to finish.
    std::size_t end = at;
    while (end < run.settings.size() && run.settings[end].section == run.settings[at].section) {
      ++end;
    }
    const std::string section = html("[" + run.settings[at].section + "]");
    // Twelve entries still stand open, thirteen are folded. The closing tags after the table
    // depend on the same flag, since <details> and <div> must each be closed by their own kind.
    const bool folded = end - at > kOpenSettings;
    page += folded ? "<details><summary>" + section + ": " + std::to_string(end - at) +
                         " entries</summary>\n"
                   : "<div><h3>" + section + "</h3>\n";
    page += "<table class=\"facts\">\n";
    for (std::size_t k = at; k < end; ++k) {
      page += "<tr><th>" + html(run.settings[k].key) + "</th><td>" + html(run.settings[k].value) +
              "</td></tr>\n";
    }
    page += folded ? "</table></details>\n" : "</table></div>\n";
    at = end;
  }
  page += "</div>\n";
}

void appendRunRecord(std::string& page, const RunRecord& run) {
  // VORLYN_VERSION is joined to its neighbours as adjacent literals, so it has to be defined as a
  // string literal and not as a number or a variable.
  page +=
      "<section id=\"run\">\n<h2>Run</h2>\n<p class=\"about\">How this run was started and "
      "the settings it ran with (the run record of vorlyn.summary.json).</p>\n"
      "<table class=\"facts\">\n<tr><th>program</th><td>vorlyn " VORLYN_VERSION "</td></tr>\n";
  // These three lines are the run's own: two runs of the same genomes and settings differ in
  // them only.
  page += "<tr id=\"run-command\"><th>command</th><td><code>" + html(commandLine(run.command)) +
          "</code></td></tr>\n";
  page +=
      "<tr id=\"run-threads\"><th>threads</th><td>" + std::to_string(run.threads) + "</td></tr>\n";
  page += "<tr id=\"run-date\"><th>started</th><td>" + html(run.date) + "</td></tr>\n";
  page += "</table>\n";
  appendSettings(page, run);
  page += "</section>\n";
}

// Any program other than IQ-TREE gets the FastTree wording, so the caller must sort out
// TreeProgram::none first, as appendTree does.
std::string treeProgramTitle(TreeProgram program) {
  return program == TreeProgram::iqtree ? "IQ-TREE" : "FastTree, its branch lengths by IQ-TREE";
}

void appendTree(std::string& page, const ExportSettings& settings, const ReportInputs& inputs) {
  page +=
      "<section id=\"tree\">\n<h2>Tree</h2>\n<p class=\"about\">The tree of the core "
      "alignment (vorlyn.tree.nwk";
  if (settings.tree != TreeProgram::none) page += ", by " + treeProgramTitle(settings.tree);
  page +=
      "): genomes close together in it differ by few substitutions in the columns every "
      "genome shares; branch lengths, drawn to scale, are substitutions per core column.</p>\n";
  // The first reason that holds is the one given. A missing alignment comes before the choice of
  // program, because without a core alignment no program could have built a tree; the message
  // handed in with the inputs comes last.
  std::string missing;
  if (inputs.alignment == nullptr) {
    missing = noAlignmentText() + ", and the tree is built from the core alignment";
  } else if (settings.tree == TreeProgram::none) {
    missing = settingsNamedByOption()
                  ? "no tree program was asked for (--tree none, the default with --export or "
                    "where FastTree is not installed)"
                  : "no tree program was asked for (tree=none in section [Export])";
  } else if (!inputs.tree.missing.empty()) {
    missing = inputs.tree.missing;
  }
  // The reasons carry no full stop, as the paragraph adds its own. This way out closes the section
  // itself, like the one below it.
  if (!missing.empty()) {
    page += "<p class=\"empty\">No tree: " + html(missing) + ".</p>\n</section>\n";
    return;
  }
  // An empty drawing means that the text did not parse. The text is then shown as it is, escaped,
  // so the reader can see what the file holds.
  const std::string drawing = treeDrawing(inputs.tree.newick);
  if (drawing.empty()) {
    page += "<p class=\"empty\">No drawing: vorlyn.tree.nwk is not one Newick tree.</p>\n<pre>" +
            html(inputs.tree.newick) + "</pre>\n</section>\n";
    return;
  }
  page += drawing + "</section>\n";
}

// Takes the framework alone and not the report's inputs, so this section is drawn for a run
// without an alignment too.
void appendSynteny(std::string& page, const Framework& framework) {
  page +=
      "<section id=\"synteny\">\n<h2>Synteny</h2>\n<p class=\"about\">Every genome as a "
      "track on one scale, the reference on top: each coloured block is a run of clusters "
      "that follow one another in every genome, joined by a band to the same block in the "
      "next track; a hatched block reads the other strand (vorlyn.svg).</p>\n";
  // Comes as the text of a whole SVG file. Should its declaration have no line break after it,
  // find gives npos, npos + 1 wraps to 0 and nothing is erased.
  std::string picture = clusterPicture(framework);
  // The XML declaration belongs to the file alone; inside the page the <svg> element stands.
  if (picture.starts_with("<?xml")) picture.erase(0, picture.find('\n') + 1);
  page += picture + "</section>\n";
}

// Counts the SNP columns per window of the reference and draws them, or says why it cannot. The
// checks run from the pointers to the width to the length, so core is known to be there before its
// width is asked for.
void appendSnpDensity(std::string& page, const Framework& framework, const ReportInputs& inputs,
                      const std::string& referenceLabel) {
  const std::int64_t length = framework.genomeLength(0);
  page += "<section id=\"snp-density\">\n<h2>SNP density along the reference</h2>\n";
  std::string missing;
  if (inputs.alignment == nullptr || inputs.core == nullptr || inputs.bases == nullptr) {
    missing = noAlignmentText() + ", so there is no core alignment to count SNP columns in";
  } else if (inputs.core->width() == 0) {
    // The cause is added after a colon when the inputs hold one; otherwise the sentence ends at
    // the bare fact.
    missing = "the core alignment holds no column" +
              (inputs.noCore.empty() ? std::string() : ": " + inputs.noCore);
  } else if (length <= 0) {
    missing = "the reference holds no base";
  }
  if (!missing.empty()) {
    page +=
        "<p class=\"about\">Where along the reference the genomes differ, counted in the "
        "core alignment's SNP columns.</p>\n<p class=\"empty\">No SNP density: " +
        html(missing) + ".</p>\n</section>\n";
    return;
  }
  // At most kSnpWindows windows of equal size; on a short reference there may be fewer, down to
  // one base each.
  SnpWindows windows = snpWindows(length, kSnpWindows);
  std::size_t column = 0;
  // The positions carry no bases of their own: the running index pairs the k-th position with the
  // k-th entry of bases. Both must therefore describe the same columns in the same order, and
  // bases must hold an entry for every position visited.
  inputs.core->forEachReferencePosition(
      [&](std::int64_t position) { windows.add(position, (*inputs.bases)[column++]); });
  // The counts of the windows are 32 bits wide; their sum is kept in 64.
  std::uint64_t snps = 0;
  for (const std::uint32_t count : windows.snps) snps += count;
  page += "<p class=\"about\">Where along the reference " + html(referenceLabel) +
          " the genomes differ: each bar counts the core alignment's SNP columns in a window of " +
          std::to_string(windows.window) + " bases of the reference (" + std::to_string(length) +
          " bases, its records in file order); the strip under the axis is darker the more of "
          "the window the core holds.</p>\n";
  // The drawing still follows when there is no SNP, since its strip shows how much of the
  // reference the core holds.
  if (snps == 0) {
    page +=
        "<p class=\"empty\">The core alignment holds no SNP column: wherever every genome "
        "has a base, they all have the same one.</p>\n";
  }
  page += snpDensityDrawing(windows) + "</section>\n";
}

// The files of the run, as the page names them.
struct FileEntry {
  // Name and meaning are pasted into the page unescaped, so neither may hold a character that HTML
  // reads as markup.
  const char* name;
  const char* meaning;
};

// The order here is the order on the page. An entry whose file is not in the folder is passed
// over, so the table can name files that a given run did not write.
constexpr FileEntry kFiles[] = {
    {"vorlyn.summary.tsv", "the table of genomes above, tab-separated"},
    {"vorlyn.summary.json", "the same rows and the run record, as JSON"},
    {"vorlyn.tree.nwk", "the tree above, as Newick"},
    {"vorlyn.tree.log", "the messages of the tree program, which failed"},
    {"vorlyn.svg", "the synteny picture above"},
    {"vorlyn.core.fa",
     "the core-genome alignment: every column in which every genome has a base (FASTA)"},
    {"vorlyn.snps.fa", "the core alignment's SNP columns (FASTA)"},
    {"vorlyn.constant-sites.txt",
     "the core's constant columns counted by base, A,C,G,T (IQ-TREE's -fconst)"},
    {"vorlyn.distances.tsv", "the pairwise SNP distances over the core alignment"},
    {"vorlyn.vcf", "the SNPs of the core alignment against the reference (VCF 4.2)"},
    {"vorlyn.xmfa", "the aligned blocks (XMFA)"},
    {"vorlyn.maf", "the aligned blocks (MAF)"},
    {"vorlyn.alltogether.align", "the aligned clusters, one after another"},
    {"vorlyn.vorlyn", "the framework: the clusters with their MUMs and the regions between them"},
    {"vorlyn.data", "the clusters with their sequence texts"},
    {"vorlyn.mums", "every MUM, with its text in every genome"},
    {"vorlyn.anchors", "the anchors of the whole-genome search"},
    {"vorlyn.unalign", "the stretches of every genome that no MUM covers"},
    {"vorlyn.align", "empty"},
    {"vorlyn.log", "the run's statistics: genomes, settings, counts, coverage, step times"},
};

// The number k of a name head<k>tail, or nothing.
std::optional<std::uint64_t> numberIn(const std::string& name, std::string_view head,
                                      std::string_view tail) {
  // Demanding more length than head and tail together ensures at least one character between them
  // and keeps the two from overlapping: "cluster.aln" holds no number and is refused.
  if (!name.starts_with(head) || !name.ends_with(tail) ||
      name.size() <= head.size() + tail.size()) {
    return std::nullopt;
  }
  const std::string digits = name.substr(head.size(), name.size() - head.size() - tail.size());
  // Eighteen digits always fit in 64 bits, so stoull below cannot throw. "cluster12.aln" gives 12,
  // while "cluster1a.aln" is refused.
  if (digits.size() > 18 || !std::all_of(digits.begin(), digits.end(), [](char letter) {
        return letter >= '0' && letter <= '9';
      })) {
    return std::nullopt;
  }
  return std::stoull(digits);
}

void appendFiles(std::string& page, const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  // The error code takes the place of exceptions: if the folder cannot be opened, or reading fails
  // part way, the loop ends and the page lists what was gathered so far.
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    names.push_back(entry->path().filename().string());
  }
  // The binary search in present needs sorted names. Sorting also frees the page from the order in
  // which the system happens to list the folder.
  std::sort(names.begin(), names.end());
  const auto present = [&names](std::string_view name) {
    return std::binary_search(names.begin(), names.end(), name);
  };
  // A family of files that differ in a number alone. They share one line of the list, with a link
  // for each number, where a line per file could run very long.
  struct Numbered {
    const char* head;
    const char* tail;
    const char* meaning;
    std::vector<std::uint64_t> numbers;
  };
  std::array<Numbered, 2> families{
      {{"vorlyn.dotplot", ".svg", "the MUMs of query k against the reference, a dot plot", {}},
       {"cluster", ".aln", "cluster k, aligned", {}}}};
  for (const std::string& name : names) {
    for (Numbered& family : families) {
      if (const auto number = numberIn(name, family.head, family.tail)) {
        family.numbers.push_back(*number);
      }
    }
  }
  page +=
      "<section id=\"files\">\n<h2>Files</h2>\n<p class=\"about\">The files of this run, "
      "beside this page in its folder.</p>\n<ul class=\"files\">\n";
  for (const FileEntry& file : kFiles) {
    if (!present(file.name)) continue;
    page += std::string("<li><a href=\"") + file.name + "\">" + file.name +
            "</a>: " + file.meaning + "</li>\n";
  }
  for (Numbered& family : families) {
    if (family.numbers.empty()) continue;
    // The numbers were gathered in the text order of the names, where 10 comes before 2; this puts
    // them in counting order.
    std::sort(family.numbers.begin(), family.numbers.end());
    page += std::string("<li>") + family.head + "<i>k</i>" + family.tail + ": " + family.meaning +
            "; k = <span class=\"numbers\">";
    for (const std::uint64_t number : family.numbers) {
      const std::string name = family.head + std::to_string(number) + family.tail;
      page += "<a href=\"" + name + "\">" + std::to_string(number) + "</a> ";
    }
    page += "</span></li>\n";
  }
  page += "</ul>\n</section>\n";
}

}  // namespace

// Draws the tree with its root at the left and branches to scale, and returns an empty string when
// the text is not a tree. Depths are found from the root down and heights from the leaves up, and
// both passes rely on a parent standing before its children in nodes.
std::string treeDrawing(std::string_view newick) {
  const std::optional<NewickTree> parsed = parseNewick(newick);
  if (!parsed) return {};
  const std::vector<NewickNode>& nodes = parsed->nodes;
  const std::size_t count = nodes.size();
  // Every node comes after its parent: one pass gives every depth.
  std::vector<double> depth(count, 0);
  std::vector<std::size_t> leaves;
  std::size_t longestName = 0;
  for (std::size_t k = 0; k < count; ++k) {
    // A negative branch length counts as 0, so no node is drawn to the left of its parent.
    if (k > 0) depth[k] = depth[nodes[k].parent] + std::max(0.0, nodes[k].length);
    if (nodes[k].children.empty()) {
      leaves.push_back(k);
      // Measured on the shortened name and in characters, as bytes would overstate the width of a
      // name with accented letters.
      longestName = std::max(longestName, characterCount(shortened(nodes[k].name, kLongestLeafName)));
    }
  }
  const double deepest = *std::max_element(depth.begin(), depth.end());
  // Above 40 leaves the rows move closer together: 40 leaves take 800 pixels at a pitch of 20, 41
  // take 574 at a pitch of 14.
  const bool many = leaves.size() > 40;
  const double pitch = many ? 14 : 20;
  const double fontSize = many ? 11 : 13;
  const double left = 24;
  const double top = 12;
  // An estimate from the number of characters, as no font can be measured here. The 16 covers the
  // gap of 6 between a leaf and its name and leaves 10 at the edge.
  const double labelRoom = 16 + static_cast<double>(longestName) * fontSize * kCharacterWidth;
  // Long names take their room from the tree, but the tree keeps at least 200 pixels.
  const double treeWidth = std::max(200.0, kDrawingWidth - left - labelRoom);
  const double barY = top + static_cast<double>(leaves.size()) * pitch + 22;
  const double height = barY + 28;
  const auto x = [&](std::size_t node) {
    // With every depth at 0 there is nothing to scale by; all nodes then stand at the left edge
    // and the division by zero is avoided.
    return left + (deepest > 0 ? depth[node] / deepest * treeWidth : 0);
  };
  // Leaves a row each in Newick order; an inner node halfway between its first and last child.
  std::vector<double> y(count, 0);
  for (std::size_t row = 0; row < leaves.size(); ++row) {
    y[leaves[row]] = top + (static_cast<double>(row) + 0.5) * pitch;
  }
  // Counting down reaches children before their parent, so both heights are ready when they are
  // averaged. At a pitch of 20 the first two leaves lie at 22 and 42, and a node joining them at
  // 32.
  for (std::size_t k = count; k-- > 0;) {
    if (!nodes[k].children.empty()) {
      y[k] = (y[nodes[k].children.front()] + y[nodes[k].children.back()]) / 2;
    }
  }

  std::string svg = svgOpen(
      kDrawingWidth, height,
      "The tree of the core alignment, " + std::to_string(leaves.size()) + " genomes", "tree");
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg +=
      "<path class=\"branches\" fill=\"none\" stroke=\"#333333\" stroke-width=\"1.5\" "
      "stroke-linecap=\"square\" d=\"";
  // The root's stub, then every branch across to its node and every inner node's span down.
  svg += "M" + coordinate(left - 8) + " " + coordinate(y[0]) + "H" + coordinate(left);
  // Starts at 1 because the root has no parent; its stub is already drawn. Each stroke runs at the
  // child's height from the parent's depth to the child's own.
  for (std::size_t k = 1; k < count; ++k) {
    svg += "M" + coordinate(x(nodes[k].parent)) + " " + coordinate(y[k]) + "H" + coordinate(x(k));
  }
  // A node with one child lies at that child's height, so its upright stroke would have no length.
  for (std::size_t k = 0; k < count; ++k) {
    if (nodes[k].children.size() < 2) continue;
    svg += "M" + coordinate(x(k)) + " " + coordinate(y[nodes[k].children.front()]) + "V" +
           coordinate(y[nodes[k].children.back()]);
  }
  svg += "\"/>\n<g class=\"leaves\" font-size=\"" + coordinate(fontSize) + "\" fill=\"#222222\">\n";
  for (const std::size_t leaf : leaves) {
    // SVG places text by its baseline; moving it down by about a third of the font size centres
    // the letters on the branch.
    svg += "<text x=\"" + coordinate(x(leaf) + 6) + "\" y=\"" +
           coordinate(y[leaf] + fontSize * 0.36) + "\">" +
           html(shortened(nodes[leaf].name, kLongestLeafName)) + "</text>\n";
  }
  svg += "</g>\n";
  if (deepest > 0) {
    // At most a quarter of the tree's depth, cut to a round length: a depth of 0.1 allows 0.025
    // and gives a bar of 0.02, which covers a fifth of the tree's width.
    const double bar = roundStepBelow(deepest / 4);
    const double barEnd = left + bar / deepest * treeWidth;
    char length[32];
    // The %g form drops trailing zeros and turns to an exponent for very small lengths, so the
    // label stays short.
    std::snprintf(length, sizeof length, "%g", bar);
    svg +=
        "<g class=\"scale-bar\" stroke=\"#333333\" stroke-width=\"1.5\">"
        "<path fill=\"none\" d=\"M" +
        coordinate(left) + " " + coordinate(barY - 4) + "V" + coordinate(barY + 4) + "M" +
        coordinate(left) + " " + coordinate(barY) + "H" + coordinate(barEnd) + "M" +
        coordinate(barEnd) + " " + coordinate(barY - 4) + "V" + coordinate(barY + 4) + "\"/></g>\n";
    svg += "<text x=\"" + coordinate(barEnd + 10) + "\" y=\"" + coordinate(barY + 4) +
           "\" fill=\"#444444\">" + std::string(length) + " substitutions per core column</text>\n";
  } else {
    svg += "<text x=\"" + coordinate(left) + "\" y=\"" + coordinate(barY + 4) +
           "\" fill=\"#444444\">every branch has length 0</text>\n";
  }
  return svg + "</svg>\n";
}

SnpWindows snpWindows(std::int64_t referenceLength, std::size_t maxWindows) {
  SnpWindows windows;
  // Without a base or a window to hold it the result has no windows, and add then does nothing.
  if (referenceLength <= 0 || maxWindows == 0) return windows;
  windows.referenceLength = referenceLength;
  const auto most = static_cast<std::int64_t>(maxWindows);
  // Rounding the size up keeps the number of windows within maxWindows. For 1001 bases and 200
  // windows the size is 6, which makes 167 windows, the last holding the 5 bases from 996 on. For
  // 50 bases the size is 1 and there are 50 windows.
  windows.window = std::max<std::int64_t>(1, (referenceLength + most - 1) / most);
  const auto count =
      static_cast<std::size_t>((referenceLength + windows.window - 1) / windows.window);
  windows.snps.assign(count, 0);
  windows.columns.assign(count, 0);
  return windows;
}

// Counts one core column at its reference position, which starts from 0.
void SnpWindows::add(std::int64_t position, ColumnBases column) {
  if (snps.empty()) return;
  // A position outside the reference is counted in the first or last window instead of indexing
  // past the vectors. With 1001 bases in windows of 6, position 1000 falls in window 166, the
  // last.
  const auto window = static_cast<std::size_t>(
      std::clamp<std::int64_t>(position, 0, referenceLength - 1) / this->window);
  // Every column counts here, SNP or not, so this is how much of the window the core covers; the
  // SNP count beside it cannot exceed it.
  ++columns[window];
  snps[window] += snpColumn(column) ? 1 : 0;
}

std::string snpDensityDrawing(const SnpWindows& windows) {
  const std::int64_t referenceLength = windows.referenceLength;
  const double left = 64;
  const double plotWidth = kDrawingWidth - left - 28;
  const double top = 14;
  const double plotHeight = 150;
  const double axisY = top + plotHeight;
  const double stripY = axisY + 5;
  const double stripHeight = 9;
  const double height = stripY + stripHeight + 38;
  // At least 1, so that x does not divide by zero for an empty reference.
  const double length = static_cast<double>(std::max<std::int64_t>(1, referenceLength));
  const auto x = [&](std::int64_t position) {
    return left + plotWidth * static_cast<double>(position) / length;
  };
  // Starts at 1 so that windows without any SNP do not lead to a division by zero; the axis then
  // reads 1 at its top.
  std::uint32_t highest = 1;
  for (const std::uint32_t count : windows.snps) highest = std::max(highest, count);

  std::string svg = svgOpen(kDrawingWidth, height,
                            "SNP columns of the core alignment per window of " +
                                std::to_string(windows.window) + " bases of the reference",
                            "snp-density");
  svg += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  svg += "<g class=\"y-axis\" fill=\"#444444\" text-anchor=\"end\">\n";
  svg += "<line x1=\"" + coordinate(left) + "\" y1=\"" + coordinate(top) + "\" x2=\"" +
         coordinate(left + plotWidth) + "\" y2=\"" + coordinate(top) +
         "\" stroke=\"#e3e6ea\" stroke-width=\"1\"/>\n";
  svg += "<text x=\"" + coordinate(left - 8) + "\" y=\"" + coordinate(top + 4) + "\">" +
         std::to_string(highest) + "</text>\n";
  svg += "<text x=\"" + coordinate(left - 8) + "\" y=\"" + coordinate(axisY + 4) + "\">0</text>\n";
  svg += "<text transform=\"translate(" + coordinate(16) + " " + coordinate(top + plotHeight / 2) +
         ") rotate(-90)\" text-anchor=\"middle\">SNP columns</text>\n</g>\n";

  svg += "<g class=\"bars\" fill=\"#c2452d\">\n";
  for (std::size_t k = 0; k < windows.snps.size(); ++k) {
    const std::int64_t from = static_cast<std::int64_t>(k) * windows.window;
    // The last window may be shorter than the others; cutting it at the reference's end keeps its
    // bar within the axis.
    const std::int64_t to = std::min(referenceLength, from + windows.window);
    const std::uint32_t snps = windows.snps[k];
    if (snps == 0) continue;
    // The fullest window reaches the whole plot height and the others are in proportion: 30 SNPs
    // where the highest count is 60 give a bar of 75.
    const double barHeight = plotHeight * snps / highest;
    // Bars are at least half a pixel wide so that narrow windows stay visible. data-from keeps the
    // start counted from 0, while the tooltip counts from 1 with both ends included: the window
    // [996, 1001) reads 997 to 1001.
    svg += "<rect x=\"" + coordinate(x(from)) + "\" y=\"" + coordinate(axisY - barHeight) +
           "\" width=\"" + coordinate(std::max(0.5, x(to) - x(from))) + "\" height=\"" +
           coordinate(barHeight) + "\" data-from=\"" + std::to_string(from) + "\" data-snps=\"" +
           std::to_string(snps) + "\"><title>" + std::to_string(from + 1) + "\xE2\x80\x93" +
           std::to_string(to) + ": " + std::to_string(snps) +
           (snps == 1 ? " SNP column" : " SNP columns") + "</title></rect>\n";
  }
  svg += "</g>\n<g class=\"core-strip\" fill=\"#2c6fbb\">\n";
  for (std::size_t k = 0; k < windows.columns.size(); ++k) {
    if (windows.columns[k] == 0) continue;
    const std::int64_t from = static_cast<std::int64_t>(k) * windows.window;
    const std::int64_t to = std::min(referenceLength, from + windows.window);
    // Divided by the bases the window really has, so a short last window is not drawn paler than
    // its coverage deserves. The cap keeps the opacity valid if more columns than bases were
    // counted there.
    const double share =
        std::min(1.0, static_cast<double>(windows.columns[k]) / static_cast<double>(to - from));
    // A window with any core column gets an opacity of at least 0.08, so that thin coverage can be
    // told from none, which draws nothing.
    svg += "<rect x=\"" + coordinate(x(from)) + "\" y=\"" + coordinate(stripY) + "\" width=\"" +
           coordinate(x(to) - x(from)) + "\" height=\"" + coordinate(stripHeight) +
           "\" fill-opacity=\"" + decimal(std::max(0.08, share), 2) + "\"/>\n";
  }
  svg += "</g>\n<g class=\"x-axis\" fill=\"#444444\" text-anchor=\"middle\">\n";
  svg += "<line x1=\"" + coordinate(left) + "\" y1=\"" + coordinate(axisY) + "\" x2=\"" +
         coordinate(left + plotWidth) + "\" y2=\"" + coordinate(axisY) +
         "\" stroke=\"#444444\" stroke-width=\"1\"/>\n";
  // Aims at no more than about eight steps: 5000000 bases give 625000, which rounds up to 1000000
  // and puts ticks at 0 to 5 Mb. The lower bound of 1 keeps the step from becoming 0, which would
  // make the loop below endless.
  const auto step = static_cast<std::int64_t>(roundStepAbove(std::max(1.0, length / 8)));
  const double tickY = stripY + stripHeight + 4;
  // The last tick falls on the end of the reference only when the step divides its length;
  // otherwise the axis line runs on past it.
  for (std::int64_t position = 0; position <= referenceLength; position += step) {
    svg += "<line x1=\"" + coordinate(x(position)) + "\" y1=\"" + coordinate(tickY) + "\" x2=\"" +
           coordinate(x(position)) + "\" y2=\"" + coordinate(tickY + 5) +
           "\" stroke=\"#444444\" stroke-width=\"1\"/>\n<text x=\"" + coordinate(x(position)) +
           "\" y=\"" + coordinate(tickY + 19) + "\">" + lengthLabel(position) + "</text>\n";
  }
  return svg + "</g>\n</svg>\n";
}

void writeReport(const Framework& framework, const ExportSettings& settings,
                 const ReportInputs& inputs, const std::string& path) {
  const std::vector<SummaryRow> rows = summaryRows(framework, inputs.alignment);
  const std::size_t genomes = framework.genomeCount;
  const std::size_t leftOut = framework.run.leftOut.size();
  // The first row is the reference's. Without rows the name stays empty and the page is written
  // all the same.
  const std::string reference = rows.empty() ? std::string() : rows.front().genome;

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>VORLYN: " +
      std::to_string(genomes) + (genomes == 1 ? " genome" : " genomes") + " against " +
      html(reference) + "</title>\n";
  page += kStyle;
  page += "</head>\n<body>\n<main>\n<h1>VORLYN report</h1>\n<p class=\"lead\"><b>" +
          std::to_string(genomes) + (genomes == 1 ? " genome" : " genomes") +
          "</b>: the reference <b>" + html(reference) + "</b>" +
          (genomes > 1 ? " and " + std::to_string(genomes - 1) + " compared with it" : "") +
          (leftOut > 0 ? "; " + std::to_string(leftOut) + " more left out before the search" : "") +
          ".";
  // The figures need all three inputs. A run with an alignment but without the core or its bases
  // gets neither these figures nor the sentence on the missing alignment; the SNP density section
  // still gives a reason.
  if (inputs.alignment != nullptr && inputs.core != nullptr && inputs.bases != nullptr) {
    std::uint64_t snps = 0;
    // The same test that add applies to each column, so this total and the bars of the density
    // drawing agree.
    for (const ColumnBases column : *inputs.bases) snps += snpColumn(column) ? 1 : 0;
    const std::int64_t length = framework.genomeLength(0);
    // The share is given where the reference has bases to divide by: 3800000 columns of 4000000
    // bases read "95.0 %".
    page += " The core alignment holds " + std::to_string(inputs.core->width()) +
            " columns in which every genome has a base" +
            (length > 0 ? " (" +
                              decimal(100.0 * static_cast<double>(inputs.core->width()) /
                                          static_cast<double>(length),
                                      1) +
                              " % of the reference's " + std::to_string(length) + " bases)"
                        : std::string()) +
            ", " + std::to_string(snps) + " of them SNP columns.";
  } else if (inputs.alignment == nullptr) {
    std::string without = noAlignmentText();
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold.
    without.front() = static_cast<char>(std::toupper(static_cast<unsigned char>(without.front())));
    page += " " + html(without) + ": the page has no tree and no SNP density.";
  }
  page +=
      "</p>\n<nav><a href=\"#genomes\">Genomes</a><a href=\"#tree\">Tree</a>"
      "<a href=\"#synteny\">Synteny</a><a href=\"#snp-density\">SNP density</a>"
      "<a href=\"#run\">Run</a><a href=\"#files\">Files</a></nav>\n";

  page +=
      "<section id=\"genomes\">\n<h2>Genomes</h2>\n<p class=\"about\">A row per genome, as "
      "vorlyn.summary.tsv has it: its file, its bases and their N50, its estimated distance "
      "to the reference, its bases aligned with the reference, the core alignment's columns "
      "and its SNPs against the reference there; a genome left out before the search says "
      "why. A click on a column's header sorts by it.</p>\n";
  appendSummaryTable(page, rows);
  page += "</section>\n";
  appendTree(page, settings, inputs);
  appendSynteny(page, framework);
  appendSnpDensity(page, framework, inputs, reference);
  appendRunRecord(page, framework.run);
  // The folder is the one the report itself goes to, so the links can be bare file names and still
  // work when the folder is moved as a whole.
  appendFiles(page, fs::path(path).parent_path());
  page += "</main>\n";
  // Placed after the table because the script looks it up as soon as it runs; in the head it would
  // find no table and return without adding the sorting.
  page += kScript;
  page += "</body>\n</html>\n";
  // Nothing is written before this point, so an exception while the page is being built leaves the
  // file at path untouched.
  writeFileInPlace(path, page);
}

}  // namespace vorlyn
