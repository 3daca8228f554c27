#include "genome/genome.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <exception>
#include <memory>
#include <new>
#include <optional>

#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include "base/console.h"
#include "base/fatal.h"
#include "base/unique_names.h"
#include "genome/flat_file.h"
#include "genome/genome_file.h"

namespace vorlyn {
namespace {

constexpr std::size_t kHeaderCapacity = 299;       // header characters kept per genome
constexpr std::size_t kReadBlock = std::size_t{1} << 20;
constexpr std::size_t kNameCapacity = 1000;        // record-name characters kept

using ByteTable = std::array<char, 256>;

// What each byte of a genome file contributes to the stored sequence: the base (forward) or
// its complement (reversed); 0 for a byte that is not sequence. The masking letter X stands
// for A in both directions, it is not complemented.
ByteTable makeBaseTable(bool complemented) {
  ByteTable table{};
  const char forward[] = "ACGT";
  const char complement[] = "TGCA";
  for (int k = 0; k < 4; ++k) {
    const char base = complemented ? complement[k] : forward[k];
    table[static_cast<unsigned char>(forward[k])] = base;
    table[static_cast<unsigned char>(forward[k] - 'A' + 'a')] = base;
  }
  table[static_cast<unsigned char>('X')] = 'A';
  table[static_cast<unsigned char>('x')] = 'A';
  return table;
}

// Complement of A, C, G, T in either case; every other byte, X included, is dropped.
const ByteTable& complementBases() {
  static const ByteTable table = [] {
    ByteTable complement = makeBaseTable(true);
    complement[static_cast<unsigned char>('X')] = 0;
    complement[static_cast<unsigned char>('x')] = 0;
    return complement;
  }();
  return table;
}

// Appends the bases of text, mapped through table, to sequence; returns the count of bytes of
// each value so the letters can be counted afterwards.
void appendMapped(const char* text, std::size_t size, const ByteTable& table,
                  std::string& sequence, std::array<std::size_t, 256>& byteCounts) {
  const std::size_t oldSize = sequence.size();
  sequence.resize(oldSize + size);
  char* out = sequence.data() + oldSize;
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    ++byteCounts[byte];
    const char base = table[byte];
    *out = base;
    out += base != 0;
  }
  sequence.resize(static_cast<std::size_t>(out - sequence.data()));
}

// Line breaks and blanks hold no place in a record; every other byte of a sequence line does.
constexpr std::array<unsigned char, 6> kBlankBytes = {' ', '\t', '\n', '\v', '\f', '\r'};

bool holdsPlace(unsigned char byte) {
  return std::find(kBlankBytes.begin(), kBlankBytes.end(), byte) == kBlankBytes.end();
}

// Offset of the first byte equal to wanted in block[from, size), or size when there is none.
std::size_t findByte(const char* block, std::size_t from, std::size_t size, char wanted) {
  const void* found = std::memchr(block + from, wanted, size - from);
  return found == nullptr ? size
                          : static_cast<std::size_t>(static_cast<const char*>(found) - block);
}

// The letters of protein sequences that nucleotide text never holds: none is a base (A C G T
// U), an ambiguity code (B D H K M N R S V W Y) or the masking X.
constexpr std::string_view kResidueLetters = "EFIJLOPQZefijlopqz";

// A file is taken for protein when at least one of every kResidueShare letters of its sequence
// lines is one of kResidueLetters. Nucleotide text, with any runs of N and any ambiguity codes,
// has none of them; the residues of a protein make up about a third of its letters. The share
// is that of the whole file, so that a few stray letters in a short record of a genome leave
// it read as before.
constexpr std::int64_t kResidueShare = 10;

// One genome file, fed block by block: the first line is the header, every later line is
// sequence text except a line that opens a further record (">"), which is skipped.
class GenomeTextReader {
 public:
  GenomeTextReader(bool reversed, const std::string& path)
      : table(makeBaseTable(reversed)), path_(path) {}

