// The genome loader on arbitrary file contents, against a line-by-line model of the format:
// the first line is the header, lines that open a further record are skipped, and of every
// other byte only the bases (either case) and X, taken as A, are kept, while every byte but a
// blank holds a place in its record's file positions; a carriage return alone ends a line, and
// a leading byte order mark is no part of the text. The first input byte
// chooses the strand. Inputs that open with the gzip magic bytes go through the inflater.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "genome/genome.h"
#include "genome/genome_file.h"
#include "harness.h"

using namespace vorlyn;

namespace {

char forwardBase(char c) {
  switch (c) {
    case 'A':
    case 'a':
    case 'X':
    case 'x':
      return 'A';
    case 'C':
    case 'c':
      return 'C';
    case 'G':
    case 'g':
      return 'G';
    case 'T':
    case 't':
      return 'T';
    default:
      return 0;
  }
}

char complementOf(char base) {
  switch (base) {
    case 'A':
      return 'T';
    case 'C':
      return 'G';
    case 'G':
      return 'C';
    default:
      return 'A';
  }
}

// Where a record's kept bases lie in the file: every byte of a sequence line but a blank
// holds a place.
struct ExpectedRecord {
  std::vector<std::int64_t> kept;  // places of the kept bases, in file order
  std::int64_t places = 0;
};

struct Expected {
  std::string header;
  std::string sequence;
  std::vector<ExpectedRecord> records = std::vector<ExpectedRecord>(1);
  std::size_t residues = 0;  // letters of the sequence lines that are no nucleotide's
};

bool blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text as the loader reads it: a leading UTF-8 byte order mark dropped, a carriage return
// that no line feed follows taken as a line feed.
std::string withLineFeeds(std::string_view original) {
  std::string text(original);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) text[i] = '\n';
  }
  return text;
}

Expected model(std::string_view original, bool reversed) {
  const std::string text = withLineFeeds(original);
  const std::string_view file(text);
  Expected expected;
  const std::size_t headerEnd = std::min(file.find('\n'), file.size());
  expected.header = std::string(file.substr(0, std::min<std::size_t>(headerEnd, 299)));
  if (headerEnd == file.size()) return expected;
  std::size_t lineStart = headerEnd + 1;
  while (lineStart < file.size()) {
    const std::size_t lineEnd = std::min(file.find('\n', lineStart), file.size());
    if (file[lineStart] == '>') {
      expected.records.emplace_back();
    } else {
      for (std::size_t i = lineStart; i < lineEnd; ++i) {
        const char base = forwardBase(file[i]);
        ExpectedRecord& record = expected.records.back();
        if (base != 0) record.kept.push_back(record.places);
        if (std::string_view("EFIJLOPQZefijlopqz").find(file[i]) != std::string_view::npos) {
          ++expected.residues;
        }
        if (!blank(file[i])) ++record.places;
        // X stands for A on both strands: it is taken as A before any complement.
        const bool masked = file[i] == 'X' || file[i] == 'x';
        if (base != 0) expected.sequence += reversed && !masked ? complementOf(base) : base;
      }
    }
    lineStart = lineEnd + 1;
  }
  if (reversed) std::reverse(expected.sequence.begin(), expected.sequence.end());
  return expected;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool reversed = (data[0] & 1) != 0;
  const std::string_view file(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string& path = fuzz::scratchPath("genome.fa");
  fuzz::writeScratch(path, file);

  CIniFile ini("");
  ini.SetEntry("Reference", "file", path);
  // A file that opens with the gzip magic bytes is inflated, not read as text, and one that opens
  // with another format's is refused: the text model does not apply to either, only the
  // loader's own checks do.
  // The magic bytes of the formats that are recognised but not read make the loader refuse the
  // file by name.
  const auto* head = reinterpret_cast<const unsigned char*>(file.data());
  const bool compressed = (file.size() >= 2 && head[0] == 0x1f && head[1] == 0x8b) ||
                          GenomeFile::unreadFormat(head, std::min<std::size_t>(file.size(), 16)) !=
                              nullptr;
  // GenBank, EMBL and FASTQ are told from the first lines and read (or refused) by rules of
  // their own; the text model is FASTA's.
  const bool otherFormat =
      !compressed && genomeFormat(file.data(), file.size()) != GenomeFormat::fasta;
  const Expected expected = model(file, reversed);
  try {
    const LoadedGenomes genomes = loadGenomes(ini, 0, reversed);
    if (compressed || otherFormat) return 0;
    fuzz::check(genomes.sequences.size() == 1 && genomes.headers.size() == 1 &&
                    genomes.paths.size() == 1 && genomes.gcPercentages.size() == 1 &&
                    genomes.atPercentages.size() == 1,
                "one genome, one entry in every list");
    fuzz::check(genomes.sequences[0] == expected.sequence, "the sequence differs from the model");
    fuzz::check(genomes.headers[0] == expected.header, "the header differs from the model");
    const std::vector<SequenceRecord>& records = genomes.records.at(0);
    fuzz::check(records.size() == expected.records.size(), "the record count differs");
    for (std::size_t k = 0; k < records.size(); ++k) {
      const SequenceRecord& record = records[reversed ? records.size() - 1 - k : k];
      const ExpectedRecord& wanted = expected.records[k];
      fuzz::check(record.length == static_cast<std::int64_t>(wanted.kept.size()) &&
                      record.fileLength() == wanted.places,
                  "a record's length differs from the model");
      for (std::size_t b = 0; b < wanted.kept.size(); ++b) {
        const auto offset = static_cast<std::int64_t>(b);
        fuzz::check(record.filePosition(offset) == wanted.kept[b],
                    "a base's place in the file differs from the model");
        const bool gapBefore = b > 0 && wanted.kept[b] - wanted.kept[b - 1] > 1;
        fuzz::check(record.droppedBefore(offset) == gapBefore,
                    "dropped letters are seen between the wrong bases");
      }
    }
    const float total = genomes.gcPercentages[0] + genomes.atPercentages[0];
    fuzz::check(total >= 0 && total <= 100.5f, "the percentages exceed the whole");
  } catch (const FatalError& error) {
    fuzz::judge(error);
    // A file whose sequence lines hold letters no nucleotide text has (E, F, I, J, L, O, P, Q,
    // Z) may be refused as protein.
    fuzz::check(compressed || otherFormat || expected.residues > 0 || expected.sequence.empty(),
                "a file with bases was refused");
  }
  return 0;
}
