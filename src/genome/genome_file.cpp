#include "genome/genome_file.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <initializer_list>
#include <cstring>
#include <string_view>

#include "base/fatal.h"

namespace vorlyn {
namespace {

constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};
constexpr std::size_t kCompressedBlock = std::size_t{1} << 20;
constexpr unsigned char kHeaderCrcFlag = 0x02;  // FHCRC: a CRC16 of the header ends it
constexpr unsigned char kExtraFlag = 0x04;      // FEXTRA
constexpr unsigned char kNameFlag = 0x08;       // FNAME
constexpr unsigned char kCommentFlag = 0x10;    // FCOMMENT

const char* inflateError(int status) {
  switch (status) {
    case ISAL_INVALID_BLOCK: return "invalid deflate block";
    case ISAL_INVALID_SYMBOL: return "invalid deflate symbol";
    case ISAL_INVALID_LOOKBACK: return "invalid back reference";
    case ISAL_INVALID_WRAPPER: return "invalid gzip header";
    case ISAL_UNSUPPORTED_METHOD: return "unsupported compression method";
    case ISAL_INCORRECT_CHECKSUM: return "CRC mismatch";
    default: return "inflate error";
  }
}

// The lines of a text, each without its line end: a line feed, a carriage return, or both.
class LineWalk {
 public:
  LineWalk(const char* text, std::size_t size) : text_(text), size_(size) {}

  // The next line, false at the end of the text; complete is false for a line that the end of
  // the text cuts, as the rest of the file may go on with it.
  bool next(std::string_view& line, bool& complete) {
    if (pos_ >= size_) return false;
    std::size_t end = pos_;
    while (end < size_ && text_[end] != '\n' && text_[end] != '\r') ++end;
    line = std::string_view(text_ + pos_, end - pos_);
    complete = end < size_;
    const bool windowsEnd = end + 1 < size_ && text_[end] == '\r' && text_[end + 1] == '\n';
    pos_ = end + (windowsEnd ? 2 : 1);
    return true;
  }

 private:
  const char* text_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool endsWithFolded(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  return std::equal(tail.begin(), tail.end(), text.end() - tail.size(), [](char tailChar, char a) {
    return tailChar == std::tolower(static_cast<unsigned char>(a));
  });
}

}  // namespace

GenomeFormat genomeFormat(const char* text, std::size_t size) {
  if (size >= 3 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
    text += 3;
    size -= 3;
  }
  LineWalk lines(text, size);
  std::string_view line;
  bool complete = false;
  while (lines.next(line, complete) && isBlankLine(line) && complete) {
  }
  if (line.starts_with("LOCUS")) return GenomeFormat::genbank;
  if (line.starts_with("ID   ")) return GenomeFormat::embl;
  if (!line.starts_with('@') || !complete) return GenomeFormat::fasta;
  // A read: its header, its bases, then the "+" line before its qualities.
  if (!lines.next(line, complete) || !complete) return GenomeFormat::fasta;
  if (!lines.next(line, complete) || !line.starts_with('+')) return GenomeFormat::fasta;
  return GenomeFormat::fastq;
}

bool isGenomeFileName(const std::string& name) {
  std::string_view bare = name;
  if (endsWithFolded(bare, ".gz")) bare.remove_suffix(3);
  for (const std::string_view ending :
       {".fa", ".fasta", ".fna", ".fas", ".gb", ".gbk", ".gbff", ".embl"}) {
    if (endsWithFolded(bare, ending) && bare.size() > ending.size()) return true;
  }
  return false;
}

// The inflate state and its input block. A gzip file may hold several members one after the
// other (as `cat a.gz b.gz` makes); each is inflated in turn and their texts follow each other.
struct GenomeFile::Inflater {
  inflate_state state{};
  std::vector<unsigned char> input = std::vector<unsigned char>(kCompressedBlock);
  bool inMember = false;   // a member has started and not yet ended
  bool inputDone = false;  // the file has no more bytes