  void feed(const char* block, std::size_t size) {
    std::size_t pos = 0;
    if (inHeader) pos = takeHeader(block, size);
    while (pos < size) {
      if (skippingRecordLine) {
        const std::size_t newline = findByte(block, pos, size, '\n');
        takeName(block + pos, (newline == size ? size : newline) - pos);
        if (newline == size) return;
        pos = newline + 1;
        skippingRecordLine = false;
        atLineStart = true;
        continue;
      }
      if (atLineStart && block[pos] == '>') {
        skippingRecordLine = true;
        ++recordCount;
        startRecord();
        ++pos;
        continue;
      }
      const std::size_t end = nextRecordLine(block, pos, size);
      const std::size_t keptBefore = sequence.size();
      const std::size_t blanksBefore = blankCount();
      appendMapped(block + pos, end - pos, table, sequence, byteCounts);
      // Bytes neither kept nor blank are letters that hold a place in the file.
      if ((sequence.size() - keptBefore) + (blankCount() - blanksBefore) != end - pos) {
        noteDropped(block + pos, end - pos,
                    static_cast<std::int64_t>(keptBefore) - records_.back().start);
      }
      atLineStart = block[end - 1] == '\n';
      pos = end;
    }
  }

  // The end of the file: a file of protein is refused, by the first record whose own letters
  // reach the share of residues (one does when the whole file does).
  void finish() {
    if (records_.empty()) return;
    countResidues();
    if (residuesBefore_ == 0 || residuesBefore_ * kResidueShare < lettersBefore_) return;
    fail("ERROR: Cannot read genome file: " + path_,
         "ERROR: genome file " + path_ + " holds protein sequences (record " + proteinRecord_ +
             "), not nucleotides");
  }

  // The records with their names and their starts in the (unreversed) sequence; the lengths
  // follow from the next start once the whole file is read. Called once, at the end.
  std::vector<SequenceRecord> finishedRecords() {
    closeDroppedRun();
    std::vector<SequenceRecord> records = std::move(records_);
    for (std::size_t k = 0; k < records.size(); ++k) {
      const std::int64_t end = k + 1 < records.size()
                                   ? records[k + 1].start
                                   : static_cast<std::int64_t>(sequence.size());
      records[k].length = end - records[k].start;
    }
    return records;
  }

  std::string header;
  std::string sequence;
  std::array<std::size_t, 256> byteCounts{};
  std::size_t recordCount = 1;

 private:
  // The whole first line is the header, however long; only its start is kept. It also names
  // the first record, with or without a leading ">".
  std::size_t takeHeader(const char* block, std::size_t size) {
    const std::size_t lineEnd = findByte(block, 0, size, '\n');
    const std::size_t room = kHeaderCapacity - std::min(kHeaderCapacity, header.size());
    if (records_.empty()) {
      startRecord();
      if (lineEnd > 0 && block[0] == '>') {
        takeName(block + 1, lineEnd - 1);
      } else {
        takeName(block, lineEnd);
      }
    } else {
      takeName(block, lineEnd);
    }
    header.append(block, std::min(room, lineEnd));
    if (lineEnd == size) return size;
    inHeader = false;
    return lineEnd + 1;
  }

  void startRecord() {
    if (!records_.empty()) countResidues();
    closeDroppedRun();
    records_.push_back({{}, static_cast<std::int64_t>(sequence.size()), 0});
    nameDone_ = false;
  }

  // The name is the first word of the record's header line: blanks before it are skipped, the
  // first blank (or carriage return) after it ends it.
  void takeName(const char* text, std::size_t size) {
    std::string& name = records_.back().name;
    for (std::size_t i = 0; i < size && !nameDone_; ++i) {
      const bool blank = std::isspace(static_cast<unsigned char>(text[i])) != 0;
      if (blank && name.empty()) continue;
      if (blank) {
        nameDone_ = true;
      } else if (name.size() < kNameCapacity) {
        name += text[i];
      }
    }
  }

  // Notes the letters of text[0, size) that the table drops, by the count of kept bases of the
  // record before them (keptBefore at the start of text). Only called for text that holds such
  // a letter, so text of bases and line breaks alone costs nothing more. A run is noted in the
  // record once it is closed, whole, so that runs of one pattern can share an entry.
  void noteDropped(const char* text, std::size_t size, std::int64_t keptBefore) {
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (table[byte] != 0) {
        ++keptBefore;
      } else if (holdsPlace(byte)) {
        if (runLetters_ != 0 && runBefore_ != keptBefore) closeDroppedRun();
        if (runLetters_ == 0) runBefore_ = keptBefore;
        ++runLetters_;
      }
    }
  }

