// GenBank and EMBL flat files, read as the FASTA text of the same records: every record
// (LOCUS ... // or ID ... //) becomes a ">" line, its accession with version, a blank and its
// description, then one line of the letters of its sequence section (ORIGIN or SQ) with the
// digits and blanks dropped. The genome reader takes that text as it takes any FASTA, so a flat
// file loads exactly as the FASTA of its records: the same bases, records, names and header.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "genome/genome_file.h"

namespace vorlyn {

class FlatFileTranslator {
 public:
  // format: GenomeFormat::genbank or GenomeFormat::embl; path names the file in messages.
  FlatFileTranslator(GenomeFormat format, std::string path);

  // Appends the FASTA text of the file's next bytes to fasta. The text has line feeds for line
  // ends (a carriage return before one is passed over). A line that the end of the bytes cuts
  // waits for the next call, but for a sequence line, whose letters go on at once.
  void translate(const char* text, std::size_t size, std::string& fasta);

  // The end of the file: the last record must be closed by its "//" line.
  void finish(std::string& fasta);

 private:
  enum class Place { betweenRecords, annotation, sequence };

  void takeLine(std::string_view line, std::string& fasta);
  void startRecord(std::string_view line);
  void takeGenBankLine(std::string_view line, std::string& fasta);
  void takeEmblLine(std::string_view line, std::string& fasta);
  void startSequence(std::string& fasta);
  void appendLetters(const char* text, std::size_t size, std::string& fasta);
  bool opensRecord(std::string_view line) const;
  // Whether line, at least kBoundaryLength bytes of it, may end the sequence section.
  bool endsSequence(std::string_view line) const;
  std::string recordName() const;
  const char* formatName() const;
  [[noreturn]] void failWithoutSequence(const char* reason) const;
  [[noreturn]] void failUnclosed(const std::string& where) const;

  bool genbank_;
  std::string path_;
  Place place_ = Place::betweenRecords;
  std::string pending_;          // the start of a line that the end of the text cut
  bool inSequenceLine_ = false;  // the rest of the text up to a line feed is sequence letters
  std::size_t lineNumber_ = 0;   // of the line being read, from 1
  std::size_t recordNumber_ = 0;

  // The open record.
  std::string entryName_;      // GenBank: the LOCUS name; EMBL: the ID line's first word
  std::string entryVersion_;   // EMBL: the version number of the ID line's "SV n"
  std::string accession_;      // the first accession of ACCESSION or AC
  std::string version_;        // GenBank: VERSION; EMBL: the SV line
  std::string description_;    // DEFINITION or DE, the lines joined by blanks
  bool inDefinition_ = false;  // GenBank: the lines that continue DEFINITION are read
  bool hasContig_ = false;     // a CONTIG (CO) line stands for the sequence
  std::size_t sequenceLetters_ = 0;
};

}  // namespace vorlyn
