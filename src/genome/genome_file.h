// The bytes of a genome file, plain or gzip-compressed. A file that starts with the gzip magic
// bytes (1f 8b) is inflated as it is read, member after member, so a compressed genome loads
// exactly like the plain text it holds; the file name plays no part. The magic bytes of other
// compression formats are recognised (unreadFormat) so that such a file is refused by name
// instead of read as text.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace vorlyn {

// What a genome file holds, told from its first lines (after gzip inflation), never from its
// name: GenBank (the first non-blank line starts with "LOCUS"), EMBL ("ID   "), FASTQ (an "@"
// line, a sequence line, then a "+" line), and FASTA for everything else, plain text without
// a ">" line included.
enum class GenomeFormat { fasta, genbank, embl, fastq };

// The format of a file whose text starts with text[0, size): a UTF-8 byte order mark is passed
// over and a carriage return ends a line as a line feed does. A FASTQ whose third line lies
// beyond size is not told apart from text; the loader looks at a block of 1 MiB.
GenomeFormat genomeFormat(const char* text, std::size_t size);

// Whether a file name is that of a genome file: .fa, .fasta, .fna, .fas, .gb, .gbk, .gbff or
// .embl, each also followed by .gz, in any letter case, after at least one other character.
bool isGenomeFileName(const std::string& name);

class GenomeFile {
 public:
  GenomeFile();
  GenomeFile(const GenomeFile&) = delete;
  GenomeFile& operator=(const GenomeFile&) = delete;
  ~GenomeFile();

  // Takes over an open file (closed with this object) and reads its first bytes to tell
  // gzip from plain text; path names the file in messages.
  void adopt(std::FILE* file, const std::string& path);

  bool compressed() const { return compressed_; }

  // The compression format that a file starting with these bytes is in, for the formats that
  // are recognised but not read (xz, bzip2, zstd, zlib); nullptr for gzip, text and anything
  // else. A zlib header is taken as one only when binary bytes follow it, as a text file's
  // first line never holds them.
  static const char* unreadFormat(const unsigned char* head, std::size_t size);

  // Fills out with up to capacity bytes of the file's text; returns how many, 0 at the end.
  // A read error or broken gzip data (corrupt, truncated, stray bytes after a member) ends the
  // run with a message that names the file.
  std::size_t read(char* out, std::size_t capacity);

 private:
  std::size_t readRaw(unsigned char* out, std::size_t capacity);
  bool bufferHeader(std::size_t wanted);
  void takeHeaderWithCrc();
  std::size_t inflateSome(char* out, std::size_t capacity);
  [[noreturn]] void failRead(const std::string& reason) const;

  struct Inflater;
  std::string path_;
  std::FILE* file_ = nullptr;
  bool compressed_ = false;
  std::unique_ptr<Inflater> inflater_;
};

}  // namespace vorlyn
