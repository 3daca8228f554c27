// Exact runs that every text of a region holds once, in the same order in all of them: the
// fixed points the built-in aligner pins a long region to, so that it aligns the short pieces
// between them instead of the whole region at once. A word of kSharedWord bases found once in
// each text is homologous in all but the rarest cases, and a chain of them that keeps its order
// in every text leaves the aligner nothing to decide there.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace vorlyn {

// The length of the words the runs are made of, unless told otherwise (at most 16); a run is
// at least as long as its words.
inline constexpr std::size_t kSharedWord = 15;

struct SharedRun {
  std::vector<std::size_t> starts;  // one per text
  std::size_t length = 0;
};

// Runs of consecutive words, each word of A, C, G and T only and found exactly once in every
// text, that stand at the same offsets from each other in every text; of these, the chain of
// most bases whose runs follow one another without overlap in every text, in text order. Empty
// when there are fewer than two texts or a text is empty.
std::vector<SharedRun> sharedRuns(const std::vector<std::string_view>& texts,
                                  std::size_t word = kSharedWord);

}  // namespace vorlyn