  void closeDroppedRun() {
    if (runLetters_ == 0) return;
    records_.back().noteDropped(runBefore_, runLetters_);
    runLetters_ = 0;
  }

  // End of the sequence text that starts at pos: the start of the next line that opens a
  // record, or the block end. A ">" inside a line is an ordinary non-base byte.
  static std::size_t nextRecordLine(const char* block, std::size_t pos, std::size_t size) {
    for (std::size_t at = findByte(block, pos, size, '>'); at < size;
         at = findByte(block, at + 1, size, '>')) {
      if (at > pos && block[at - 1] == '\n') return at;
    }
    return size;
  }

  // A protein file would run to no match at all, or to a few chance ones, instead of an error:
  // the letters of each record are counted once the record ends, from the counts kept anyway.
  void countResidues() {
    std::int64_t residues = 0;
    std::int64_t letters = 0;
    for (const char letter : kResidueLetters) residues += countOf(letter);
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
      letters += countOf(letter) + countOf(static_cast<char>(letter - 'A' + 'a'));
    }
    const std::int64_t recordResidues = residues - residuesBefore_;
    const std::int64_t recordLetters = letters - lettersBefore_;
    residuesBefore_ = residues;
    lettersBefore_ = letters;
    if (recordResidues == 0 || recordResidues * kResidueShare < recordLetters) return;
    if (!proteinRecord_.empty()) return;
    const std::string& name = records_.back().name;
    proteinRecord_ = name.empty() ? "record" + std::to_string(records_.size()) : name;
  }

  std::int64_t countOf(char letter) const {
    return static_cast<std::int64_t>(byteCounts[static_cast<unsigned char>(letter)]);
  }

  // Sequence-line bytes seen so far that hold no place in the file.
  std::size_t blankCount() const {
    std::size_t blanks = 0;
    for (const unsigned char blank : kBlankBytes) blanks += byteCounts[blank];
    return blanks;
  }

  ByteTable table;
  std::string path_;
  std::vector<SequenceRecord> records_;
  std::int64_t residuesBefore_ = 0;  // kResidueLetters and all letters before the open record
  std::int64_t lettersBefore_ = 0;
  std::string proteinRecord_;  // the first record whose letters reach the share of residues
  std::int64_t runBefore_ = 0;   // the open run of dropped letters: kept bases before it
  std::int64_t runLetters_ = 0;  // and its letters so far (0: no run is open)
  bool nameDone_ = false;
  bool inHeader = true;
  bool atLineStart = true;
  bool skippingRecordLine = false;
};

// The text of a genome file as the reader takes it: a carriage return that no line feed follows
// (the line end of old Mac text) ends a line as a line feed does, and a UTF-8 byte order mark
// at the very start is dropped, so that it does not become part of the first record's name. A
// carriage return before a line feed stays, so a Windows file reads as before (its header line
// keeps it). Neither byte holds a place in a record, so file positions do not move.
class LineEndCleaner {
 public:
  // Hands block on to reader; a carriage return that ends the block waits for the next block,
  // which tells whether a line feed follows it.
  template <class Reader>
  void feed(char* block, std::size_t size, Reader& reader) {
    std::size_t from = 0;
    if (atStart_) {
      atStart_ = false;
      if (size >= 3 && std::memcmp(block, "\xEF\xBB\xBF", 3) == 0) from = 3;
    }
    if (from == size) return;
    if (heldReturn_) {
      heldReturn_ = false;
      reader.feed(block[from] == '\n' ? "\r" : "\n", 1);
    }
    for (std::size_t at = findByte(block, from, size, '\r'); at + 1 < size;
         at = findByte(block, at + 1, size, '\r')) {
      if (block[at + 1] != '\n') block[at] = '\n';
    }
    if (block[size - 1] == '\r') {
      heldReturn_ = true;
      --size;
    }
    if (size > from) reader.feed(block + from, size - from);
  }

  // The end of the file: a carriage return held back ends the last line.
  template <class Reader>
  void finish(Reader& reader) {
    if (heldReturn_) reader.feed("\n", 1);
    heldReturn_ = false;
  }

