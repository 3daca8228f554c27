#include "align/stretches.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "genome/genome.h"

namespace vorlyn {
namespace {

// A row counts as homologous when its matches with the other rows lie this many standard
// deviations above what shuffled text of the same composition reaches.
constexpr double kSigmas = 3.0;
// The chance level rests on about this many bases: short stretches are shuffled and aligned
// several times (never more often than kMostShuffles); a longer one is shuffled once and every
// text cut to the same share of its length, which keeps the composition and the ratio of the
// lengths that the level depends on, while text that shares nothing would cost the aligner
// many times what the real stretch does.
constexpr std::uint64_t kChanceBases = 1000;
constexpr std::uint64_t kMostShuffles = 8;
// A shuffled row never matched at more than 0.85 of its pairs on the S. aureus chromosomes'
// stretches where the letters are even (no letter above kMostLetterShare) and the texts alike
// in length (the shortest at least 1 / kLengthSpread of the longest): there a row that beats
// this level is homologous whatever the shuffles would give, and its shuffles are spared. A
// skewed text (a run of one letter, a two-letter repeat) matches itself shuffled, and a short
// text finds its letters scattered along a long one (shuffled rows matched at up to 1.0 there):
// such stretches are always tested.
constexpr double kSureLevel = 0.9;
constexpr double kMostLetterShare = 0.4;
constexpr std::size_t kLengthSpread = 2;

// Matching and compared base pairs of each row with every other row, column by column.
struct PairCounts {
  std::vector<std::uint64_t> matches;
  std::vector<std::uint64_t> compared;
};

void addPairCounts(const std::vector<std::string>& rows, PairCounts& counts) {
  const std::size_t width = rows.empty() ? 0 : rows.front().size();
  for (std::size_t column = 0; column < width; ++column) {
    std::array<std::uint64_t, 5> letters{};
    std::uint64_t bases = 0;
    for (const std::string& row : rows) {
      if (row[column] == kGap) continue;
      ++letters[baseCode(row[column])];
      ++bases;
    }
    if (bases < 2) continue;
    for (std::size_t g = 0; g < rows.size(); ++g) {
      const char base = rows[g][column];
      if (base == kGap) continue;
      counts.compared[g] += bases - 1;
      const std::size_t letter = baseCode(base);
      if (letter != kNoBase) counts.matches[g] += letters[letter] - 1;
    }
  }
}

// A seed that depends on the texts alone, so that the chance level is the same on any thread.
std::uint64_t textSeed(const std::vector<std::string>& texts) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const std::string& text : texts) {
    for (char base : text) hash = (hash ^ static_cast<unsigned char>(base)) * 1099511628211ULL;
    hash = (hash ^ 0xffU) * 1099511628211ULL;
  }
  return hash;
}

std::uint64_t nextRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::string shuffled(std::string text, std::uint64_t& state) {
  for (std::size_t at = text.size(); at > 1; --at) {
    std::swap(text[at - 1], text[nextRandom(state) % at]);
  }
  return text;
}

bool beatsChance(std::uint64_t matches, std::uint64_t compared, double chance) {
  if (compared == 0) return false;
  const double pairs = static_cast<double>(compared);
  const double spread = std::sqrt(pairs * chance * (1.0 - chance));
  return static_cast<double>(matches) > pairs * chance + kSigmas * spread;
}

// Whether the non-empty texts are alike in length: none shorter than 1 / kLengthSpread of the
// longest.
bool alikeInLength(const std::vector<std::string>& texts) {
  std::size_t shortest = 0;
  std::size_t longest = 0;
  for (const std::string& text : texts) {
    if (text.empty()) continue;
    shortest = shortest == 0 ? text.size() : std::min(shortest, text.size());
    longest = std::max(longest, text.size());
  }
  return shortest * kLengthSpread >= longest;
}

