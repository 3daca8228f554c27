/*
 * Translates GenBank and EMBL text to FASTA as it arrives in blocks of any size. translate cuts
 * the bytes into lines and passes them to takeLine, which acts on place_: between records, in a
 * record's annotation, or in its sequence. Annotation lines fill the name and description fields,
 * startSequence writes them as the ">" line, and appendLetters then adds the bases. A line cut by
 * the end of a block is kept in the object between calls, so blocks must come in file order and
 * finish must follow the last one. Malformed input ends in fail with the record or line named.
 */
#include "genome/flat_file.h"

#include <array>
#include <cstring>
#include <utility>

#include "base/fatal.h"

namespace vorlyn {
namespace {

// Enough of a line to tell whether it is "//", "LOCUS" or "ID   ".
constexpr std::size_t kBoundaryLength = 5;

// The bytes of a sequence line that are no part of the sequence: the numbers that count its
// letters and the blanks that group them.
const std::array<bool, 256>& sequenceBytes() {
  static const std::array<bool, 256> table = [] {
    // Only digits and these six blanks are dropped. Every other byte, a gap sign or a stray letter
    // included, goes through, so that the reader of the FASTA text judges it.
    std::array<bool, 256> keep{};
    keep.fill(true);
    for (const char dropped : {' ', '\t', '\n', '\v', '\f', '\r'}) {
      keep[static_cast<unsigned char>(dropped)] = false;
    }
    for (char digit = '0'; digit <= '9'; ++digit) keep[static_cast<unsigned char>(digit)] = false;
    return keep;
  }();
  return table;
}

bool isBlank(char byte) { return byte == ' ' || byte == '\t'; }

// The result views the caller's bytes and lives no longer than they do. Carriage returns are not
// trimmed here; takeLine has removed the one at the line end before.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word of text, which ends at a blank or at any of the bytes in ends.
std::string_view firstWord(std::string_view text, std::string_view ends = {}) {
  // With ends ";", "X56734; SV 1" gives "X56734". Text that is blank, or that starts with one of
  // the ends, gives an empty word.
  text = trimmed(text);
  std::size_t end = 0;
  while (end < text.size() && !isBlank(text[end]) && ends.find(text[end]) == std::string_view::npos) {
    ++end;
  }
  return text.substr(0, end);
}

// The text after a GenBank keyword (columns 1 to 12) or an EMBL line code (columns 1 to 5).
std::string_view afterKey(std::string_view line, std::size_t keyColumns) {
  // The limit keeps substr from throwing on a line shorter than its key, which then gives empty
  // text.
  return trimmed(line.substr(std::min(keyColumns, line.size())));
}

// The FASTA header of a record as the databases write it: the description of a GenBank
// record ends with a period, which its FASTA line does not have.
std::string fastaDescription(std::string description) {
  // Just one period goes, so "sp.." keeps its first; blanks that stood before it go next.
  if (!description.empty() && description.back() == '.') description.pop_back();
  while (!description.empty() && isBlank(description.back())) description.pop_back();
  return description;
}

}  // namespace

// Any format but genbank is read as EMBL, so the caller must have ruled out the others.
FlatFileTranslator::FlatFileTranslator(GenomeFormat format, std::string path)
    : genbank_(format == GenomeFormat::genbank), path_(std::move(path)) {}

void FlatFileTranslator::translate(const char* text, std::size_t size, std::string& fasta) {
  std::size_t pos = 0;
  while (pos < size) {
    const void* found = std::memchr(text + pos, '\n', size - pos);
    const std::size_t end =
        found == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(found) - text);
    // The start of this line was already found to be no boundary, so its bytes are taken as
    // letters unchecked. The state lasts over further blocks until a line feed is found.
    if (inSequenceLine_) {
      appendLetters(text + pos, end - pos, fasta);
      inSequenceLine_ = end == size;
    } else if (end == size) {
      // The block ended inside a line. In a sequence section fewer than 5 bytes must wait: "LOC"
      // may be bases, or the start of "LOCUS" continued in the next block.
      pending_.append(text + pos, size - pos);
      // A long sequence line is not held back: once its start shows that it is no boundary,
      // its letters go on, so memory does not grow with a file of few line ends.
      if (place_ == Place::sequence && pending_.size() >= kBoundaryLength &&
          !endsSequence(pending_)) {
        // This line never reaches takeLine, which counts the others, so it is counted here to keep
        // the line numbers in messages right.
        ++lineNumber_;
        appendLetters(pending_.data(), pending_.size(), fasta);
        pending_.clear();
        inSequenceLine_ = true;
      }
    } else if (pending_.empty()) {
      // A line that lies whole in the block is read in place, without a copy.
      takeLine(std::string_view(text + pos, end - pos), fasta);
    } else {
      pending_.append(text + pos, end - pos);
      takeLine(pending_, fasta);
      pending_.clear();
    }
    // Steps over the line feed; after a cut line it passes size and ends the loop.
    pos = end + 1;
  }
}