 private:
  bool atStart_ = true;
  bool heldReturn_ = false;
};

// A GenBank or EMBL file on its way to the reader, as the FASTA text of its records.
class FlatFileReader {
 public:
  FlatFileReader(GenomeFormat format, const std::string& path, GenomeTextReader& reader)
      : translator_(format, path), reader_(reader) {}

  void feed(const char* text, std::size_t size) {
    fasta_.clear();
    translator_.translate(text, size, fasta_);
    if (!fasta_.empty()) reader_.feed(fasta_.data(), fasta_.size());
  }

  void finish() {
    fasta_.clear();
    translator_.finish(fasta_);
    if (!fasta_.empty()) reader_.feed(fasta_.data(), fasta_.size());
  }

 private:
  FlatFileTranslator translator_;
  GenomeTextReader& reader_;
  std::string fasta_;
};

// The records as the stored sequence holds them, named by nameRecords. A reversed genome is
// stored as the reverse complement of the whole joined text: its last record comes first, so
// the records are listed in stored order (file order reversed), each marked as read on its
// reverse strand.
std::vector<SequenceRecord> storedRecords(std::vector<SequenceRecord> records, bool reversed) {
  nameRecords(records);
  if (!reversed) return records;
  std::int64_t total = 0;
  for (const auto& record : records) total += record.length;
  for (auto& record : records) {
    record.start = total - record.start - record.length;
    record.reversed = true;
  }
  std::reverse(records.begin(), records.end());
  return records;
}

// The console line is fixed; standard error says what was wrong with the path.
[[noreturn]] void failToOpen(const std::string& cannotOpen, const std::string& path,
                             const std::string& setting, const char* reason) {
  if (path.empty()) {
    fail(cannotOpen, "ERROR: no genome file given: set " + setting + " in the ini file");
  }
  fail(cannotOpen, "ERROR: Cannot open genome file: " + path + " (" + reason + ")");
}

const char* fileKind(mode_t mode) {
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a pipe (FIFO)";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Opens a genome file for reading. Only a regular file is read: a device such as /dev/zero or
// a pipe may never end. The open does not wait for a pipe's writer, so the refusal is at once.
std::FILE* openGenomeFile(const std::string& path, const std::string& setting,
                          const std::string& cannotOpen, struct stat& status) {
  errno = 0;
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) failToOpen(cannotOpen, path, setting, std::strerror(errno));
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int reason = errno;
    ::close(descriptor);
    if (S_ISDIR(status.st_mode)) failToOpen(cannotOpen, path, setting, std::strerror(EISDIR));
    fail(cannotOpen, "ERROR: Cannot open genome file: " + path + " (" +
                         (reason != 0 ? std::string(std::strerror(reason))
                                      : std::string(fileKind(status.st_mode)) +
                                            ", not a regular file: it may never end") +
                         ")");
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(descriptor, "rb");
  if (file == nullptr) {
    const int reason = errno;
    ::close(descriptor);
    failToOpen(cannotOpen, path, setting, std::strerror(reason));
  }
  return file;
}

// A genome compressed in a format that is not read would be taken as text: its bytes hold a few
// letters that look like bases, and the run would go on to wrong results. Every genome file's
// first bytes are looked at before any genome is read, so such a file is refused at once. A
// file that cannot be opened, or is not a regular file, is left to the loading that follows,
// which says what is wrong with it in its place.
void refuseUnreadCompression(const std::string& path) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return;
  struct stat status {};
  unsigned char head[16];
  ssize_t got = -1;
  if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
    got = ::read(descriptor, head, sizeof head);
  }
  ::close(descriptor);
  if (got <= 0) return;
  const char* format = GenomeFile::unreadFormat(head, static_cast<std::size_t>(got));
  if (format == nullptr) return;
  fail("ERROR: Cannot read genome file: " + path,
       "ERROR: genome file " + path + " is compressed with " + format +
           ", which VORLYN does not read: decompress it, or compress it with gzip");
}

// One genome as read, with the warning its reading has for standard error (empty for none).
struct ReadGenome {
  std::string sequence;
  std::string header;
  float gcPercentage = 0;
  float atPercentage = 0;
  std::vector<SequenceRecord> records;
  std::string warning;
};

