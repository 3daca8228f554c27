#include "align/region_aligner.h"

#include <spoa/spoa.hpp>
#include <unistd.h>
#include <sys/wait.h>
#include <tbb/enumerable_thread_specific.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string_view>

#include "base/programs.h"
#include "base/setting_names.h"
#include "base/output_file.h"
#include "align/shared_runs.h"

namespace vorlyn {
namespace {

const std::string kSequenceFile = "temp.seq";
const std::string kAlignmentFile = "temp.aln";
const std::string kVersionFile = "temp.ver";
const std::string kErrorFile = "temp.err";
// The lines of an aligner's standard error a warning shows at the most.
constexpr std::size_t kErrorLinesShown = 5;
// Every command runs inside its region's exchange directory, so the file names stay the short
// ones the warning shows; the aligner itself is the one in the run's working directory.
const std::string kMafftArguments = " --quiet temp.seq > temp.aln";
const std::string kClassicMuscleArguments =
    " -in temp.seq -out temp.aln -stable -quiet -gapopen -110";
// MUSCLE 5 refuses the classic options and orders its output records as it likes.
const std::string kModernMuscleArguments = " -align temp.seq -output temp.aln -quiet";
const std::string kMuscleVersionArguments = " -version > temp.ver 2>&1";

// The built-in aligner keeps a score matrix of (bases of the texts) x (longest text) cells per
// thread; a larger region would take gigabytes and is left unaligned instead.
constexpr std::uint64_t kBuiltInCellLimit = std::uint64_t{1} << 26;
// Regions whose longest text is shorter than this are aligned whole.
constexpr std::size_t kPinnedFrom = 200;
// The bases at either end of a shared run are left to the pieces beside it: an indel next to a
// run may be placed on either side of a letter the run shares, and the aligner decides that
// better than the run's first or last exact match does.
constexpr std::size_t kRunMargin = 3;
// Among three texts or more a shorter word is as safe from chance (a word of 12 bases found
// once in each of three texts of 1,500 by chance: about 1 in 100,000) and found far more often
// in divergent genomes; words of 10 bases pinned columns that the aligner placed better.
constexpr std::size_t kManyTextsWord = 12;
static_assert(kManyTextsWord > 2 * kRunMargin, "a run keeps bases to pin");

std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width - std::min(width, text.size()), kGap);
}

std::string readWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What an aligner said on its standard error, for the warning of the region it failed on: its
// first lines, joined; nothing when it said nothing.
std::string standardErrorNote(const std::string& said) {
  std::string shown;
  std::size_t lines = 0;
  std::size_t from = 0;
  while (from < said.size() && lines < kErrorLinesShown) {
    const std::size_t end = std::min(said.find('\n', from), said.size());
    std::string line = said.substr(from, end - from);
    from = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.empty()) continue;
    shown += (lines++ == 0 ? "" : " / ") + line;
  }
  if (shown.empty()) return {};
  return "; it said: \"" + shown + (from < said.size() ? " ...\"" : "\"");
}

struct AlignedRecord {
  std::string label;  // the label line without its ">"
  std::string text;   // upper case, gaps kept
};

// Every record of a FASTA file; none when it cannot be opened, and an empty list when text
// stands before the first label.
std::optional<std::vector<AlignedRecord>> readAlignedRecords(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<AlignedRecord> records;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.front() == '>') {
      records.push_back({line.substr(1), {}});
      continue;
    }
    for (char character : line) {
      if (std::isspace(static_cast<unsigned char>(character))) continue;
      if (records.empty()) return std::vector<AlignedRecord>{};
      // One aligner writes lower case; the rows hold the genome's own upper-case letters.
      records.back().text += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
  }
  return records;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Rows of one width that give back the texts of the genomes they stand for.
bool keepTheTexts(const std::vector<std::string>& aligned, const std::vector<std::string>& texts,
                  const std::vector<std::size_t>& sent) {
  if (aligned.size() != sent.size()) return false;
  for (std::size_t slot = 0; slot < sent.size(); ++slot) {
    if (aligned[slot].size() != aligned.front().size() ||
        withoutGaps(aligned[slot]) != texts.at(sent[slot])) {
      return false;
    }
  }
  return true;
}

