/*
 * Builds one gapped row per genome for each valid cluster and writes the rows to alignment files.
 * The hooks must come in the writer's order: beforeCluster empties rows_, afterRegion appends a
 * member and the region behind it, afterLastMember closes the rows, and afterCluster writes them,
 * adds them to allRows_ and keeps a copy in aligned_. runAligner passes region texts through files
 * to an outside command and accepts the answer only if it still spells the same bases. When it
 * does not, afterRegion pads the plain texts with gaps, so the rows stay equally long there too.
 */
#include "output/cluster_alignment.h"

#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iomanip>
#include <optional>

#include "base/console.h"
#include "output/genome_text.h"
#include "output/output_file.h"
#include "search/strand.h"

namespace vorlyn {
namespace {

// The commands below spell these names out again, so a name has to change in both places.
const std::string kSequenceFile = "temp.seq";
const std::string kAlignmentFile = "temp.aln";
const std::string kVersionFile = "temp.ver";
const std::string kMafftCommand = "./mafft --quiet temp.seq > temp.aln";
const std::string kClassicMuscleCommand =
    "./muscle -in temp.seq -out temp.aln -stable -quiet -gapopen -110";
// MUSCLE 5 refuses the classic options and orders its output records as it likes.
const std::string kModernMuscleCommand = "./muscle -align temp.seq -output temp.aln -quiet";
const std::string kMuscleVersionCommand = "./muscle -version > temp.ver 2>&1";
constexpr char kGap = '-';

// headers needs at least as many entries as rows; at() throws when it runs short.
void writeRowsFile(const std::string& path, const std::vector<std::string>& headers,
                   const std::vector<std::string>& rows) {
  OutputFile out(path);
  for (std::size_t genome = 0; genome < rows.size(); ++genome) {
    out << headers.at(genome) << '\n';
    writeTextBlock(out, rows[genome]);
  }
  out.close();
}

// The min keeps the subtraction from wrapping when text is longer than width; such a text comes
// back unchanged.
std::string padded(const std::string& text, std::size_t width) {
  return text + std::string(width - std::min(width, text.size()), kGap);
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct AlignedRecord {
  std::string label;  // the label line without its ">"
  std::string text;   // upper case, gaps kept
};

// Every record of a FASTA file; none when it cannot be opened, and an empty list when text
// stands before the first label.
std::optional<std::vector<AlignedRecord>> readAlignedRecords(const std::string& path) {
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
      // Blank lines and spaces before the first label are passed over by the test above; only a
      // visible character there gives the empty list.
      if (records.empty()) return std::vector<AlignedRecord>{};
      // One aligner writes lower case; the rows hold the genome's own upper-case letters.
      records.back().text += static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
  }
  return records;
}

// The "\r" matters for files with CRLF line ends, where getline leaves it at the end of the label.
std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r");
  return std::string(text.substr(first, last - first + 1));
}

// Undoes the aligner's work on a row, so that runAligner can compare it with the text it sent.
std::string withoutGaps(const std::string& row) {
  std::string bases;
  std::copy_if(row.begin(), row.end(), std::back_inserter(bases),
               [](char character) { return character != kGap; });
  return bases;
}

// Turns the wait status of std::system into one number as a shell would show it: an exit code as
// it is, a death by signal 9 as 137. -1 means that no child could be started or waited for.
int exitStatusOf(int status) {
  if (status == -1) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return status;
}

// The first number in a version text ("... 5.2 ..." gives 5); 0 when there is none.
int majorVersion(const std::string& text) {
  const auto digit = std::find_if(text.begin(), text.end(), [](char character) {
    return std::isdigit(static_cast<unsigned char>(character));
  });
  int version = 0;
  for (auto it = digit; it != text.end() && std::isdigit(static_cast<unsigned char>(*it)); ++it) {
    // The cap keeps a long run of digits from overflowing int: the largest value before min is
    // 10000009.
    version = std::min(version * 10 + (*it - '0'), 1000000);
  }
  return version;
}

}  // namespace

// framework is kept by reference and must outlive this object. genomeCount() reads framework_,
// which works here because framework_ is declared before allRows_. doalign has to be settled by
// now: were it turned on later, allRows_ would be empty and afterCluster's at() would throw.
ClusterAlignment::ClusterAlignment(const Framework& framework, std::ostream& console,
                                   std::ostream& diagnostics)
    : framework_(framework),
      console_(console),
      diagnostics_(diagnostics),
      clusterTotal_(framework.clusters.size() / 2),
      allRows_(framework.doalign != 0 ? genomeCount() : 0) {}

std::size_t ClusterAlignment::genomeCount() const {
  return static_cast<std::size_t>(framework_.genomeCount);
}

// Nothing is aligned here: a member has the same length in every genome, so its texts add the same
// width to each row.
void ClusterAlignment::appendMemberText(const Cluster& cluster, const Mum& member) {
  for (std::size_t genome = 0; genome < genomeCount(); ++genome) {
    rows_.at(genome) += memberText(framework_, genome, member, cluster.forwardIn(genome));
  }
}