// Whether no letter makes up more than kMostLetterShare of the texts.
bool evenLetters(const std::vector<std::string>& texts) {
  std::array<std::uint64_t, 5> letters{};
  std::uint64_t bases = 0;
  for (const std::string& text : texts) {
    for (const char base : text) ++letters[baseCode(base)];
    bases += text.size();
  }
  const std::uint64_t most = *std::max_element(letters.begin(), letters.begin() + 4);
  return static_cast<double>(most) <= kMostLetterShare * static_cast<double>(bases);
}

// The share of a row's compared pairs that would match if its text had no homology with the
// others, from the matches and compared pairs its shuffles made (shuffles of them, each of texts
// cut to kChanceBases of `bases` in all). Two estimates, and the lower is taken:
//   - the shuffles' matches per compared pair. A shuffled row placed mostly against gaps (a short
//     text beside a long insertion of another genome) is compared only where the aligner found
//     its letters matching, so this share runs high: 0.89 has been seen.
//   - the shuffles' matches, scaled to the whole texts, per pair the real row is compared in: the
//     matches chance would bring, spread over the pairs the row does make.
// Without a compared pair in the shuffled rows the level is that of four letters.
double chanceLevel(std::uint64_t realCompared, std::uint64_t chanceMatches,
                   std::uint64_t chanceCompared, std::uint64_t shuffles, std::uint64_t bases) {
  if (chanceCompared == 0) return 0.25;
  const double perPair =
      static_cast<double>(chanceMatches) / static_cast<double>(chanceCompared);
  if (realCompared == 0) return perPair;
  const double share = bases > kChanceBases ? static_cast<double>(kChanceBases) /
                                                  static_cast<double>(bases)
                                            : 1.0;
  const double expected =
      static_cast<double>(chanceMatches) / static_cast<double>(shuffles) / share;
  return std::min(perPair, expected / static_cast<double>(realCompared));
}

// A stretch the aligner gave no usable alignment of.
StretchRows unusableRows() {
  StretchRows result;
  result.usable = false;
  return result;
}

// Whether each row is homologous at kSureLevel, which spares its shuffles; only where the texts
// are even in letters and alike in length can that level hold.
std::vector<bool> sureRows(const std::vector<std::string>& texts, const PairCounts& real) {
  const std::size_t genomes = texts.size();
  const bool sureCanHold = evenLetters(texts) && alikeInLength(texts);
  std::vector<bool> sure(genomes, false);
  for (std::size_t g = 0; g < genomes; ++g) {
    sure[g] = sureCanHold && !texts[g].empty() &&
              beatsChance(real.matches[g], real.compared[g], kSureLevel);
  }
  return sure;
}

// The matches and compared pairs that give each row its chance level, over `shuffles` rounds:
// its own text shuffled, aligned with the others as they are (every text cut to kChanceBases of
// `bases` in all). Shuffling every text at once would set it beside rows that no longer agree
// with each other, where a match with one is a mismatch with the rest, and so too low. Empty
// rows and rows sure of their homology are not shuffled. Nothing when the aligner fails on one.
std::optional<PairCounts> chanceCounts(const RegionAligner& aligner,
                                       const std::vector<std::string>& texts,
                                       const std::vector<bool>& sure, std::uint64_t shuffles,
                                       std::uint64_t bases) {
  const std::size_t genomes = texts.size();
  PairCounts chance{std::vector<std::uint64_t>(genomes), std::vector<std::uint64_t>(genomes)};
  std::uint64_t state = textSeed(texts);
  const auto cut = [bases](std::string text) {
    if (bases > kChanceBases) text.resize((text.size() * kChanceBases + bases - 1) / bases);
    return text;
  };
  for (std::size_t g = 0; g < genomes; ++g) {
    if (texts[g].empty() || sure[g]) continue;
    for (std::uint64_t round = 0; round < shuffles; ++round) {
      std::vector<std::string> scrambled;
      scrambled.reserve(genomes);
      for (std::size_t h = 0; h < genomes; ++h) {
        scrambled.push_back(cut(h == g ? shuffled(texts[h], state) : texts[h]));
      }
      const RegionRows random = aligner.align(scrambled);
      if (!random.fault.empty()) return std::nullopt;
      PairCounts counts{std::vector<std::uint64_t>(genomes),
                        std::vector<std::uint64_t>(genomes)};
      addPairCounts(random.rows, counts);
      chance.matches[g] += counts.matches[g];
      chance.compared[g] += counts.compared[g];
    }
  }
  return chance;
}

