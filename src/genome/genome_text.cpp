/*
 * Cuts a checked stretch out of one genome as a view into the framework's sequence, which
 * strandText copies or reverse-complements into a string of its own.
 */
#include "genome/genome_text.h"

#include "base/fatal.h"
#include "genome/genome.h"

namespace vorlyn {

std::string_view genomeSlice(const Framework& framework, std::size_t genome, std::int64_t start,
                             std::int64_t count) {
  const std::string& sequence = framework.sequences.at(genome);
  const auto length = static_cast<std::int64_t>(sequence.size());
  // A start equal to the length passes and gives an empty view; a negative count, cast unsigned
  // below, would otherwise reach to the genome's end.
  if (start < 0 || start > length || count < 0) {
    failInternal("stretch " + std::to_string(start) + "+" + std::to_string(count) +
                 " lies outside genome " + std::to_string(genome + 1));
  }
  // Taken from a view, since std::string's substr would return a temporary and leave the result
  // dangling. With length 10, start 8 and count 5 give 2 characters.
  return std::string_view(sequence).substr(static_cast<std::size_t>(start),
                                           static_cast<std::size_t>(count));
}

std::string strandText(const Framework& framework, std::size_t genome, std::int64_t start,
                       std::int64_t count, bool forward) {
  const std::string_view stretch = genomeSlice(framework, genome, start, count);
  // Start and count are forward-strand coordinates for either strand, as the complement is taken
  // after the cut.
  return forward ? std::string(stretch) : reverseComplement(stretch);
}

}  // namespace vorlyn
