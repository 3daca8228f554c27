/*
 * Writes a plan as lines of a key and its values, closed by a checksum line, and reads it back
 * strictly. planText and readPlanFile mirror each other line by line, so a line added or moved in
 * one must be in the other too. Reading first checks the header, then the checksum over the body,
 * and only then parses the lines through PlanLines, which uses them up from the front. The batch
 * count is stored but must equal what planBatches derives from the other values.
 */
#include "jobs/plan_file.h"

#include <cerrno>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>

#include "base/sequence_record.h"

namespace vorlyn {
namespace {

// Both the first line of the file and a key with one value: readPlanFile compares it whole, then
// reads it again as a line whose key is the part before the space.
constexpr std::string_view kHeader = "vorlyn-plan 2";
constexpr std::string_view kChecksumKey = "checksum ";

std::string hexText(std::uint64_t number) {
  // Sixteen digits and the closing null. Leading zeros are kept, so 255 becomes 00000000000000ff,
  // the fixed width hexNumber insists on.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(number));
  return text;
}

// The lines of a plan read one by one, each against what planText writes there; anything else
// is damage, named by what was expected.
class PlanLines {
 public:
  // Only a view of the text is kept, and the words handed out by line() point into it too, so the
  // text has to outlive both.
  PlanLines(std::string path, std::string_view text) : path_(std::move(path)), text_(text) {}

  [[noreturn]] void damaged(const std::string& what) const {
    failDamagedWorkFile(path_, what);
  }

  // The next line, which must be the words key and then `values` more.
  std::vector<std::string_view> line(std::string_view key, std::size_t values) {
    const std::size_t end = text_.find('\n');
    if (end == std::string_view::npos) {
      damaged(std::string("it ends before its line \"").append(key).append("\""));
    }
    const std::string_view line = text_.substr(0, end);
    text_.remove_prefix(end + 1);
    std::vector<std::string_view> words;
    // Splits at every single space, so a doubled or trailing space yields an empty word and the
    // count below fails: "windows 3 " gives three words, not two. The last word ends at the line's
    // size, which moves the position past it and stops the loop.
    for (std::size_t at = 0; at <= line.size();) {
      const std::size_t space = std::min(line.find(' ', at), line.size());
      words.push_back(line.substr(at, space - at));
      at = space + 1;
    }
    if (words.size() != values + 1 || words[0] != key) {
      damaged(std::string("\"").append(line).append("\" where its line \"").append(key).append(
          "\" belongs"));
    }
    words.erase(words.begin());
    return words;
  }

  // A whole number from least to most, in decimal digits only: no sign, so no "-3" wraps
  // around to a count of billions.
  std::uint64_t number(std::string_view key, std::string_view text, std::uint64_t least,
                       std::uint64_t most) const {
    std::uint64_t value = 0;
    const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for 64 bits lands here as well, since from_chars reports it as an error.
    // Leading zeros pass.
    if (!digits || error != std::errc() || end != text.data() + text.size()) {
      damaged(std::string(key) + " \"" + std::string(text) + "\" is not a whole number");
    }
    if (value < least || value > most) {
      damaged(std::string(key) + " " + std::string(text) + " is outside " + std::to_string(least) +
              " to " + std::to_string(most));
    }
    return value;
  }

  // Accepts just what hexText writes, 16 lowercase digits, which always fit in 64 bits.
  std::uint64_t hexNumber(std::string_view key, std::string_view text) const {
    std::uint64_t value = 0;
    const bool digits = text.size() == 16 && text.find_first_not_of("0123456789abcdef") ==
                                                  std::string_view::npos;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (!digits || error != std::errc() || end != text.data() + text.size()) {
      damaged(std::string(key) + " \"" + std::string(text) + "\" is not 16 hexadecimal digits");
    }
    return value;
  }

  bool done() const { return text_.empty(); }

