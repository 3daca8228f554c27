// The anchor and MUM file reader on arbitrary file contents. The first byte gives the number of
// genomes (1 to 4), the next bytes their lengths (0 to 255 bases); the rest is the file.
#include <cstddef>
#include <cstdint>

#include "harness.h"
#include "refine/match_file.h"

using namespace vorlyn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t genomeCount = 1 + data[0] % 4;
  if (size < 1 + genomeCount) return 0;
  std::vector<std::string> genomes;
  for (std::size_t g = 0; g < genomeCount; ++g) genomes.emplace_back(data[1 + g], 'A');
  const std::size_t offset = 1 + genomeCount;
  const std::string& path = fuzz::scratchPath("matches");
  fuzz::writeScratch(path, {reinterpret_cast<const char*>(data) + offset, size - offset});

  try {
    for (const Mum& match : readMatchFile(path, genomes)) {
      fuzz::check(match.starts.size() == genomeCount && match.ends.size() == genomeCount &&
                      match.strands.size() == genomeCount,
                  "a match without one coordinate per genome");
      fuzz::check(match.length >= 0, "a match of negative length");
      // Genomes of A alone hold no stretch that is another's reverse complement.
      for (const std::int32_t strand : match.strands) {
        fuzz::check(strand == 1, "a match of A alone read on the reverse strand");
      }
      for (std::size_t g = 0; g < genomeCount; ++g) {
        fuzz::check(
            match.starts[g] >= 0 && match.ends[g] <= static_cast<std::int64_t>(genomes[g].size()),
            "a match reaches outside its genome");
      }
    }
  } catch (const FatalError& error) {
    fuzz::judge(error);
  }
  return 0;
}
