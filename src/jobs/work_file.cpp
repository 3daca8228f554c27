/*
 * Wraps a body of bytes in a fixed 64-byte header and, on reading, gives the body back only when
 * the header matches what the caller asked for. writeWorkFile fills the header and passes header
 * and body as one string to writeFileInPlace; readWorkFile takes the bytes from workFileBytes and
 * tests magic, version, kind, fingerprint, piece, length and checksum in that order. Later tests
 * lean on earlier ones, so the order matters. Every refusal goes through refuseWorkFile, which
 * does not return.
 */
#include "jobs/work_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <isa-l/crc64.h>
#include <unistd.h>

#include "base/fatal.h"
#include "base/output_file.h"

namespace vorlyn {
namespace {

constexpr char kMagic[8] = {'V', 'O', 'R', 'L', 'Y', 'N', 'J', '\n'};
constexpr std::uint32_t kFormatVersion = 1;

// Copied to and from the file as raw memory, so field order and widths are the file format. A
// change here needs a new kFormatVersion; magic and version must keep their places so that a file
// of another format can still be named as such.
struct Header {
  char magic[8];
  std::uint32_t version;
  std::uint32_t kind;
  std::uint64_t fingerprint;
  std::uint64_t piece[3];
  std::uint64_t bodyLength;
  std::uint64_t bodyChecksum;
};
// 8 + 4 + 4 + 8 + 3 * 8 + 8 + 8 = 64; any padding would put bytes into the file that no field
// accounts for.
static_assert(sizeof(Header) == 64, "the header is 64 bytes, no padding");

// Takes the raw number from a header, which may match no WorkKind; such a value falls past every
// case to the last return.
const char* kindName(std::uint32_t kind) {
  switch (static_cast<WorkKind>(kind)) {
    case WorkKind::scans: return "the scans of a window";
    case WorkKind::windowCandidates: return "the candidates of a window";
    case WorkKind::anchored: return "the run after Step 2";
    case WorkKind::regionCandidates: return "the candidates of seeded regions";
    case WorkKind::searched: return "the run after Step 3";
    case WorkKind::genomes: return "packed genomes";
  }
  return "an unknown kind of work";
}

// Scans with piece {3, 0, 16} read "window 3, genomes 0 to 16"; numbers a kind does not use are
// left out of the text.
std::string pieceText(WorkKind kind, const WorkPiece& piece) {
  const auto n = [](std::uint64_t value) { return std::to_string(value); };
  switch (kind) {
    case WorkKind::scans:
      return "window " + n(piece[0]) + ", genomes " + n(piece[1]) + " to " + n(piece[2]);
    case WorkKind::genomes: return "genomes " + n(piece[0]) + " to " + n(piece[1]);
    case WorkKind::windowCandidates: return "window " + n(piece[0]);
    case WorkKind::regionCandidates: return "part " + n(piece[0]) + " of " + n(piece[1]);
    case WorkKind::anchored:
    case WorkKind::searched: return "the whole run";
  }
  return "an unknown piece";
}

}  // namespace

std::uint64_t workChecksum(std::uint64_t seed, const std::string& bytes) {
  return crc64_ecma_refl(seed, reinterpret_cast<const unsigned char*>(bytes.data()),
                         bytes.size());
}

void refuseWorkFile(const std::string& path, const std::string& why) {
  fail("", "ERROR: work file " + path + " " + why);
}

GenomeDigest digestOf(const std::string& sequence, const std::string& layout) {
  return GenomeDigest{sequence.size(), workChecksum(0, sequence), workChecksum(0, layout)};
}

// Each genome's text is checksummed with the result so far as seed, so the order of the genomes
// counts. The separators keep neighbouring numbers apart: lengths and checksums 12, 3 and 1, 23
// would otherwise both give "123".
std::uint64_t inputsFingerprint(const std::string& settingsText,
                                const std::vector<GenomeDigest>& genomes) {
  std::uint64_t fingerprint = workChecksum(0, settingsText);
  for (const GenomeDigest& genome : genomes) {
    fingerprint = workChecksum(fingerprint, std::to_string(genome.length) + ":" +
                                            std::to_string(genome.checksum) + ":" +
                                            std::to_string(genome.layout) + ";");
  }
  return fingerprint;
}

void writeWorkFile(const std::string& path, WorkKind kind, std::uint64_t fingerprint,
                   const WorkPiece& piece, const std::string& body) {
  Header header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.version = kFormatVersion;
  header.kind = static_cast<std::uint32_t>(kind);
  header.fingerprint = fingerprint;
  for (std::size_t i = 0; i < 3; ++i) header.piece[i] = piece[i];
  header.bodyLength = body.size();
  header.bodyChecksum = workChecksum(0, body);

  std::error_code ignored;
  // A path without a folder has an empty parent; an error here is dropped, since only the write
  // below decides whether the file can be made.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  bytes += body;
  // Under a name of this process's own: two attempts of one job never write into one file.
  writeFileInPlace(path, bytes);
}

std::string workFileBytes(const std::string& path, const std::string& remedy) {
  // Cleared first, so that an errno left by an earlier call is not reported as the reason this
  // file did not open.
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    const int reason = errno;
    refuseWorkFile(path, std::string("cannot be read (") +
                             (reason != 0 ? std::strerror(reason) : "no such file") + "): " +
                             remedy);
  }
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) refuseWorkFile(path, "cannot be read to its end");
  return bytes;
}