ReadGenome readGenome(const std::string& path, bool reversed, const std::string& setting,
                      const std::string& cannotOpen) {
  struct stat status {};
  GenomeFile file;
  file.adopt(openGenomeFile(path, setting, cannotOpen, status), path);

  GenomeTextReader reader(reversed, path);
  const auto fileSize = static_cast<std::size_t>(status.st_size);
  // A small file needs no full block; one byte more than its size lets the first read end it.
  const std::size_t blockSize =
      file.compressed() ? kReadBlock : std::min<std::size_t>(kReadBlock, fileSize + 1);
  std::vector<char> block(blockSize);
  std::size_t got = file.read(block.data(), block.size());

  // What the file holds is told from its first block, before any of it is read as sequence.
  const GenomeFormat format = genomeFormat(block.data(), got);
  if (format == GenomeFormat::fastq) {
    fail("ERROR: Cannot read genome file: " + path,
         "ERROR: genome file " + path +
             " is FASTQ (sequencing reads), not an assembly: assemble the reads first");
  }
  std::optional<FlatFileReader> flatFile;
  if (format != GenomeFormat::fasta) flatFile.emplace(format, path, reader);

  // A compressed genome inflates to about four times its size; growing past that is cheap. A
  // flat file holds its annotation and the numbers of its sequence lines besides the bases.
  const std::size_t expected = fileSize * (file.compressed() ? 4 : 1) / (flatFile ? 2 : 1);
  reader.sequence.reserve(std::min(expected, kLongestGenome + 1));
  LineEndCleaner lineEnds;
  try {
    for (;;) {
      if (got > 0) {
        if (flatFile) {
          lineEnds.feed(block.data(), got, *flatFile);
        } else {
          lineEnds.feed(block.data(), got, reader);
        }
      }
      if (reader.sequence.size() > kLongestGenome) {
        fail("", "ERROR: genome file " + path + " holds more than " +
                     std::to_string(kLongestGenome) +
                     " bases, the longest genome a run can search");
      }
      if (got == 0 || (!file.compressed() && got < block.size())) break;
      got = file.read(block.data(), block.size());
    }
    if (flatFile) {
      lineEnds.finish(*flatFile);
      flatFile->finish();
    } else {
      lineEnds.finish(reader);
    }
    reader.finish();
    if (flatFile && reader.sequence.capacity() > reader.sequence.size() / 8 * 9) {
      reader.sequence.shrink_to_fit();
    }
  } catch (const std::bad_alloc&) {
    // Said here, where the cause is known: the settings of the search play no part yet.
    fail("", "ERROR: out of memory while reading genome file " + path + " after " +
                 std::to_string(reader.sequence.size()) + " bases in " +
                 std::to_string(reader.recordCount) +
                 " records: a run holds every genome whole in memory, a byte a base and some "
                 "dozens of bytes a record; compare fewer or shorter genomes, join a draft's "
                 "records, or run where more memory is free");
  }

  if (reader.sequence.empty()) {
    fail("ERROR: No sequence in genome file: " + path,
         "ERROR: the first line of a genome file is its header; no base (A, C, G, T or X) "
         "follows it in " + path);
  }
  ReadGenome genome;
  if (reader.recordCount > 1) {
    genome.warning = "WARNING: genome file " + path + " holds " +
                     std::to_string(reader.recordCount) +
                     " records; their bases are joined in file order into one sequence";
  }
  if (reversed) std::reverse(reader.sequence.begin(), reader.sequence.end());

  const auto& counts = reader.byteCounts;
  auto letterCount = [&](char upper) {
    return static_cast<float>(counts[static_cast<unsigned char>(upper)] +
                              counts[static_cast<unsigned char>(upper - 'A' + 'a')]);
  };
  const float length = static_cast<float>(reader.sequence.size());
  genome.gcPercentage = (letterCount('G') + letterCount('C')) / length * 100.0f;
  genome.atPercentage = (letterCount('A') + letterCount('T')) / length * 100.0f;
  genome.records = storedRecords(reader.finishedRecords(), reversed);
  genome.header = std::move(reader.header);
  genome.sequence = std::move(reader.sequence);
  return genome;
}

}  // namespace

