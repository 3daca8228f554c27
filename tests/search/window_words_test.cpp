#include "search/window_words.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace vorlyn {
namespace {

// Whether the query and the window share a stretch of `length` letters A, C, G and T.
bool shareByBruteForce(const std::string& window, const std::string& query, std::size_t length) {
  const auto bases = [](const std::string& text, std::size_t at, std::size_t length) {
    return text.substr(at, length).find_first_not_of("ACGT") == std::string::npos;
  };
  for (std::size_t i = 0; i + length <= window.size(); ++i) {
    if (!bases(window, i, length)) continue;
    if (query.find(window.substr(i, length)) != std::string::npos) return true;
  }
  return false;
}

TEST(WindowWords, Cases) {
  struct Case {
    const char* window;
    const char* query;
    std::size_t length;
    bool shared;
  };
  const Case cases[] = {
      {"ACGTACGTAA", "TTTACGTACC", 5, true},    // ACGTA inside both
      {"ACGTACGTAA", "TTTCGTATTT", 5, false},   // CGTA at most
      {"ACGTACGTAA", "", 3, false},             // an empty query
      {"", "ACGT", 3, false},                   // an empty window
      {"ACGXTACG", "ACGTAC", 4, false},         // the X breaks ACGT, CGTA and GTAC
      {"ACGTTACG", "ACGXTTACG", 4, true},       // TTAC is a word of both
      {"ACGTTACG", "acgttacg", 4, false},       // only upper-case bases are bases
      {"AAAAAAAA", "AAAA", 4, true},            // a word repeated in the window
      {"TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", "TTTTTTTTTTTTTTTTTTTTTTTTTTTTTTT", 31, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.window) + " / " + test.query);
    WindowWords words;
    words.assign(test.window, test.length);
    EXPECT_EQ(words.sharedWith(test.query), test.shared);
  }
}

TEST(WindowWords, AgreesWithBruteForceOnRandomTexts) {
  std::mt19937 random(99);
  WindowWords words;  // reused from window to window, as the search reuses it
  for (int trial = 0; trial < 3000; ++trial) {
    const std::string alphabet = trial % 5 == 0 ? "ACGTX" : trial % 3 == 0 ? "AC" : "ACGT";
    const auto text = [&](std::size_t length) {
      std::string made;
      for (std::size_t i = 0; i < length; ++i) made += alphabet[random() % alphabet.size()];
      return made;
    };
    const std::string window = text(random() % 200);
    std::string query = text(random() % 200);
    // Half the queries carry a piece of the window, so that both answers come up often.
    if (trial % 2 == 0 && !window.empty()) {
      const std::size_t from = random() % window.size();
      query.insert(random() % (query.size() + 1), window.substr(from, 1 + random() % 20));
    }
    const std::size_t length = 1 + random() % 12;
    SCOPED_TRACE(window + " / " + query + " / " + std::to_string(length));
    words.assign(window, length);
    ASSERT_EQ(words.sharedWith(query), shareByBruteForce(window, query, length));
  }
}

}  // namespace
}  // namespace vorlyn