// The first number in a version text ("... 5.2 ..." gives 5); 0 when there is none.
int majorVersion(const std::string& text) {
  const auto digit = std::find_if(text.begin(), text.end(), [](char character) {
    return std::isdigit(static_cast<unsigned char>(character));
  });
  int version = 0;
  for (auto it = digit; it != text.end() && std::isdigit(static_cast<unsigned char>(*it)); ++it) {
    version = std::min(version * 10 + (*it - '0'), 1000000);
  }
  return version;
}

// A fresh private directory under base, or an empty path.
std::filesystem::path privateDirectory(const std::filesystem::path& base) {
  std::string pattern = (base / "vorlyn-align-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// Appends the aligned rows of texts (one per row, some maybe empty) to rows; false when a
// piece the partial-order aligner gets is too large for its score matrices.
bool alignPiece(spoa::AlignmentEngine& engine, const std::vector<std::string_view>& texts,
                std::vector<std::string>& rows);

bool alignPinned(spoa::AlignmentEngine& engine, const std::vector<std::string_view>& texts,
                 std::vector<std::string>& rows);

// Appends the aligner's records to the rows: order holds the slots of the texts in the order
// they went into its graph; a slot not in it gets gaps as wide as the records.
void appendRecords(const std::vector<std::string>& records, const std::vector<std::size_t>& order,
                   std::vector<std::string>& rows) {
  const std::size_t width = records.front().size();
  std::vector<const std::string*> recordOf(rows.size(), nullptr);
  for (std::size_t record = 0; record < order.size(); ++record) {
    recordOf[order[record]] = &records[record];
  }
  for (std::size_t slot = 0; slot < rows.size(); ++slot) {
    if (recordOf[slot] == nullptr) {
      rows[slot].append(width, kGap);
    } else {
      rows[slot] += *recordOf[slot];
    }
  }
}

// Adds rows already aligned to each other (of one width, none all gaps) to an empty graph as
// they stand: a base goes to the node its column holds, or to a new one in the first row with a
// base there.
void addAlignedRows(spoa::Graph& graph, const std::vector<std::string>& aligned) {
  const std::size_t width = aligned.front().size();
  std::vector<std::int32_t> nodeOf(width, -1);
  std::string bases;
  spoa::Alignment alignment;
  for (const std::string& row : aligned) {
    bases.clear();
    alignment.clear();
    for (std::size_t column = 0; column < width; ++column) {
      if (row[column] == kGap) continue;
      alignment.emplace_back(nodeOf[column], static_cast<std::int32_t>(bases.size()));
      bases += row[column];
    }
    const bool first = graph.nodes().empty();
    graph.AddAlignment(first ? spoa::Alignment{} : alignment, bases.data(),
                       static_cast<std::uint32_t>(bases.size()));
    const auto label = static_cast<std::uint32_t>(graph.sequences().size() - 1);
    const spoa::Graph::Node* node = graph.sequences().back();
    for (std::size_t column = 0; column < width && node != nullptr; ++column) {
      if (row[column] == kGap) continue;
      if (nodeOf[column] < 0) nodeOf[column] = static_cast<std::int32_t>(node->id);
      node = node->Successor(label);
    }
  }
}

// A piece whose texts share no run may still be costly: where some genomes gained a segment,
// their texts run to thousands of bases and the others' to a few dozen, and the aligner would
// fill (bases x longest) cells for each long text after the first. The long texts (at least
// half the longest) share runs among themselves, so they are aligned pinned, and each short
// text is aligned only against the graph of their rows. A piece beyond the aligner's limit is
// refused all the same: texts that far apart in length with no run in common are seldom one
// homologous stretch.
bool alignShortOnLong(spoa::AlignmentEngine& engine, const std::vector<std::string_view>& texts,
                      std::vector<std::string>& rows) {
  std::size_t longest = 0;
  std::uint64_t bases = 0;
  for (std::string_view text : texts) {
    longest = std::max(longest, text.size());
    bases += text.size();
  }
  if (bases * longest > kBuiltInCellLimit) return false;
  std::vector<std::size_t> longSlots;
  std::vector<std::size_t> shortSlots;
  for (std::size_t slot = 0; slot < texts.size(); ++slot) {
    if (texts[slot].empty()) continue;
    (2 * texts[slot].size() >= longest ? longSlots : shortSlots).push_back(slot);
  }
  if (longSlots.size() < 2 || shortSlots.empty()) return alignPiece(engine, texts, rows);
  std::vector<std::string_view> longTexts;
  for (std::size_t slot : longSlots) longTexts.push_back(texts[slot]);
  std::vector<std::string> longRows(longSlots.size());
  if (!alignPinned(engine, longTexts, longRows)) return false;
  spoa::Graph graph;
  addAlignedRows(graph, longRows);
  for (std::size_t slot : shortSlots) {
    const auto length = static_cast<std::uint32_t>(texts[slot].size());
    const spoa::Alignment alignment = engine.Align(texts[slot].data(), length, graph);
    graph.AddAlignment(alignment, texts[slot].data(), length);
  }
  // The graph's records: the long texts, then the short ones, each in slot order.
  std::vector<std::size_t> order = longSlots;
  order.insert(order.end(), shortSlots.begin(), shortSlots.end());
  appendRecords(graph.GenerateMultipleSequenceAlignment(), order, rows);
  return true;
}

// Texts of one length that differ from the first in so few places that the aligner's best
// alignment of each is base for base: any alignment with a gap pairs a base fewer and opens two
// gaps (one each way), which costs more than these mismatches lose. Most short pieces between
// the runs of close genomes are such, and the aligner would give their texts back as the rows.
constexpr std::size_t kBaseForBaseMismatches =
    (kMatchScore - 2 * kGapOpenScore - 1) / (kMatchScore - kMismatchScore);
static_assert(kBaseForBaseMismatches * (kMatchScore - kMismatchScore) <
              kMatchScore - 2 * kGapOpenScore);

bool baseForBase(const std::vector<std::string_view>& texts, std::size_t length) {
  std::string_view first;
  for (std::string_view text : texts) {
    if (text.empty()) continue;
    if (text.size() != length) return false;
    if (first.empty()) {
      first = text;
      continue;
    }
    std::size_t mismatches = 0;
    for (std::size_t at = 0; at < length; ++at) {
      mismatches += text[at] != first[at] ? 1 : 0;
      if (mismatches > kBaseForBaseMismatches) return false;
    }
  }
  return true;
}

// Positions at which short and the same-length end of text agree.
std::size_t agreeing(std::string_view shortText, std::string_view end) {
  std::size_t same = 0;
  for (std::size_t at = 0; at < shortText.size(); ++at) same += shortText[at] == end[at] ? 1 : 0;
  return same;
}

// A long piece is pinned at the runs its texts share, and only the pieces between them are
// aligned, each in the same way: words found twice in a whole text (a segment copied within
// the region) can be found once in a piece of it. A genome with no text in the piece takes no
// part in the runs and gets gaps there. A text shorter than a word (the few bases a deletion
// left beside a segment the other genomes hold) cannot hold a run either: when the texts share
// none, the runs are sought in the longer ones, and such a text goes whole into the first or the
// last piece, whichever end of the longer texts it matches better.
bool alignPinned(spoa::AlignmentEngine& engine, const std::vector<std::string_view>& texts,
                 std::vector<std::string>& rows) {
  const std::size_t count = texts.size();
  std::size_t longest = 0;
  std::vector<std::size_t> present;
  for (std::size_t slot = 0; slot < count; ++slot) {
    longest = std::max(longest, texts[slot].size());
    if (!texts[slot].empty()) present.push_back(slot);
  }
  if (longest < kPinnedFrom) return alignPiece(engine, texts, rows);
  std::vector<std::size_t> pinning = present;  // the rows the runs stand in
  const auto runsOf = [&] {
    std::vector<std::string_view> shared;
    for (std::size_t slot : pinning) shared.push_back(texts[slot]);
    return sharedRuns(shared, shared.size() >= 3 ? kManyTextsWord : kSharedWord);
  };
  std::vector<SharedRun> runs = runsOf();
  if (runs.empty()) {
    std::erase_if(pinning, [&](std::size_t slot) { return texts[slot].size() < kSharedWord; });
    if (pinning.size() >= 2 && pinning.size() < present.size()) runs = runsOf();
  }
  if (runs.empty()) return alignShortOnLong(engine, texts, rows);
  for (SharedRun& run : runs) {
    for (std::size_t& start : run.starts) start += kRunMargin;
    run.length -= 2 * kRunMargin;
  }
  // Where each row stands in the runs (npos: a row of no text, or one set aside), and for a row
  // set aside whether its text goes with the last piece.
  constexpr std::size_t kAside = std::string_view::npos;
  std::vector<std::size_t> column(count, kAside);
  for (std::size_t index = 0; index < pinning.size(); ++index) column[pinning[index]] = index;
  std::vector<bool> withLast(count, false);
  const std::string_view model = texts[pinning.front()];
  for (std::size_t slot : present) {
    const std::size_t size = texts[slot].size();
    withLast[slot] = column[slot] == kAside &&
                     agreeing(texts[slot], model.substr(model.size() - size)) >
                         agreeing(texts[slot], model.substr(0, size));
  }

  std::vector<std::size_t> done(count, 0);
  std::vector<std::string_view> pieces(count);
  for (std::size_t run = 0; run <= runs.size(); ++run) {
    const bool last = run == runs.size();
    for (std::size_t slot = 0; slot < count; ++slot) {
      if (column[slot] == kAside) {
        const bool here = !texts[slot].empty() && (withLast[slot] ? last : run == 0);
        pieces[slot] = here ? texts[slot] : std::string_view();
        continue;
      }
      const std::size_t until = last ? texts[slot].size() : runs[run].starts[column[slot]];
      pieces[slot] = texts[slot].substr(done[slot], until - done[slot]);
    }
    if (!alignPinned(engine, pieces, rows)) return false;
    if (last) break;
    const SharedRun& pinned = runs[run];
    for (std::size_t slot = 0; slot < count; ++slot) {
      if (column[slot] == kAside) {
        rows[slot].append(pinned.length, kGap);
        continue;
      }
      rows[slot].append(texts[slot].substr(pinned.starts[column[slot]], pinned.length));
      done[slot] = pinned.starts[column[slot]] + pinned.length;
    }
  }
  return true;
}

bool alignPiece(spoa::AlignmentEngine& engine, const std::vector<std::string_view>& texts,
                std::vector<std::string>& rows) {
  std::uint64_t bases = 0;
  std::uint64_t longest = 0;
  std::size_t present = 0;
  for (std::string_view text : texts) {
    bases += text.size();
    longest = std::max<std::uint64_t>(longest, text.size());
    present += text.empty() ? 0 : 1;
  }
  if (present < 2) {
    // Nothing to align: the one text against gaps.
    for (std::size_t slot = 0; slot < texts.size(); ++slot) {
      rows[slot].append(texts[slot]);
      rows[slot].append(longest - texts[slot].size(), kGap);
    }
    return true;
  }
  if (bases * longest > kBuiltInCellLimit) return false;
  if (baseForBase(texts, longest)) {
    for (std::size_t slot = 0; slot < texts.size(); ++slot) {
      rows[slot].append(texts[slot].empty() ? std::string(longest, kGap) : std::string(texts[slot]));
    }
    return true;
  }
  spoa::Graph graph;
  std::vector<std::size_t> order;
  for (std::size_t slot = 0; slot < texts.size(); ++slot) {
    if (texts[slot].empty()) continue;
    const auto length = static_cast<std::uint32_t>(texts[slot].size());
    const spoa::Alignment alignment = engine.Align(texts[slot].data(), length, graph);
    graph.AddAlignment(alignment, texts[slot].data(), length);
    order.push_back(slot);
  }
  appendRecords(graph.GenerateMultipleSequenceAlignment(), order, rows);
  return true;
}

std::string outsideAlignerName(std::int32_t doalign) {
  return doalign == kMafftAligner ? "mafft" : "muscle";
}

}  // namespace

AlignerProgram findAligner(std::int32_t doalign) {
  if (doalign == 0 || doalign == kBuiltInAligner) return {};
  const std::string name = outsideAlignerName(doalign);
  // A run of an INI file has always taken the aligner beside it first, as "./mafft".
  const bool byOption = settingsNamedByOption();
  std::string besideReason;
  if (!byOption) {
    std::error_code ignored;
    const std::filesystem::path beside = std::filesystem::current_path(ignored) / name;
    besideReason = unusableProgram("./" + name);
    if (besideReason.empty()) return {beside.string(), {}};
  }
  if (std::string found = programOnPath(name); !found.empty()) return {std::move(found), {}};
  const std::string unaligned =
      ": the regions between the MUMs of every cluster are written unaligned and left out of "
      "the exports' aligned columns; install it (Debian's package " + name + ")";
  if (byOption) {
    return {{}, "--align " + name + " aligns with " + name + ", which is not on the PATH" +
                    unaligned + " or use --align builtin"};
  }
  return {{}, "doalign=" + std::to_string(doalign) + " aligns with " + name +
                  ", found neither as ./" + name + " in the working directory (" + besideReason +
                  ") nor on the PATH" + unaligned + ", link it there, or set doalign=3"};
}

std::string missingAligner(std::int32_t doalign) { return findAligner(doalign).missing; }

// One engine per thread: an engine keeps its score matrices between regions.
struct RegionAligner::BuiltInEngines {
  tbb::enumerable_thread_specific<std::unique_ptr<spoa::AlignmentEngine>> perThread;
};

void centreIndels(std::vector<std::string>& rows, const std::vector<bool>& fixed) {
  if (rows.size() < 2) return;
  const std::size_t width = rows.front().size();
  const std::size_t count = rows.size();
  const auto gapAt = [&](std::size_t row, std::size_t column) { return rows[row][column] == kGap; };
  const auto held = [&](std::size_t column) { return !fixed.empty() && fixed[column]; };
  const auto fullColumn = [&](std::size_t column) {
    if (held(column)) return false;
    for (std::size_t row = 0; row < count; ++row) {
      if (gapAt(row, column)) return false;
    }
    return true;
  };
  const auto sameGaps = [&](std::size_t one, std::size_t other) {
    for (std::size_t row = 0; row < count; ++row) {
      if (gapAt(row, one) != gapAt(row, other)) return false;
    }
    return true;
  };
  std::size_t column = 0;
  while (column < width) {
    if (fullColumn(column)) {
      ++column;
      continue;
    }
    // A run of columns with the same rows gapped.
    std::size_t end = column + 1;
    while (end < width && !fullColumn(end) && sameGaps(column, end)) ++end;
    std::vector<bool> gapped(count);
    for (std::size_t row = 0; row < count; ++row) gapped[row] = gapAt(row, column);
    bool alone = (column == 0 || fullColumn(column - 1)) && (end == width || fullColumn(end));
    for (std::size_t at = column; at < end && alone; ++at) alone = !held(at);
    if (!alone) {
      column = end;
      continue;
    }
    // The run [from, to) slides left by one when the column before it is full and the rows
    // without the gap read the same letter there as in the run's last column; right by one
    // when the column after it is full and they read the same letter there as in its first.
    const auto slides = [&](std::size_t from, std::size_t to, bool left) {
      if (left ? from == 0 : to == width) return false;
      const std::size_t into = left ? from - 1 : to;
      if (!fullColumn(into)) return false;
      const std::size_t facing = left ? to - 1 : from;
      for (std::size_t row = 0; row < count; ++row) {
        if (!gapped[row] && rows[row][into] != rows[row][facing]) return false;
      }
      return true;
    };
    std::size_t leftmost = column;
    while (slides(leftmost, leftmost + (end - column), true)) --leftmost;
    std::size_t rightmost = column;
    while (slides(rightmost, rightmost + (end - column), false)) ++rightmost;
    const std::size_t target = leftmost + (rightmost - leftmost) / 2;
    // Each step moves the gapped rows' base on the run's far side across it.
    std::size_t at = column;
    const std::size_t length = end - column;
    while (at != target) {
      const bool left = target < at;
      const std::size_t from = left ? at - 1 : at + length;
      const std::size_t to = left ? at + length - 1 : at;
      for (std::size_t row = 0; row < count; ++row) {
        if (!gapped[row]) continue;
        rows[row][to] = rows[row][from];
        rows[row][from] = kGap;
      }
      at = left ? at - 1 : at + 1;
    }
    column = target + length;
  }
}

RegionAligner::RegionAligner(std::int32_t doalign, std::vector<std::string> headers)
    : doalign_(doalign),
      headers_(std::move(headers)),
      engines_(std::make_unique<BuiltInEngines>()) {
  const AlignerProgram found = findAligner(doalign_);
  program_ = found.path;
  missing_ = found.missing;
}

RegionAligner::~RegionAligner() {
  if (exchangeRoot_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(exchangeRoot_, ignored);
}

RegionRows RegionAligner::align(const std::vector<std::string>& texts) const {
  std::vector<std::size_t> sent;  // the genomes with a region text, in genome order
  std::size_t width = 0;          // the longest region text
  for (std::size_t genome = 0; genome < texts.size(); ++genome) {
    width = std::max(width, texts[genome].size());
    if (!texts[genome].empty()) sent.push_back(genome);
  }
  RegionRows result;
  std::vector<std::string> aligned;
  if (width >= 2 && sent.size() >= 2) {
    const bool usable = doalign_ == kBuiltInAligner
                            ? alignBuiltIn(texts, sent, aligned, result.fault)
                            : alignOutside(texts, sent, aligned, result.fault);
    if (usable) {
      // A genome with nothing here gets gaps as wide as the aligned records, so that every
      // row of the cluster keeps one length.
      const std::size_t alignedWidth = aligned.front().size();
      std::size_t record = 0;
      for (const std::string& text : texts) {
        result.rows.push_back(text.empty() ? std::string(alignedWidth, kGap)
                                           : std::move(aligned[record++]));
      }
      return result;
    }
  }
  // Nothing to align, or nothing usable came back: each text as it stands, gap-filled.
  for (const std::string& text : texts) result.rows.push_back(padded(text, width));
  return result;
}

bool RegionAligner::alignOutside(const std::vector<std::string>& texts,
                                 const std::vector<std::size_t>& sent,
                                 std::vector<std::string>& aligned, std::string& fault) const {
  if (!missing_.empty()) {
    fault = missing_;
    return false;
  }
  const bool useMafft = doalign_ == kMafftAligner;
  const bool byLabel = !useMafft && muscleKind() == MuscleKind::modern;
  const std::string name = outsideAlignerName(doalign_);
  const std::string& arguments =
      useMafft ? kMafftArguments : (byLabel ? kModernMuscleArguments : kClassicMuscleArguments);

  std::error_code ignored;
  std::filesystem::path exchange;
  if (!exchangeRoot().empty()) {
    exchange = exchangeRoot() / ("region" + std::to_string(nextExchange_.fetch_add(1)));
    if (!std::filesystem::create_directory(exchange, ignored)) exchange.clear();
  }
  int status = -1;
  std::optional<std::vector<AlignedRecord>> records;
  std::string said;  // the aligner's standard error
  if (!exchange.empty()) {
    {
      OutputFile sequences((exchange / kSequenceFile).string());
      for (std::size_t genome : sent) {
        // The classic layout carries the header lines; a reordering aligner gets labels that
        // are unique in the file instead, so that each record finds its genome again.
        if (byLabel) {
          sequences << '>' << genome << '\n';
        } else {
          sequences << headers_.at(genome) << '\n';
        }
        writeTextBlock(sequences, texts.at(genome));
      }
      sequences.close();
    }
    // The aligner's own notes (MUSCLE's thread count under a cpuset, say) are kept for the
    // warning of a failed region instead of reaching the run's standard error.
    const std::string command = "cd " + shellQuoted(exchange.string()) + " && " +
                                shellQuoted(program_) + arguments + " 2> " + kErrorFile;
    status = exitStatusOf(std::system(command.c_str()));
    records = readAlignedRecords(exchange / kAlignmentFile);
    said = readWholeFile(exchange / kErrorFile);
    std::filesystem::remove_all(exchange, ignored);
  }

  const auto usable = [&] {
    if (status != 0 || !records || records->size() != sent.size()) return false;
    aligned.assign(sent.size(), {});
    std::vector<bool> filled(sent.size(), false);
    for (std::size_t index = 0; index < records->size(); ++index) {
      std::size_t slot = index;
      if (byLabel) {
        const std::string label = trimmed((*records)[index].label);
        const auto found = std::find_if(sent.begin(), sent.end(), [&](std::size_t genome) {
          return std::to_string(genome) == label;
        });
        if (found == sent.end()) return false;
        slot = static_cast<std::size_t>(found - sent.begin());
      }
      if (filled[slot]) return false;
      filled[slot] = true;
      aligned[slot] = std::move((*records)[index].text);
    }
    return keepTheTexts(aligned, texts, sent);
  };
  if (usable()) return true;
  std::size_t longest = 0;
  for (std::size_t genome : sent) longest = std::max(longest, texts[genome].size());
  fault = "the aligner command \"" + program_ + arguments + "\" ended with exit status " +
          std::to_string(status) + " and left no usable alignment in " + kAlignmentFile +
          " for a region of " + std::to_string(sent.size()) + " genomes and at most " +
          std::to_string(longest) + " bases" + standardErrorNote(said) +
          "; regions the aligner cannot align are written unaligned";
  return false;
}

bool RegionAligner::alignBuiltIn(const std::vector<std::string>& texts,
                                 const std::vector<std::size_t>& sent,
                                 std::vector<std::string>& aligned, std::string& fault) const {
  std::uint64_t longest = 0;
  for (std::size_t genome : sent) {
    longest = std::max<std::uint64_t>(longest, texts[genome].size());
  }
  const std::string failure = "the built-in aligner left no usable alignment for a region of " +
                              std::to_string(longest) +
                              " bases; regions it cannot align are written unaligned";
  std::vector<std::string_view> pieces;
  for (std::size_t genome : sent) pieces.emplace_back(texts[genome]);
  aligned.assign(sent.size(), {});
  try {
    auto& engine = engines_->perThread.local();
    if (!engine) {
      engine = spoa::AlignmentEngine::Create(spoa::AlignmentType::kNW, kMatchScore,
                                             kMismatchScore, kGapOpenScore, kGapExtendScore);
    }
    if (!alignPinned(*engine, pieces, aligned)) {
      fault = failure + " (pieces of more than " + std::to_string(kBuiltInCellLimit) +
              " bases times the longest text, with no run every text shares, are too large "
              "for it)";
      return false;
    }
  } catch (const std::exception& error) {
    fault = failure + " (" + error.what() + ")";
    return false;
  }
  centreIndels(aligned);
  if (keepTheTexts(aligned, texts, sent)) return true;
  fault = failure;
  return false;
}

const std::filesystem::path& RegionAligner::exchangeRoot() const {
  std::call_once(exchangeOnce_, [this] {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (!error) exchangeRoot_ = privateDirectory(temporary);
    // Without a usable temporary directory the exchange goes under the working directory.
    if (exchangeRoot_.empty()) {
      exchangeRoot_ = privateDirectory(std::filesystem::current_path(error));
    }
  });
  return exchangeRoot_;
}

RegionAligner::MuscleKind RegionAligner::muscleKind() const {
  std::call_once(muscleOnce_, [this] {
    if (exchangeRoot().empty()) return;
    const std::string command = "cd " + shellQuoted(exchangeRoot().string()) + " && " +
                                shellQuoted(program_) + kMuscleVersionArguments;
    std::system(command.c_str());
    const std::filesystem::path versionFile = exchangeRoot() / kVersionFile;
    if (majorVersion(readWholeFile(versionFile)) >= 5) muscle_ = MuscleKind::modern;
    std::error_code ignored;
    std::filesystem::remove(versionFile, ignored);
  });
  return muscle_;
}

}  // namespace vorlyn