namespace {

}  // namespace

std::size_t nameRecords(std::vector<SequenceRecord>& records) {
  // A name a record lacks, or one an earlier record of the file already has, is made from its
  // number and kept apart from every other name of the file (see uniqueNames), in one pass: a
  // file of a million contigs is named with a few set lookups per record.
  std::vector<NameWish> wishes;
  wishes.reserve(records.size());
  for (std::size_t k = 0; k < records.size(); ++k) {
    std::string number = std::to_string(k + 1);
    std::string& name = records[k].name;
    wishes.push_back(name.empty() ? NameWish{"record" + number, false, std::move(number)}
                                  : NameWish{std::move(name), true, std::move(number)});
  }
  std::size_t lookups = 0;
  std::vector<std::string> names = uniqueNames(wishes, &lookups);
  for (std::size_t k = 0; k < records.size(); ++k) records[k].name = std::move(names[k]);
  return lookups;
}

LoadedGenomes loadGenomes(const CIniFile& ini, std::size_t queryCount, bool referenceReverse,
                          const std::vector<bool>* wanted) {
  const auto read = [wanted](std::size_t k) { return wanted == nullptr || wanted->at(k); };
  // Every genome's file and how it is named in the settings, the reference first.
  struct Source {
    std::string path;
    bool reversed;
    std::string setting;
    std::string cannotOpen;
  };
  std::vector<Source> sources;
  sources.push_back(Source{ini.StringValue("Reference", "file", ""), referenceReverse,
                           "file in section [Reference]", " Cannot open reference file ! "});
  for (std::size_t k = 1; k <= queryCount; ++k) {
    const std::string number = std::to_string(k);
    std::string path = ini.StringValue("Query", "file" + number, "");
    sources.push_back(Source{path, ini.IntValue("Query", "reverse" + number, 0) != 0,
                             "file" + number + " in section [Query]",
                             " Cannot open query file: " + path});
  }
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (read(k)) refuseUnreadCompression(sources[k].path);
  }

  // The files are read side by side, each into its own slot; what they hold, their warnings
  // and the first failure are then taken in genome order, as a reading one after the other
  // would have met them.
  std::vector<ReadGenome> slots(sources.size());
  std::vector<std::exception_ptr> failures(sources.size());
  tbb::parallel_for(std::size_t{0}, sources.size(), [&](std::size_t k) {
    if (!read(k)) return;
    try {
      const Source& source = sources[k];
      slots[k] = readGenome(source.path, source.reversed, source.setting, source.cannotOpen);
    } catch (...) {
      failures[k] = std::current_exception();
    }
  }, tbb::simple_partitioner());

  // A genome that is not wanted keeps its place with its path and nothing else.
  LoadedGenomes genomes;
  for (std::size_t k = 0; k < sources.size(); ++k) {
    if (failures[k]) std::rethrow_exception(failures[k]);
    ReadGenome& genome = slots[k];
    if (!genome.warning.empty()) printWarning(genome.warning);
    genomes.sequences.push_back(std::move(genome.sequence));
    genomes.paths.push_back(sources[k].path);
    genomes.headers.push_back(std::move(genome.header));
    genomes.gcPercentages.push_back(genome.gcPercentage);
    genomes.atPercentages.push_back(genome.atPercentage);
    genomes.records.push_back(std::move(genome.records));
  }
  return genomes;
}

char complementBase(char base) { return complementBases()[static_cast<unsigned char>(base)]; }

std::string reverseComplement(std::string_view text) {
  std::string result;
  reverseComplementInto(text, result);
  return result;
}

void reverseComplementInto(std::string_view text, std::string& result) {
  result.clear();
  result.reserve(text.size());
  std::array<std::size_t, 256> unusedCounts{};
  appendMapped(text.data(), text.size(), complementBases(), result, unusedCounts);
  std::reverse(result.begin(), result.end());
}

bool equalsReverseComplement(std::string_view reference, std::string_view stretch) {
  if (reference.size() != stretch.size()) return false;
  const std::size_t length = stretch.size();
  for (std::size_t i = 0; i < length; ++i) {
    if (complementBase(stretch[length - 1 - i]) != reference[i]) return false;
  }
  return true;
}

}  // namespace vorlyn