// Which rows of the aligned texts (`bases` letters in all) are homologous with the others:
// those that beat the chance level of their own shuffles, or are sure without them; none when
// fewer than two are, since one row alone aligns nothing. Nothing when the aligner fails on a
// shuffle.
std::optional<std::vector<bool>> homologousRows(const RegionAligner& aligner,
                                                const std::vector<std::string>& texts,
                                                const std::vector<std::string>& rows,
                                                std::uint64_t bases) {
  const std::size_t genomes = texts.size();
  PairCounts real{std::vector<std::uint64_t>(genomes), std::vector<std::uint64_t>(genomes)};
  addPairCounts(rows, real);
  const std::vector<bool> sure = sureRows(texts, real);
  const std::uint64_t shuffles = std::clamp<std::uint64_t>(kChanceBases / bases, 1, kMostShuffles);
  const std::optional<PairCounts> chance = chanceCounts(aligner, texts, sure, shuffles, bases);
  if (!chance) return std::nullopt;
  std::vector<bool> homologous(genomes, false);
  std::size_t kept = 0;
  for (std::size_t g = 0; g < genomes; ++g) {
    if (texts[g].empty()) continue;
    homologous[g] = sure[g] || beatsChance(real.matches[g], real.compared[g],
                                           chanceLevel(real.compared[g], chance->matches[g],
                                                       chance->compared[g], shuffles, bases));
    kept += homologous[g] ? 1 : 0;
  }
  // One row alone aligns nothing.
  if (kept < 2) std::fill(homologous.begin(), homologous.end(), false);
  return homologous;
}

// The stretch's rows: the aligned columns that hold a base of a homologous row, the other rows
// gapped there, then each other genome's text in columns of its own.
StretchRows stretchRows(const std::vector<std::string>& texts,
                        const std::vector<std::string>& alignedRows,
                        const std::vector<bool>& homologous) {
  const std::size_t genomes = texts.size();
  StretchRows result;
  result.rows.assign(genomes, {});
  if (std::find(homologous.begin(), homologous.end(), true) != homologous.end()) {
    const std::size_t width = alignedRows.front().size();
    for (std::size_t column = 0; column < width; ++column) {
      bool any = false;
      for (std::size_t g = 0; g < genomes && !any; ++g) {
        any = homologous[g] && alignedRows[g][column] != kGap;
      }
      if (!any) continue;
      for (std::size_t g = 0; g < genomes; ++g) {
        result.rows[g] += homologous[g] ? alignedRows[g][column] : kGap;
      }
    }
  }
  result.alignedWidth = genomes == 0 ? 0 : result.rows.front().size();
  for (std::size_t g = 0; g < genomes; ++g) {
    if (texts[g].empty() || homologous[g]) continue;
    for (std::size_t h = 0; h < genomes; ++h) {
      result.rows[h] += h == g ? texts[g] : std::string(texts[g].size(), kGap);
    }
  }
  return result;
}

}  // namespace

StretchRows alignStretch(const RegionAligner& aligner, const std::vector<std::string>& texts) {
  const std::size_t genomes = texts.size();
  std::vector<bool> homologous(genomes, false);
  std::uint64_t bases = 0;
  std::size_t present = 0;
  for (const std::string& text : texts) {
    bases += text.size();
    present += text.empty() ? 0 : 1;
  }
  // With fewer than two texts there is nothing to align: every text gets columns of its own.
  RegionRows aligned;
  if (present >= 2) {
    aligned = aligner.align(texts);
    if (!aligned.fault.empty()) return unusableRows();
    std::optional<std::vector<bool>> weighed = homologousRows(aligner, texts, aligned.rows, bases);
    if (!weighed) return unusableRows();
    homologous = std::move(*weighed);
  }
  return stretchRows(texts, aligned.rows, homologous);
}

}  // namespace vorlyn
