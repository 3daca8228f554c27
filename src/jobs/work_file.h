// The files that the jobs of a split run hand each other (scans, candidates, run states). Each
// is written under a temporary name and renamed when complete, so a killed job leaves nothing
// a later job could read, and each carries a header that says what it holds and for which run:
// a format version, its kind, a fingerprint of the run's inputs (settings and genomes), the
// piece of the work it is (window and genomes, or part), its body's length and checksum.
// A file that is missing, short, damaged, of another kind, piece or run is refused by name.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vorlyn {

enum class WorkKind : std::uint32_t {
  scans = 1,            // a window's scans of a batch of genomes
  windowCandidates = 2,  // a window's candidates, merged over every genome
  anchored = 3,         // the run state after Step 2
  regionCandidates = 4,  // a part of the seeded regions' candidates
  searched = 5,         // the run state after Step 3
  genomes = 6,          // genomes packed two bits a base, as the plan read them
};

// Which piece of the work a file is: up to three numbers, their meaning set by its kind.
using WorkPiece = std::array<std::uint64_t, 3>;

// A genome as the work files know it: its length, a checksum of its bases, and one of its
// layout (what the exports take from its file besides the bases: see genomeLayout in
// jobs/genome_pack.h). Two runs of the same bases cut into other records are other runs.
struct GenomeDigest {
  std::uint64_t length = 0;
  std::uint64_t checksum = 0;
  std::uint64_t layout = 0;
  bool operator==(const GenomeDigest&) const = default;
};
GenomeDigest digestOf(const std::string& sequence, const std::string& layout);

// A fingerprint of the run's inputs: the settings' text and every genome's digest.
std::uint64_t inputsFingerprint(const std::string& settingsText,
                                const std::vector<GenomeDigest>& genomes);

// The CRC-64 of bytes, from seed (0 for the first piece): the checksum of every work file.
std::uint64_t workChecksum(std::uint64_t seed, const std::string& bytes);

void writeWorkFile(const std::string& path, WorkKind kind, std::uint64_t fingerprint,
                   const WorkPiece& piece, const std::string& body);

// The body of a work file that holds what is asked for; ends the run naming the file
// otherwise.
std::string readWorkFile(const std::string& path, WorkKind kind, std::uint64_t fingerprint,
                         const WorkPiece& piece);

// Ends the run for a work file whose body its reader could not take (checksum or not).
[[noreturn]] void failDamagedWorkFile(const std::string& path, const std::string& what);

// Ends the run refusing a work file: "ERROR: work file PATH " and why.
[[noreturn]] void refuseWorkFile(const std::string& path, const std::string& why);

// The whole bytes of a work file; one that cannot be opened or read is refused, with remedy
// ("run the plan job first") after the reason.
std::string workFileBytes(const std::string& path, const std::string& remedy);

}  // namespace vorlyn