 private:
  std::string path_;
  std::string_view text_;
};

}  // namespace

// Genome 0 is the reference and the rest are queries, split into batches with the last one
// possibly smaller: 10 genomes at batch size 4 give 9 queries and 2 + 1 = 3 batches. Rounding up
// by the remainder avoids adding to batchSize, which may be as large as UINT64_MAX and would
// overflow. Without windows there are no batches.
std::uint64_t planBatches(std::uint64_t genomeCount, std::uint64_t batchSize,
                          std::uint64_t windows) {
  const std::uint64_t queries = genomeCount == 0 ? 0 : genomeCount - 1;
  return windows == 0 || batchSize == 0 ? 0 : queries / batchSize + (queries % batchSize != 0);
}

std::string planText(const Plan& plan) {
  std::string text = std::string(kHeader) + "\nfingerprint " + hexText(plan.fingerprint) +
                     "\ngenomes " + std::to_string(plan.genomes.size()) + "\nbatch-size " +
                     std::to_string(plan.batchSize) + "\nwindows " + std::to_string(plan.windows) +
                     "\nbatches " + std::to_string(plan.batches) + "\n";
  for (std::size_t k = 0; k < plan.genomes.size(); ++k) {
    const GenomeDigest& digest = plan.genomes[k];
    text += "genome " + std::to_string(k) + " " + std::to_string(digest.length) + " " +
            hexText(digest.checksum) + "\nrecords " + std::to_string(k) + " " +
            hexText(digest.layout) + "\n";
  }
  text += "end\n";
  // The checksum is taken over everything up to and including the newline after "end", the same
  // bytes readPlanFile cuts out as the body.
  return text + std::string(kChecksumKey) + hexText(workChecksum(0, text)) + "\n";
}

Plan readPlanFile(const std::string& path) {
  const std::string bytes = workFileBytes(path, "run the plan job first");
  // Tested ahead of the checksum, so a file with another header is reported as a foreign plan and
  // not as a damaged one.
  if (!bytes.starts_with(std::string(kHeader) + "\n")) {
    refuseWorkFile(path, "is not a plan of this vorlyn: run the plan job again");
  }
  // The checksum line, last, covers every byte before it.
  const std::size_t last = bytes.size() < 2 ? std::string::npos : bytes.rfind('\n', bytes.size() - 2);
  const std::string_view checksumLine =
      last == std::string::npos ? std::string_view() : std::string_view(bytes).substr(last + 1);
  if (!bytes.ends_with('\n') || !checksumLine.starts_with(kChecksumKey)) {
    refuseWorkFile(path, "is truncated: its checksum line is missing; run the plan job again");
  }
  const std::string body = bytes.substr(0, last + 1);
  PlanLines lines(path, body);
  const std::string_view written =
      checksumLine.substr(kChecksumKey.size(), checksumLine.size() - kChecksumKey.size() - 1);
  if (lines.hexNumber("checksum", written) != workChecksum(0, body)) {
    refuseWorkFile(path, "is damaged: its checksum does not match its body; run the plan job again");
  }

  Plan plan;
  lines.line(kHeader.substr(0, kHeader.find(' ')), 1);
  plan.fingerprint = lines.hexNumber("fingerprint", lines.line("fingerprint", 1)[0]);
  // Two lines a genome: a count larger than the file could hold is damage before any is read.
  const std::uint64_t genomeCount =
      lines.number("genomes", lines.line("genomes", 1)[0], 1, body.size() / 4);
  plan.batchSize = lines.number("batch-size", lines.line("batch-size", 1)[0], 1, UINT64_MAX);
  // Kept as text for now, because their limits depend on the genomes that follow: the windows on
  // the length of genome 0, the batches on the window count.
  const std::string_view windows = lines.line("windows", 1)[0];
  const std::string_view batches = lines.line("batches", 1)[0];
  for (std::uint64_t k = 0; k < genomeCount; ++k) {
    const std::string key = std::to_string(k);
    const std::vector<std::string_view> genome = lines.line("genome", 3);
    // Compared as text, so a number written differently, such as 00 for 0, is refused, as are
    // genomes out of order or repeated.
    if (genome[0] != key) lines.damaged("genome " + std::string(genome[0]) + " where genome " + key + " belongs");
    GenomeDigest digest;
    digest.length = lines.number("genome " + key + " length", genome[1], 1, kLongestGenome);
    digest.checksum = lines.hexNumber("genome " + key + " checksum", genome[2]);
    const std::vector<std::string_view> records = lines.line("records", 2);
    if (records[0] != key) lines.damaged("records " + std::string(records[0]) + " where records " + key + " belong");
    digest.layout = lines.hexNumber("genome " + key + " records", records[1]);
    plan.genomes.push_back(digest);
  }
  lines.line("end", 0);
  if (!lines.done()) lines.damaged("lines after its end");
  // A window holds a base of the reference at least.
  plan.windows = lines.number("windows", windows, 0, plan.genomes[0].length);
  const std::uint64_t expected = planBatches(genomeCount, plan.batchSize, plan.windows);
  // With the same value as least and most, any other count is damage: where 3 batches are derived,
  // a stored 4 is reported as outside 3 to 3.
  plan.batches = lines.number("batches", batches, expected, expected);
  return plan;
}

}  // namespace vorlyn
