// The suffix graph, the unique-match scan and the fold, against brute force on short texts over
// A, C, G, T. Each input byte gives a base (its low two bits); a byte of 0xF0 or above ends the
// current text and starts the next. The first text is the reference, the rest (one to three)
// are the queries.
#include <cstddef>
#include <cstdint>

#include "graph/unique_matches.h"
#include "harness.h"

using namespace vorlyn;

namespace {

constexpr std::size_t kLongestText = 400;
constexpr std::size_t kMostQueries = 3;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> texts(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] >= 0xF0) {
      if (texts.size() == kMostQueries + 1) break;
      texts.emplace_back();
    } else if (texts.back().size() < kLongestText) {
      texts.back() += "ACGT"[data[i] & 3];
    }
  }
  const std::string reference = texts[0];
  std::vector<std::string> queries(texts.begin() + 1, texts.end());
  if (reference.empty() || queries.empty()) return 0;
  for (std::string& query : queries) {
    if (query.empty()) query = "A";
  }

  try {
    bool scanLeftClean = true;
    const auto scanned = testing::scannedMums(reference, queries, scanLeftClean);
    fuzz::check(scanLeftClean, "the fold left the scan array dirty");
    fuzz::check(scanned == testing::bruteForceMums(reference, queries),
                "the scanned MUMs differ from brute force");
  } catch (const FatalError& error) {
    fuzz::judge(error);
    fuzz::check(false, "a search on a short text ended the run");
  }
  return 0;
}