  void startMember() {
    unsigned char* nextIn = state.next_in;
    const std::uint32_t availIn = state.avail_in;
    isal_inflate_init(&state);
    state.crc_flag = ISAL_GZIP;
    state.next_in = nextIn;
    state.avail_in = availIn;
    inMember = true;
  }
};

const char* GenomeFile::unreadFormat(const unsigned char* head, std::size_t size) {
  const auto startsWith = [&](std::initializer_list<unsigned char> magic, std::size_t at = 0) {
    return size >= at + magic.size() && std::equal(magic.begin(), magic.end(), head + at);
  };
  if (startsWith({0xfd, '7', 'z', 'X', 'Z', 0x00})) return "xz";
  if (startsWith({0x28, 0xb5, 0x2f, 0xfd})) return "zstd";
  // "BZh", the block size, then the magic of a block or of the stream's end.
  if (startsWith({'B', 'Z', 'h'}) && size >= 4 && head[3] >= '1' && head[3] <= '9' &&
      (startsWith({0x31, 0x41, 0x59, 0x26, 0x53, 0x59}, 4) ||
       startsWith({0x17, 0x72, 0x45, 0x38, 0x50, 0x90}, 4))) {
    return "bzip2";
  }
  // Deflate with a window of at most 32 KiB, no preset dictionary, the header's check sum.
  if (size >= 2 && (head[0] & 0x0f) == 8 && (head[0] >> 4) <= 7 && (head[1] & 0x20) == 0 &&
      ((head[0] << 8) | head[1]) % 31 == 0) {
    const bool binary = std::any_of(head, head + size, [](unsigned char byte) {
      return (byte < 0x20 || byte > 0x7e) && byte != '\t' && byte != '\n' && byte != '\r';
    });
    if (binary) return "zlib";
  }
  return nullptr;
}

GenomeFile::GenomeFile() = default;

void GenomeFile::adopt(std::FILE* file, const std::string& path) {
  path_ = path;
  file_ = file;
  unsigned char magic[2] = {0, 0};
  const std::size_t got = std::fread(magic, 1, 2, file_);
  if (got == 2 && std::memcmp(magic, kGzipMagic, 2) == 0) {
    compressed_ = true;
    inflater_ = std::make_unique<Inflater>();
    std::memcpy(inflater_->input.data(), magic, 2);
    inflater_->state.next_in = inflater_->input.data();
    inflater_->state.avail_in = 2;
  } else {
    std::rewind(file_);
  }
}

GenomeFile::~GenomeFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void GenomeFile::failRead(const std::string& reason) const {
  fail("ERROR: Cannot read genome file: " + path_,
       "ERROR: genome file " + path_ + " cannot be read: " + reason);
}

std::size_t GenomeFile::readRaw(unsigned char* out, std::size_t capacity) {
  const std::size_t got = std::fread(out, 1, capacity, file_);
  if (got < capacity && std::ferror(file_)) failRead(std::strerror(errno));
  return got;
}

// Makes at least wanted bytes available from the inflater's next input byte on, moving what is
// left to the front of the input block and reading on; false when the file ends first.
bool GenomeFile::bufferHeader(std::size_t wanted) {
  Inflater& inflater = *inflater_;
  inflate_state& state = inflater.state;
  if (state.avail_in >= wanted) return true;
  if (wanted > inflater.input.size()) failRead("a gzip header longer than 1 MiB");
  std::size_t available = state.avail_in;
  std::memmove(inflater.input.data(), state.next_in, available);
  while (available < wanted && !inflater.inputDone) {
    const std::size_t got =
        readRaw(inflater.input.data() + available, inflater.input.size() - available);
    inflater.inputDone = got == 0;
    available += got;
  }
  state.next_in = inflater.input.data();
  state.avail_in = static_cast<std::uint32_t>(available);
  return available >= wanted;
}

// ISA-L's inflate starts a member's data CRC from the header's CRC when the header carries one
// (FHCRC), and so refuses every such member, sound ones included. Such a header is read and
// checked here instead, and the inflater gets the deflate data and the trailer, whose CRC and
// length it still checks.
void GenomeFile::takeHeaderWithCrc() {
  inflate_state& state = inflater_->state;
  const auto need = [&](std::size_t bytes) {
    if (!bufferHeader(bytes)) failRead("the gzip data ends early (truncated file?)");
  };
  need(10);
  const unsigned char flags = state.next_in[3];
  std::size_t length = 10;
  if ((flags & kExtraFlag) != 0) {
    need(length + 2);
    length += 2 + (state.next_in[length] | (std::size_t{state.next_in[length + 1]} << 8));
  }
  for (const unsigned char field : {kNameFlag, kCommentFlag}) {
    if ((flags & field) == 0) continue;
    // A zero byte ends the field.
    for (need(length + 1); state.next_in[length] != 0; need(length + 1)) ++length;
    ++length;
  }
  need(length + 2);
  const unsigned stored = state.next_in[length] | (unsigned{state.next_in[length + 1]} << 8);
  if ((crc32_gzip_refl(0, state.next_in, length) & 0xffffu) != stored) {
    failRead("corrupt gzip data (header CRC mismatch)");
  }
  length += 2;
  unsigned char* nextIn = state.next_in + length;
  const std::uint32_t availIn = state.avail_in - static_cast<std::uint32_t>(length);
  isal_inflate_init(&state);
  state.crc_flag = ISAL_GZIP_NO_HDR_VER;
  state.next_in = nextIn;
  state.avail_in = availIn;
}

std::size_t GenomeFile::read(char* out, std::size_t capacity) {
  if (!compressed_) return readRaw(reinterpret_cast<unsigned char*>(out), capacity);
  return inflateSome(out, capacity);
}

std::size_t GenomeFile::inflateSome(char* out, std::size_t capacity) {
  Inflater& inflater = *inflater_;
  inflate_state& state = inflater.state;
  std::size_t produced = 0;
  while (produced < capacity) {
    if (state.avail_in == 0 && !inflater.inputDone) {
      const std::size_t got = readRaw(inflater.input.data(), inflater.input.size());
      inflater.inputDone = got == 0;
      state.next_in = inflater.input.data();
      state.avail_in = static_cast<std::uint32_t>(got);
    }
    if (!inflater.inMember) {
      if (state.avail_in == 0) break;  // the last member ended with the file
      // Only another member may follow a member; anything else is not the genome's text.
      if (state.avail_in < 2 && !inflater.inputDone) {
        // The second magic byte is in the next block: keep the first one in front of it.
        inflater.input[0] = *state.next_in;
        const std::size_t got = readRaw(inflater.input.data() + 1, inflater.input.size() - 1);
        inflater.inputDone = got == 0;
        state.next_in = inflater.input.data();
        state.avail_in = static_cast<std::uint32_t>(got + 1);
      }
      if (state.avail_in < 2 || std::memcmp(state.next_in, kGzipMagic, 2) != 0) {
        failRead("bytes after the end of the gzip data that do not start another gzip member");
      }
      inflater.startMember();
      if (bufferHeader(4) && (state.next_in[3] & kHeaderCrcFlag) != 0) takeHeaderWithCrc();
    }
    state.next_out = reinterpret_cast<unsigned char*>(out + produced);
    state.avail_out = static_cast<std::uint32_t>(capacity - produced);
    const std::uint32_t availInBefore = state.avail_in;
    const int status = isal_inflate(&state);
    if (status < 0) failRead(std::string("corrupt gzip data (") + inflateError(status) + ")");
    const std::size_t made = capacity - produced - state.avail_out;
    produced += made;
    if (state.block_state == ISAL_BLOCK_FINISH) {
      inflater.inMember = false;
      continue;
    }
    if (made == 0 && state.avail_in == availInBefore && inflater.inputDone) {
      failRead("the gzip data ends early (truncated file?)");
    }
  }
  return produced;
}

}  // namespace vorlyn