std::string readWorkFile(const std::string& path, WorkKind kind, std::uint64_t fingerprint,
                         const WorkPiece& piece) {
  std::string bytes = workFileBytes(path, "run the job that writes it first");
  Header header{};
  if (bytes.size() < sizeof header ||
      std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) {
    // Five bytes are too few to hold the magic, so the file is called foreign; ten bytes that
    // start with the magic are called truncated.
    refuseWorkFile(path, bytes.size() < sizeof kMagic || std::memcmp(bytes.data(), kMagic,
                                                             sizeof kMagic) != 0
                     ? "is not a VORLYN work file"
                     : "is truncated inside its header: run its job again");
  }
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.version != kFormatVersion) {
    refuseWorkFile(path, "is of work-file format " + std::to_string(header.version) + ", not " +
                     std::to_string(kFormatVersion) + ": run its job again with this vorlyn");
  }
  if (header.kind != static_cast<std::uint32_t>(kind)) {
    refuseWorkFile(path, std::string("holds ") + kindName(header.kind) + ", not " +
                     kindName(static_cast<std::uint32_t>(kind)));
  }
  if (header.fingerprint != fingerprint) {
    refuseWorkFile(path, "belongs to another run (other settings or genomes): give each run a work "
                 "folder of its own, or remove this one");
  }
  // The kind has matched by now, so both pieces can be put into words by the same kind.
  const WorkPiece held = {header.piece[0], header.piece[1], header.piece[2]};
  if (held != piece) {
    refuseWorkFile(path, "holds " + pieceText(kind, held) + ", not " + pieceText(kind, piece));
  }
  // Cannot wrap, as the size test above left at least 64 bytes: a file of 100 bytes has a body of
  // 36.
  const std::uint64_t bodyLength = bytes.size() - sizeof header;
  if (bodyLength != header.bodyLength) {
    refuseWorkFile(path, std::string(bodyLength < header.bodyLength ? "is truncated" : "is too long") +
                     ": its body holds " + std::to_string(bodyLength) + " of " +
                     std::to_string(header.bodyLength) + " bytes; run its job again");
  }
  // The checksum was taken over the body alone, so the header has to go before it is computed
  // again.
  bytes.erase(0, sizeof header);
  if (workChecksum(0, bytes) != header.bodyChecksum) {
    refuseWorkFile(path, "is damaged: its checksum does not match its body; run its job again");
  }
  return bytes;
}

void failDamagedWorkFile(const std::string& path, const std::string& what) {
  refuseWorkFile(path, "is damaged (" + what + "); run its job again");
}

}  // namespace vorlyn
