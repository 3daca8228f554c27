#include "genome/genome_file.h"

#include <isa-l/igzip_lib.h>

#include <cerrno>
#include <cstring>

#include "base/fatal.h"

namespace vorlyn {
namespace {

constexpr unsigned char kGzipMagic[2] = {0x1f, 0x8b};
constexpr std::size_t kCompressedBlock = std::size_t{1} << 20;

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

}  // namespace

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
