#include "refine/match_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>

#include "base/decimal.h"
#include "base/fatal.h"
#include "genome/genome.h"

namespace vorlyn {
namespace {

constexpr std::int64_t kReadRegionLength = 10000;

// A base-10 integer after optional leading blanks, with nothing after it.
std::optional<std::int64_t> parseWholeInteger(std::string_view field) {
  while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
  if (!field.empty() && field.front() == '+') field.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (error != std::errc() || end != field.data() + field.size() || field.empty()) return {};
  return value;
}

[[noreturn]] void rejectLine(const std::string& path, std::size_t lineNumber,
                             const std::string& what) {
  fail("ERROR: " + path + " line " + std::to_string(lineNumber) + ": " + what);
}

}  // namespace

void appendMatchFileHeader(std::string& out, const std::vector<std::string>& genomes) {
  std::int64_t longest = 0;
  std::string lengths;
  for (const std::string& genome : genomes) {
    const auto length = static_cast<std::int64_t>(genome.size());
    longest = std::max(longest, length);
    appendNumber(lengths, static_cast<std::uint64_t>(length));
    lengths += ',';
  }
  appendNumber(out, longest);
  out += '\n';
  out += lengths;
  out += '\n';
}

void appendMatchLine(std::string& out, const Mum& mum, std::size_t genomeCount,
                     bool signByStrand) {
  for (std::size_t g = 0; g < genomeCount; ++g) {
    const std::int64_t start = mum.starts.at(g);
    appendNumber(out, signByStrand && mum.strands.at(g) == 0 ? -start : start);
    out += "  ";
  }
  appendNumber(out, mum.length);
  out += '\n';
}

void appendMatchGroup(std::string& out, const Mum& mum, const std::vector<std::string>& genomes,
                      bool followStrands) {
  appendMatchLine(out, mum, genomes.size(), false);
  for (std::size_t g = 0; g < genomes.size(); ++g) {
    const std::string& sequence = genomes[g];
    const std::int64_t start = mum.starts.at(g);
    if (start < 0 || start > static_cast<std::int64_t>(sequence.size()) || mum.length < 0) {
      failInternal("stretch " + std::to_string(start) + "+" + std::to_string(mum.length) +
                   " lies outside genome " + std::to_string(g + 1));
    }
    const std::string_view stretch = std::string_view(sequence).substr(
        static_cast<std::size_t>(start), static_cast<std::size_t>(mum.length));
    if (!followStrands || mum.strands.at(g) != 0) {
      out += stretch;
    } else {
      out += reverseComplement(stretch);
    }
    out += '\n';
  }
}

namespace {

// The text of a match in one genome as a run writes it: forward, or, in a MUM file, the reverse
// complement for a match on the other strand. Either spelling is the match's.
bool spellsMatch(std::string_view text, const std::string& genome, const Mum& match,
                 std::size_t g) {
  const std::string_view forward = std::string_view(genome).substr(
      static_cast<std::size_t>(match.starts.at(g)), static_cast<std::size_t>(match.length));
  return text == forward || equalsReverseComplement(text, forward);
}

std::string_view stretchOf(const std::string& genome, const Mum& match, std::size_t g) {
  return std::string_view(genome).substr(static_cast<std::size_t>(match.starts.at(g)),
                                         static_cast<std::size_t>(match.length));
}

// The strand of every genome of a match, which neither layout writes down: the reference reads
// it forward, and another genome is on the reverse strand when its stretch is the reference's
// text reverse-complemented. A stretch that reads the same on both strands (its own reverse
// complement) cannot tell them apart and is taken as forward. The first genome whose stretch is
// neither the reference's text nor its reverse complement, or 0 when every genome agrees.
std::size_t recoverStrands(Mum& match, const std::vector<std::string>& genomes) {
  const std::string_view reference = stretchOf(genomes.at(0), match, 0);
  match.strands.assign(genomes.size(), 1);
  for (std::size_t g = 1; g < genomes.size(); ++g) {
    const std::string_view stretch = stretchOf(genomes[g], match, g);
    if (stretch == reference) continue;
    if (!equalsReverseComplement(reference, stretch)) return g;
    match.strands[g] = 0;
  }
  return 0;
}

bool isBlank(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The length field: an integer after optional blanks; after receives whatever follows it
// but blanks.
std::optional<std::int64_t> parseLength(std::string_view field, std::string& after) {
  const std::size_t first = field.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const std::size_t blank = field.find_first_of(" \t", first);
  if (blank != std::string_view::npos) {
    const std::size_t rest = field.find_first_not_of(" \t", blank);
    if (rest != std::string_view::npos) after = std::string(field.substr(rest));
    field = field.substr(0, blank);
  }
  return parseWholeInteger(field);
}

}  // namespace

std::vector<Mum> readMatchFile(const std::string& path, const std::vector<std::string>& genomes) {
  // A device or a pipe may never end (and a pipe's open waits for a writer): only a regular
  // file is read.
  std::error_code kindError;
  const auto kind = std::filesystem::status(path, kindError).type();
  if (!kindError && kind != std::filesystem::file_type::regular &&
      kind != std::filesystem::file_type::directory) {
    fail("ERROR: Cannot read match file: " + path + " (not a regular file: it may never end)");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("ERROR: Cannot open match file: " + path);
  // A path that opens but cannot be read (a directory) makes the stream buffer throw.
  std::string content;
  try {
    content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::ios_base::failure&) {
    fail("ERROR: Cannot read match file: " + path);
  }
  if (in.bad()) fail("ERROR: Cannot read match file: " + path);
  // Every file Step 7 writes starts with two header lines; nothing at all is no such file.
  if (content.empty()) fail("ERROR: Match file is empty: " + path);

  // The header names the genome lengths the file was written for; other genomes would read
  // its starts as other places.
  std::string header;
  appendMatchFileHeader(header, genomes);
  const std::size_t firstLineEnd = header.find('\n');
  const std::string_view wantedLines[2] = {
      std::string_view(header).substr(0, firstLineEnd),
      std::string_view(header).substr(firstLineEnd + 1, header.size() - firstLineEnd - 2)};

  const std::size_t genomeCount = genomes.size();
  std::vector<Mum> matches;
  std::size_t groupLine = 0;  // the line of the current match's coordinate line
  // Each match once: a repeated group would be clustered, counted and exported twice.
  std::map<std::vector<std::int64_t>, std::size_t> lineOfMatch;
  std::size_t lineStart = 0;
  std::size_t lineIndex = 0;  // 0-based line of the file
  while (lineStart < content.size()) {
    std::size_t lineEnd = content.find('\n', lineStart);
    const bool lastLineOpen = lineEnd == std::string::npos;
    if (lastLineOpen) lineEnd = content.size();
    std::string_view line(content.data() + lineStart, lineEnd - lineStart);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t lineNumber = lineIndex + 1;
    const std::size_t bodyLine = lineIndex >= 2 ? lineIndex - 2 : 0;
    const std::size_t placeInGroup = bodyLine % (genomeCount + 1);
    // Blank lines at the end, as an editor may leave them, end the file; one inside it is a
    // line lost.
    const bool restBlank =
        isBlank(line) && content.find_first_not_of(" \t\r\n", lineEnd) == std::string::npos;
    if (lineIndex < 2) {
      if (line != wantedLines[lineIndex]) {
        rejectLine(path, lineNumber,
                   std::string(lineIndex == 0 ? "the longest genome length is not "
                                              : "the genome lengths are not ") +
                       std::string(wantedLines[lineIndex]) +
                       " as for this run's genomes: the file belongs to other genomes");
      }
    } else if (placeInGroup != 0) {
      // A text line: the match's text in genome placeInGroup - 1.
      const std::size_t g = placeInGroup - 1;
      Mum& match = matches.back();
      if (restBlank) break;  // the missing texts are named below
      if (line.size() != static_cast<std::size_t>(match.length)) {
        if (lastLineOpen && line.size() < static_cast<std::size_t>(match.length)) {
          rejectLine(path, lineNumber, "the file ends inside this line (truncated?)");
        }
        rejectLine(path, lineNumber,
                   "the text of genome " + std::to_string(g + 1) + " holds " +
                       std::to_string(line.size()) + " letters, but line " +
                       std::to_string(groupLine) + " gives the length " +
                       std::to_string(match.length));
      }
      if (!spellsMatch(line, genomes[g], match, g)) {
        rejectLine(path, lineNumber,
                   "the text of genome " + std::to_string(g + 1) + " is not the genome's text at " +
                       std::to_string(match.starts.at(g)) +
                       ": the file belongs to other genomes");
      }
      if (g + 1 == genomeCount) {
        const std::size_t differing = recoverStrands(match, genomes);
        if (differing != 0) {
          rejectLine(path, groupLine,
                     "no match: the text of genome " + std::to_string(differing + 1) + " at " +
                         std::to_string(match.starts.at(differing)) +
                         " is neither the text of genome 1 at " +
                         std::to_string(match.starts.at(0)) + " nor its reverse complement");
        }
      }
    } else if (restBlank) {
      break;
    } else if (isBlank(line)) {
      rejectLine(path, lineNumber,
                 "the line is blank, but the coordinate line of a match belongs here");
    } else if (lastLineOpen) {
      // Text after the last line feed is a match cut off by a truncated copy, which must not
      // vanish without a word.
      rejectLine(path, lineNumber, "the file ends inside this line (truncated?)");
    } else {
      const std::size_t lastSeparator = line.rfind("  ");
      if (lastSeparator == std::string_view::npos) {
        rejectLine(path, lineNumber, "expected " + std::to_string(genomeCount) +
                                         " starts and a length separated by two spaces");
      }
      std::vector<std::int64_t> starts;
      std::size_t fieldStart = 0;
      while (fieldStart <= lastSeparator) {
        const std::size_t separator = line.find("  ", fieldStart);
        const auto start = parseWholeInteger(line.substr(fieldStart, separator - fieldStart));
        if (!start) rejectLine(path, lineNumber, "a start is not an integer");
        starts.push_back(*start);
        fieldStart = separator + 2;
      }
      std::string after;
      const auto length = parseLength(line.substr(lastSeparator + 2), after);
      if (!length) rejectLine(path, lineNumber, "the length is not an integer");
      if (!after.empty()) {
        rejectLine(path, lineNumber,
                   "\"" + after + "\" follows the length; a coordinate line ends with it");
      }
      if (starts.size() != genomeCount) {
        rejectLine(path, lineNumber, "expected " + std::to_string(genomeCount) + " starts, found " +
                                         std::to_string(starts.size()));
      }
      for (std::size_t g = 0; g < genomeCount; ++g) {
        const auto genomeLength = static_cast<std::int64_t>(genomes[g].size());
        if (starts[g] < 0 || *length < 0 || starts[g] > genomeLength - *length) {
          rejectLine(path, lineNumber, "match reaches outside genome " + std::to_string(g + 1));
        }
      }
      std::vector<std::int64_t> key = starts;
      key.push_back(*length);
      const auto [earlier, isNew] = lineOfMatch.emplace(std::move(key), lineNumber);
      if (!isNew) {
        rejectLine(path, lineNumber,
                   "the match of line " + std::to_string(earlier->second) +
                       " again; a match file holds each match once");
      }
      groupLine = lineNumber;
      Mum match(std::move(starts), *length);
      match.regionLength = kReadRegionLength;
      matches.push_back(std::move(match));
    }
    lineStart = lineEnd + 1;
    ++lineIndex;
  }
  if (lineIndex < 2) {
    rejectLine(path, lineIndex + 1, "the header line is missing (truncated?)");
  }
  // Every match carries its text in every genome; a group without them is a truncated file.
  const std::size_t placeInGroup = (lineIndex - 2) % (genomeCount + 1);
  if (placeInGroup != 0) {
    rejectLine(path, lineIndex + 1,
               "the text of genome " + std::to_string(placeInGroup) + " is missing (truncated?)");
  }
  // Both layouts are written only by a run that kept matches; a file of headers alone would let
  // the run go on to an empty result.
  if (matches.empty()) {
    rejectLine(path, lineIndex + 1, "no match follows the two header lines");
  }
  return matches;
}

}  // namespace vorlyn
