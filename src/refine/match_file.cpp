#include "refine/match_file.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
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
  if (text == forward) return true;
  return text.size() == forward.size() && text == reverseComplement(forward);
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
      if (!spellsMatch(line, genomes[g], matches.back(), g)) {
        rejectLine(path, lineNumber,
                   "the text of genome " + std::to_string(g + 1) + " is not the genome's text at " +
                       std::to_string(matches.back().starts.at(g)) +
                       ": the file belongs to other genomes");
      }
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
      std::string_view lengthField = line.substr(lastSeparator + 2);
      lengthField = lengthField.substr(0, lengthField.find(' '));
      const auto length = parseWholeInteger(lengthField);
      if (!length) rejectLine(path, lineNumber, "the length is not an integer");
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
  return matches;
}

}  // namespace vorlyn