// A last line without a line feed is still in pending_ and is read first, since it may be the "//"
// that closes the record. Only then does place_ tell whether a record is left open.
void FlatFileTranslator::finish(std::string& fasta) {
  inSequenceLine_ = false;
  if (!pending_.empty()) {
    std::string last = std::move(pending_);
    pending_.clear();
    takeLine(last, fasta);
  }
  if (place_ == Place::annotation) {
    failWithoutSequence(hasContig_ ? "its CONTIG line only names the records it is built from"
                                   : "it has no ORIGIN section: the file holds annotation only");
  }
  if (place_ == Place::sequence) {
    failUnclosed("ends inside " + std::string(formatName()) + " record " + recordName() +
                 ", which no // line closes: the file may be cut short");
  }
}

// Takes one whole line without its line feed. It is counted first, so messages number lines from
// 1.
void FlatFileTranslator::takeLine(std::string_view line, std::string& fasta) {
  ++lineNumber_;
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  switch (place_) {
    case Place::betweenRecords:
      // Blank lines between records are harmless and passed over; any other text there is refused,
      // because it belongs to no record.
      if (trimmed(line).empty()) return;
      if (!opensRecord(line)) {
        fail("ERROR: Cannot read genome file: " + path_,
             "ERROR: genome file " + path_ + " line " + std::to_string(lineNumber_) +
                 " is outside every " + formatName() + " record (" +
                 (genbank_ ? "LOCUS" : "ID") + " ... //)");
      }
      startRecord(line);
      return;
    case Place::annotation:
      if (genbank_) {
        takeGenBankLine(line, fasta);
      } else {
        takeEmblLine(line, fasta);
      }
      return;
    case Place::sequence:
      if (line.starts_with("//")) {
        // A closed section without letters would give a FASTA record with no bases, so it is
        // refused.
        if (sequenceLetters_ == 0) {
          failWithoutSequence(genbank_ ? "its ORIGIN section holds no letter"
                                       : "its SQ section holds no letter");
        }
        // Ends the single sequence line of the record; the next ">" must stand at a line start to
        // open a record.
        fasta += '\n';
        place_ = Place::betweenRecords;
        return;
      }
      // Without this test the text of the next record's first line would be added to the bases of
      // the open one.
      if (opensRecord(line)) {
        failUnclosed("line " + std::to_string(lineNumber_) + " starts a record while " +
                     formatName() + " record " + recordName() + " is open: no // line closes it");
      }
      appendLetters(line.data(), line.size(), fasta);
      return;
  }
}

bool FlatFileTranslator::opensRecord(std::string_view line) const {
  return genbank_ ? line.starts_with("LOCUS") : line.starts_with("ID   ");
}

// The caller must pass at least kBoundaryLength bytes: on a shorter piece a "no" could turn into a
// "yes" once the rest arrives.
bool FlatFileTranslator::endsSequence(std::string_view line) const {
  return line.starts_with("//") || opensRecord(line);
}

// Clears what the previous record left, so that its accession or version cannot name this one. The
// letter count is reset later, by startSequence.
void FlatFileTranslator::startRecord(std::string_view line) {
  ++recordNumber_;
  place_ = Place::annotation;
  entryVersion_.clear();
  accession_.clear();
  version_.clear();
  description_.clear();
  inDefinition_ = false;
  hasContig_ = false;
  if (genbank_) {
    entryName_ = firstWord(afterKey(line, 5));
    return;
  }
  // "ID   X56734; SV 1; linear; ..."; older entries name no version here.
  const std::string_view rest = afterKey(line, 5);
  entryName_ = firstWord(rest, ";");
  const std::size_t version = rest.find("; SV ");
  // The 5 skips "; SV " up to its last blank, which firstWord trims: "X56734; SV 1; linear" gives
  // the version "1".
  if (version != std::string_view::npos) entryVersion_ = firstWord(rest.substr(version + 5), ";");
}