void ClusterAlignment::beforeCluster(const Cluster& cluster) {
  if (!enabled() || cluster.valid == 0) return;
  // Only valid clusters are counted, so the file numbers have no holes: valid, invalid, valid
  // gives cluster1 and cluster2.
  ++counter_;
  // From the second cluster on, the carriage return writes the progress over the line before; the
  // flush is needed because no newline follows.
  if (counter_ > 1) console_ << '\r';
  console_ << "Aligning cluster #" << std::setw(5) << counter_ << " (out of " << clusterTotal_
           << ")" << std::flush;
  rows_.assign(genomeCount(), {});
}

// Needs the rows that beforeCluster set up. The member's text goes in first, then the region, so
// each row reads along the cluster.
void ClusterAlignment::afterRegion(const Cluster& cluster, const Mum& member, const Mum& next) {
  if (!enabled() || cluster.valid == 0) return;
  appendMemberText(cluster, member);
  const std::size_t genomes = genomeCount();
  std::vector<std::string> texts(genomes);
  std::vector<std::size_t> sent;  // the genomes with a region text, in genome order
  std::size_t width = 0;          // W: the longest region text
  for (std::size_t genome = 0; genome < genomes; ++genome) {
    texts[genome] = regionText(framework_, genome, member, next, cluster.forwardIn(genome));
    width = std::max(width, texts[genome].size());
    if (!texts[genome].empty()) sent.push_back(genome);
  }
  // Opened and closed with nothing written for every region, even one that never reaches the
  // aligner; runAligner opens it again to fill it.
  OutputFile(kSequenceFile).close();

  std::vector<std::string> aligned;
  // The aligner runs only for two or more non-empty texts and a longest text of at least two
  // bases; otherwise padding alone does the job.
  if (width >= 2 && sent.size() >= 2 && runAligner(texts, sent, aligned)) {
    // A genome with nothing here gets gaps as wide as the aligned records, so that every row
    // of the cluster keeps one length.
    const std::size_t alignedWidth = aligned.front().size();
    // aligned has no entry for genomes with an empty text, so record moves on only for those in
    // sent. This relies on sent being in genome order.
    std::size_t record = 0;
    for (std::size_t genome = 0; genome < genomes; ++genome) {
      rows_[genome] += texts[genome].empty() ? std::string(alignedWidth, kGap) : aligned[record++];
    }
    return;
  }
  // Nothing to align, or nothing usable came back: each text as it stands, gap-filled to W.
  for (std::size_t genome = 0; genome < genomes; ++genome) {
    // With texts "ACGT", "AC" and "" the width is 4, and the rows gain "ACGT", "AC--" and "----".
    rows_[genome] += padded(texts[genome], width);
  }
}

// sent must not be empty, and texts is indexed by genome while aligned is indexed by place in
// sent. On false, aligned may be partly filled and must not be used.
bool ClusterAlignment::runAligner(const std::vector<std::string>& texts,
                                  const std::vector<std::size_t>& sent,
                                  std::vector<std::string>& aligned) {
  const bool useMafft = framework_.doalign == 1;
  const bool byLabel = !useMafft && modernMuscle();
  {
    OutputFile sequences(kSequenceFile);
    for (std::size_t genome : sent) {
      // The classic layout carries the header lines; a reordering aligner gets labels that are
      // unique in the file instead, so that each record finds its genome again.
      if (byLabel) {
        sequences << '>' << genome << '\n';
      } else {
        sequences << framework_.headers.at(genome) << '\n';
      }
      writeTextBlock(sequences, texts.at(genome));
    }
    sequences.close();
  }
  // A stale alignment from an earlier region must never stand in for this one.
  std::error_code ignored;
  std::filesystem::remove(kAlignmentFile, ignored);

  const std::string& command =
      useMafft ? kMafftCommand : (byLabel ? kModernMuscleCommand : kClassicMuscleCommand);
  // Puts buffered progress text out before the child process can write to the same terminal.
  console_.flush();
  const int status = exitStatusOf(std::system(command.c_str()));
  const auto records = readAlignedRecords(kAlignmentFile);

  // Accepts the answer only with exit status 0, one record per genome sent, no genome named twice,
  // equal widths, and the sent text left once the gaps are taken out. Any miss rejects the whole
  // region, not a single record.
  const auto usable = [&] {
    if (status != 0 || !records || records->size() != sent.size()) return false;
    aligned.assign(sent.size(), {});
    std::vector<bool> filled(sent.size(), false);
    for (std::size_t index = 0; index < records->size(); ++index) {
      // Without labels a record's place in the file is its slot. With labels and sent {0, 2}, a
      // first record labelled "2" goes to slot 1.
      std::size_t slot = index;
      if (byLabel) {
        const std::string label = trimmed((*records)[index].label);
        const auto found = std::find_if(sent.begin(), sent.end(), [&](std::size_t genome) {
          return std::to_string(genome) == label;
        });
        if (found == sent.end()) return false;
        slot = static_cast<std::size_t>(found - sent.begin());
      }
      // As the counts are equal, refusing a second record for a slot also means that no slot is
      // left empty.
      if (filled[slot]) return false;
      filled[slot] = true;
      aligned[slot] = (*records)[index].text;
    }
    for (std::size_t slot = 0; slot < sent.size(); ++slot) {
      if (aligned[slot].size() != aligned.front().size() ||
          withoutGaps(aligned[slot]) != texts.at(sent[slot])) {
        return false;
      }
    }
    return true;
  };
  if (usable()) return true;
  warnOnce(command, status);
  return false;
}

