// Test texts for the suffix graph: random texts over every base subset and the repetitive
// shapes that stress edge splitting, redirection and node separation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorlyn::testing {

inline std::string complementReversed(const std::string& bases) {
  std::string result(bases.rbegin(), bases.rend());
  for (char& base : result) {
    switch (base) {
      case 'A': base = 'T'; break;
      case 'C': base = 'G'; break;
      case 'G': base = 'C'; break;
      default: base = 'A'; break;
    }
  }
  return result;
}

inline std::string randomText(std::mt19937& random, std::size_t length, const std::string& alphabet) {
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::string text(length, 'A');
  for (char& base : text) base = alphabet[pick(random)];
  return text;
}

// A non-empty subset of the four bases, each subset size about equally likely.
inline std::string randomAlphabet(std::mt19937& random) {
  std::string bases = "ACGT";
  std::shuffle(bases.begin(), bases.end(), random);
  return bases.substr(0, std::uniform_int_distribution<int>(1, 4)(random));
}

inline std::string fibonacciWord(std::size_t length, char a, char b) {
  std::string previous(1, a);
  std::string current = std::string(1, a) + b;
  while (current.size() < length) {
    std::string next = current + previous;
    previous = std::move(current);
    current = std::move(next);
  }
  return current.substr(0, length);
}

inline std::string repeated(const std::string& unit, std::size_t length) {
  std::string text;
  while (text.size() < length) text += unit;
  return text.substr(0, length);
}

// A copy of the text with point mutations, small insertions and deletions.
inline std::string mutated(std::mt19937& random, const std::string& text, int edits) {
  std::string result = text;
  for (int edit = 0; edit < edits && !result.empty(); ++edit) {
    std::size_t at = std::uniform_int_distribution<std::size_t>(0, result.size() - 1)(random);
    switch (std::uniform_int_distribution<int>(0, 2)(random)) {
      case 0: result[at] = "ACGT"[random() % 4]; break;
      case 1: result.insert(at, randomText(random, 1 + random() % 3, "ACGT")); break;
      default: result.erase(at, 1 + random() % 3); break;
    }
  }
  return result.empty() ? std::string("A") : result;
}

// A text of the given length made of a few random units, each copied many times with edits.
inline std::string repeatRich(std::mt19937& random, std::size_t length) {
  std::vector<std::string> units;
  const int unitCount = 1 + static_cast<int>(random() % 3);
  for (int unit = 0; unit < unitCount; ++unit) {
    units.push_back(randomText(random, 2 + random() % 12, "ACGT"));
  }
  std::string text;
  while (text.size() < length) {
    text += mutated(random, units[random() % units.size()], static_cast<int>(random() % 2));
  }
  return text.substr(0, length);
}

// Texts of every shape the graph tests walk through, lengths 1 to maxLength.
inline std::vector<std::string> shapedTexts(std::uint32_t seed, int count, std::size_t maxLength) {
  std::mt19937 random(seed);
  std::vector<std::string> texts;
  for (int index = 0; index < count; ++index) {
    // Short texts are the most telling, so most of them stay below 40 bases.
    const std::size_t length = index % 3 != 0
                                   ? 1 + random() % 40
                                   : 1 + random() % maxLength;
    const std::string alphabet = randomAlphabet(random);
    switch (index % 8) {
      case 0:
      case 1:
      case 2: texts.push_back(randomText(random, length, alphabet)); break;
      case 3: texts.push_back(repeated(std::string(1, alphabet[0]), length)); break;
      case 4: texts.push_back(repeated(randomText(random, 1 + random() % 4, alphabet), length)); break;
      case 5: texts.push_back(fibonacciWord(length, alphabet[0], "ACGT"[random() % 4])); break;
      case 6: {
        std::string half = randomText(random, (length + 1) / 2, alphabet);
        texts.push_back(half + complementReversed(half));
        break;
      }
      default: texts.push_back(repeatRich(random, length)); break;
    }
  }
  return texts;
}

}  // namespace vorlyn::testing