void FlatFileTranslator::takeGenBankLine(std::string_view line, std::string& fasta) {
  // Keywords start in the first column, so an indented line continues the one above or belongs to
  // a part not used here. Only continuations of DEFINITION are kept, joined by single blanks.
  if (!line.empty() && isBlank(line.front())) {
    if (inDefinition_) {
      const std::string_view more = trimmed(line);
      if (!more.empty()) {
        if (!description_.empty()) description_ += ' ';
        description_ += more;
      }
    }
    return;
  }
  // Any line that is not indented ends the definition, an empty one included.
  inDefinition_ = false;
  const std::string_view key = firstWord(line);
  if (line.starts_with("//")) {
    failWithoutSequence(hasContig_ ? "its CONTIG line only names the records it is built from"
                                   : "it has no ORIGIN section: the file holds annotation only");
  } else if (key == "LOCUS") {
    failWithoutSequence("a LOCUS line follows before any ORIGIN section");
  } else if (key == "DEFINITION") {
    description_ = afterKey(line, 10);
    inDefinition_ = true;
  } else if (key == "ACCESSION") {
    // The first accession is the primary one; a later ACCESSION line does not replace it.
    if (accession_.empty()) accession_ = firstWord(afterKey(line, 9));
  } else if (key == "VERSION") {
    // Only the first word counts, as older files name a second identifier after the version.
    version_ = firstWord(afterKey(line, 7));
  } else if (key == "CONTIG") {
    hasContig_ = true;
  } else if (key == "ORIGIN") {
    startSequence(fasta);
  }
}

// Each EMBL line carries its own two-letter code, even when it continues a text, so no state like
// inDefinition_ is needed. Codes not listed here are passed over.
void FlatFileTranslator::takeEmblLine(std::string_view line, std::string& fasta) {
  const std::string_view code = line.substr(0, std::min<std::size_t>(2, line.size()));
  const std::string_view rest = afterKey(line, 5);
  if (code == "//") {
    failWithoutSequence(hasContig_ ? "its CO line only names the records it is built from"
                                   : "it has no SQ section: the file holds annotation only");
  } else if (line.starts_with("ID   ")) {
    failWithoutSequence("an ID line follows before any SQ section");
  } else if (code == "AC") {
    if (accession_.empty()) accession_ = firstWord(rest, ";");
  } else if (code == "SV") {
    version_ = firstWord(rest);
  } else if (code == "DE") {
    if (!rest.empty()) {
      if (!description_.empty()) description_ += ' ';
      description_ += rest;
    }
  } else if (code == "CO") {
    hasContig_ = true;
  } else if (code == "SQ") {
    startSequence(fasta);
  }
}

// Writes the ">" line from the fields gathered so far, which is why it runs only when the sequence
// section begins: name, version and description must be known by then.
void FlatFileTranslator::startSequence(std::string& fasta) {
  fasta += '>';
  fasta += recordName();
  const std::string description = fastaDescription(description_);
  if (!description.empty()) {
    fasta += ' ';
    fasta += description;
  }
  fasta += '\n';
  place_ = Place::sequence;
  sequenceLetters_ = 0;
}

// Makes room for all bytes, writes each one, and moves on only past those kept, so a dropped byte
// is overwritten by the next. "  1 acgt ac" takes 11 bytes of room and is cut back to the 6 of
// "acgtac". The start is kept as an offset because resize may move the buffer.
void FlatFileTranslator::appendLetters(const char* text, std::size_t size, std::string& fasta) {
  const auto& keep = sequenceBytes();
  const std::size_t oldSize = fasta.size();
  fasta.resize(oldSize + size);
  char* out = fasta.data() + oldSize;
  for (std::size_t i = 0; i < size; ++i) {
    *out = text[i];
    out += keep[static_cast<unsigned char>(text[i])];
  }
  const std::size_t letters = static_cast<std::size_t>(out - (fasta.data() + oldSize));
  fasta.resize(oldSize + letters);
  sequenceLetters_ += letters;
}

// The accession with its version, as the FASTA line of the record starts; without one, the
// accession, and without that the entry's name.
std::string FlatFileTranslator::recordName() const {
  if (!version_.empty()) return version_;
  // The ID line gives only the number of the version, so it is joined to the accession: "X56734"
  // and "1" make "X56734.1". An SV line already holds the joined form and goes first.
  if (!genbank_ && !entryVersion_.empty()) {
    return (accession_.empty() ? entryName_ : accession_) + "." + entryVersion_;
  }
  if (!accession_.empty()) return accession_;
  if (!entryName_.empty()) return entryName_;
  // Records are counted from 1, so a third record without any name is "record3".
  return "record" + std::to_string(recordNumber_);
}

const char* FlatFileTranslator::formatName() const { return genbank_ ? "GenBank" : "EMBL"; }

void FlatFileTranslator::failWithoutSequence(const char* reason) const {
  fail("ERROR: No sequence in genome file: " + path_,
       "ERROR: genome file " + path_ + ": " + formatName() + " record " + recordName() +
           " holds no sequence (" + reason + "); get the record with its sequence");
}

// where continues the sentence after the path, so it has to start with a verb or with "line" and a
// number.
void FlatFileTranslator::failUnclosed(const std::string& where) const {
  fail("ERROR: Cannot read genome file: " + path_,
       "ERROR: genome file " + path_ + " " + where);
}

}  // namespace vorlyn
