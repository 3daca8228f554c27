// The runs a long region is pinned at: checked against a brute-force search on many small
// random regions, and on the shapes that matter (a segment copied within the texts, a letter
// that is no base, texts that share nothing).
#include "align/shared_runs.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/framework_builder.h"

namespace vorlyn {
namespace {

std::vector<std::string_view> views(const std::vector<std::string>& texts) {
  return {texts.begin(), texts.end()};
}

// Every chained run in the brute-force way: the words found once in every text (counted by
// substring), joined into runs where they stand one base apart in every text; then the best
// chain by trying every subset of runs.
std::size_t bestChainByBruteForce(const std::vector<std::string>& texts, std::size_t word) {
  std::vector<std::vector<std::size_t>> shared;  // start of each shared word in each text
  for (std::size_t at = 0; at + word <= texts[0].size(); ++at) {
    const std::string letters = texts[0].substr(at, word);
    if (letters.find_first_not_of("ACGT") != std::string::npos) continue;
    std::vector<std::size_t> starts;
    for (const std::string& text : texts) {
      std::size_t found = 0;
      std::size_t where = 0;
      for (std::size_t from = 0; from + word <= text.size(); ++from) {
        if (text.compare(from, word, letters) == 0) {
          ++found;
          where = from;
        }
      }
      if (found != 1) break;
      starts.push_back(where);
    }
    if (starts.size() == texts.size()) shared.push_back(starts);
  }
  std::vector<SharedRun> runs;
  for (std::size_t index = 0; index < shared.size(); ++index) {
    bool continues = index > 0;
    for (std::size_t t = 0; continues && t < texts.size(); ++t) {
      continues = shared[index][t] == shared[index - 1][t] + 1;
    }
    if (continues) {
      ++runs.back().length;
    } else {
      runs.push_back({shared[index], word});
    }
  }
  EXPECT_LE(runs.size(), 20u) << "too many runs for the brute force";
  if (runs.size() > 20) return 0;
  std::size_t best = 0;
  for (std::uint32_t subset = 0; subset < (1U << runs.size()); ++subset) {
    std::size_t bases = 0;
    bool chained = true;
    const SharedRun* last = nullptr;
    for (std::size_t r = 0; r < runs.size() && chained; ++r) {
      if ((subset >> r & 1U) == 0) continue;
      for (std::size_t t = 0; last != nullptr && t < texts.size(); ++t) {
        chained = chained && last->starts[t] + last->length <= runs[r].starts[t];
      }
      last = &runs[r];
      bases += runs[r].length;
    }
    if (chained) best = std::max(best, bases);
  }
  return best;
}

// Small random regions built from a few segments, some copied, shuffled and mutated in each
// text, so that shared, repeated and out-of-order words all occur; words of the default length
// and of the shortest the aligner asks for.
TEST(SharedRuns, FindTheBestChainOfWordsFoundOnceInEveryText) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE("trial " + std::to_string(trial));
    std::vector<std::string> segments;
    for (int s = 0; s < 4; ++s) segments.push_back(testing::randomBases(random, 10 + random() % 40));
    std::vector<std::string> texts(2 + trial % 3);
    for (std::string& text : texts) {
      for (int piece = 0; piece < 5; ++piece) {
        std::string segment = segments[random() % segments.size()];
        if (random() % 4 == 0) segment[random() % segment.size()] = "ACGTN"[random() % 5];
        text += segment;
      }
    }
    const std::size_t word = trial % 2 == 0 ? kSharedWord : 12;
    const std::vector<SharedRun> chain = sharedRuns(views(texts), word);
    std::size_t bases = 0;
    for (std::size_t r = 0; r < chain.size(); ++r) {
      const SharedRun& run = chain[r];
      ASSERT_EQ(run.starts.size(), texts.size());
      ASSERT_GE(run.length, word);
      for (std::size_t t = 0; t < texts.size(); ++t) {
        EXPECT_EQ(texts[t].substr(run.starts[t], run.length),
                  texts[0].substr(run.starts[0], run.length));
        if (r > 0) {
          EXPECT_LE(chain[r - 1].starts[t] + chain[r - 1].length, run.starts[t]);
        }
      }
      bases += run.length;
    }
    EXPECT_EQ(bases, bestChainByBruteForce(texts, word));
  }
}

TEST(SharedRuns, NeedTwoTextsAndAWordOnceInEach) {
  std::mt19937 random(8);
  const std::string segment = testing::randomBases(random, 60);
  const std::string other = testing::randomBases(random, 60);
  struct Case {
    const char* name;
    std::vector<std::string> texts;
    std::size_t runs;
  };
  const std::vector<Case> cases = {
      {"one text", {segment}, 0},
      {"an empty text", {segment, "", segment}, 0},
      {"nothing shared", {segment, other}, 0},
      {"the same text", {segment, segment, segment}, 1},
      {"copied twice in one text", {segment, segment + other + segment}, 0},
      {"an N splits the run", {segment, segment.substr(0, 30) + "N" + segment.substr(31)}, 2},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    EXPECT_EQ(sharedRuns(views(one.texts)).size(), one.runs);
  }
}

}  // namespace
}  // namespace vorlyn
