#include "align/shared_runs.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

#include "genome/genome.h"

namespace vorlyn {
namespace {

// The chain is weighed pair by pair of runs; past this many runs only the longest take part,
// which keeps a region of near-identical texts from costing more than its alignment saves.
constexpr std::size_t kMostRuns = 4000;

// (word, start) of every word found exactly once in text, ordered by word.
std::vector<std::pair<std::uint32_t, std::uint32_t>> wordsOnce(std::string_view text,
                                                               std::size_t word) {
  const std::uint32_t mask =
      word >= 16 ? ~std::uint32_t{0} : (std::uint32_t{1} << (2 * word)) - 1;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> words;
  if (text.size() < word) return words;
  words.reserve(text.size() - word + 1);
  std::uint32_t packed = 0;
  std::size_t clean = 0;  // bases of A, C, G, T that end at the current one
  for (std::size_t at = 0; at < text.size(); ++at) {
    const std::uint32_t code = baseCode(text[at]);
    if (code == kNoBase) {
      clean = 0;
      continue;
    }
    packed = ((packed << 2) | code) & mask;
    if (++clean >= word) {
      words.emplace_back(packed, static_cast<std::uint32_t>(at + 1 - word));
    }
  }
  std::sort(words.begin(), words.end());
  std::size_t kept = 0;
  for (std::size_t first = 0; first < words.size();) {
    std::size_t last = first + 1;
    while (last < words.size() && words[last].first == words[first].first) ++last;
    if (last == first + 1) words[kept++] = words[first];
    first = last;
  }
  words.resize(kept);
  return words;
}

bool follows(const SharedRun& before, const SharedRun& after) {
  for (std::size_t text = 0; text < before.starts.size(); ++text) {
    if (before.starts[text] + before.length > after.starts[text]) return false;
  }
  return true;
}

}  // namespace

std::vector<SharedRun> sharedRuns(const std::vector<std::string_view>& texts, std::size_t word) {
  const std::size_t count = texts.size();
  if (count < 2) return {};
  // shared[i]: the i-th word found once in every text so far, in word order; starts[t][i]:
  // where it stands in text t.
  std::vector<std::uint32_t> shared;
  std::vector<std::vector<std::uint32_t>> starts(count);
  for (const auto& [code, start] : wordsOnce(texts[0], word)) {
    shared.push_back(code);
    starts[0].push_back(start);
  }
  for (std::size_t text = 1; text < count && !shared.empty(); ++text) {
    const auto words = wordsOnce(texts[text], word);
    std::vector<std::uint32_t> kept;
    std::vector<std::vector<std::uint32_t>> keptStarts(count);
    auto other = words.begin();
    for (std::size_t index = 0; index < shared.size(); ++index) {
      other = std::lower_bound(other, words.end(), std::make_pair(shared[index], 0U));
      if (other == words.end()) break;
      if (other->first != shared[index]) continue;
      kept.push_back(shared[index]);
      for (std::size_t before = 0; before < text; ++before) {
        keptStarts[before].push_back(starts[before][index]);
      }
      keptStarts[text].push_back(other->second);
    }
    shared = std::move(kept);
    starts = std::move(keptStarts);
  }
  if (shared.empty()) return {};

  std::vector<std::size_t> order(shared.size());
  std::iota(order.begin(), order.end(), 0);
  std::sort(order.begin(), order.end(),
            [&](std::size_t a, std::size_t b) { return starts[0][a] < starts[0][b]; });
  // Words one base apart in every text make one run.
  std::vector<SharedRun> runs;
  std::size_t previous = 0;
  for (std::size_t index : order) {
    bool continues = !runs.empty();
    for (std::size_t text = 0; continues && text < count; ++text) {
      continues = starts[text][index] == starts[text][previous] + 1;
    }
    if (continues) {
      ++runs.back().length;
    } else {
      SharedRun run;
      run.length = word;
      for (std::size_t text = 0; text < count; ++text) run.starts.push_back(starts[text][index]);
      runs.push_back(std::move(run));
    }
    previous = index;
  }
  if (runs.size() > kMostRuns) {
    std::stable_sort(runs.begin(), runs.end(), [](const SharedRun& a, const SharedRun& b) {
      return a.length > b.length;
    });
    runs.resize(kMostRuns);
    std::sort(runs.begin(), runs.end(), [](const SharedRun& a, const SharedRun& b) {
      return a.starts[0] < b.starts[0];
    });
  }

  // The chain of most bases: best[j] is the most a chain ending with run j holds.
  std::vector<std::size_t> best(runs.size());
  std::vector<std::size_t> from(runs.size(), runs.size());
  std::size_t end = 0;
  for (std::size_t j = 0; j < runs.size(); ++j) {
    best[j] = runs[j].length;
    for (std::size_t i = 0; i < j; ++i) {
      if (best[i] + runs[j].length > best[j] && follows(runs[i], runs[j])) {
        best[j] = best[i] + runs[j].length;
        from[j] = i;
      }
    }
    if (best[j] > best[end]) end = j;
  }
  std::vector<SharedRun> chain;
  for (std::size_t at = end; at < runs.size(); at = from[at]) chain.push_back(runs[at]);
  std::reverse(chain.begin(), chain.end());
  return chain;
}

}  // namespace vorlyn