// Asks the program for its version once and keeps the answer in muscle_ for later regions. No
// number in the reply, or no reply at all, gives version 0 and so the classic command line.
bool ClusterAlignment::modernMuscle() {
  if (muscle_ == MuscleKind::unknown) {
    // Removed before the call, so that text from an earlier run cannot be taken for this answer.
    std::error_code ignored;
    std::filesystem::remove(kVersionFile, ignored);
    console_.flush();
    std::system(kMuscleVersionCommand.c_str());
    const int version = majorVersion(readWholeFile(kVersionFile));
    std::filesystem::remove(kVersionFile, ignored);
    muscle_ = version >= 5 ? MuscleKind::modern : MuscleKind::classic;
  }
  return muscle_ == MuscleKind::modern;
}

// Only the first failure is reported, with its command and status; later regions still try the
// aligner and fall back silently.
void ClusterAlignment::warnOnce(const std::string& command, int exitStatus) {
  if (warned_) return;
  warned_ = true;
  printWarning("VORLYN:: warning: the aligner command \"" + command + "\" ended with exit status " +
                   std::to_string(exitStatus) + " and left no usable alignment in " +
                   kAlignmentFile +
                   "; regions the aligner cannot align are written unaligned",
               diagnostics_);
}

void ClusterAlignment::afterLastMember(const Cluster& cluster, const Mum& last) {
  if (!enabled() || cluster.valid == 0) return;
  appendMemberText(cluster, last);
}

// Comes after afterLastMember, when the rows are complete. rows_ is copied, not moved, so rows()
// still shows this cluster until the next beforeCluster.
void ClusterAlignment::afterCluster(const Cluster& cluster) {
  if (!enabled() || cluster.valid == 0) return;
  for (std::size_t genome = 0; genome < genomeCount(); ++genome) {
    allRows_.at(genome) += rows_.at(genome);
  }
  writeRowsFile(framework_.outputDirectory + "/cluster" + std::to_string(counter_) + ".aln",
                framework_.headers, rows_);
  aligned_.push_back({clusterIndex(cluster), rows_});
}

// A reference into the framework's own list is found by its address; a copy of a cluster is found
// by the first equal id.
std::size_t ClusterAlignment::clusterIndex(const Cluster& cluster) const {
  const Cluster* first = framework_.clusters.data();
  const Cluster* last = first + framework_.clusters.size();
  // std::less orders any two pointers, while the built-in < gives no dependable answer for a
  // cluster outside the list.
  const std::less<const Cluster*> before;
  if (!before(&cluster, first) && before(&cluster, last)) {
    return static_cast<std::size_t>(&cluster - first);
  }
  for (std::size_t index = 0; index < framework_.clusters.size(); ++index) {
    if (framework_.clusters[index].id == cluster.id) return index;
  }
  return framework_.clusters.size();
}

// Call it once, after the last afterCluster: the file holds what allRows_ has gathered by then,
// which is empty rows when no cluster was valid.
void ClusterAlignment::afterAllClusters() {
  if (!enabled()) return;
  writeRowsFile(framework_.outputDirectory + "/vorlyn.alltogether.align", framework_.headers,
                allRows_);
  console_ << '\n' << std::flush;
}

// The hooks keep a reference to framework, so it must live as long as they do; progress and
// warning go to the default streams.
std::unique_ptr<ClusterAlignmentHooks> makeClusterAlignment(const Framework& framework) {
  return std::make_unique<ClusterAlignment>(framework);
}

std::string memberText(const Framework& framework, std::size_t genome, const Mum& member,
                       bool forward) {
  return strandText(framework, genome, member.starts.at(genome), member.length, forward);
}

std::string regionText(const Framework& framework, std::size_t genome, const Mum& member,
                       const Mum& next, bool forward) {
  const Stretch between = stretchBetween(member, next, genome, forward);
  // The length is tested before strandText is called, so touching members (0) and overlapping ones
  // (below 0) never reach it.
  if (between.length <= 0) return {};
  return strandText(framework, genome, between.start, between.length, forward);
}

}  // namespace vorlyn
