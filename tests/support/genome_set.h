// A small seeded set of related genomes with a known tree, for end-to-end runs that hand the
// results to phylogeny and variant tools. A random root sequence evolves down the rooted tree
// (((A,B),C),((D,E),F)) by substitutions on every branch; leaf C also loses a stretch and leaf
// F gains one, so the aligner has gaps to place.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace vorlyn::testing {

struct GenomeSet {
  std::vector<std::string> names;      // A..F
  std::vector<std::string> sequences;  // in name order
  // The tree's non-trivial splits, each as the side that does not hold A... written as the
  // sorted names of one side; a split and its complement are the same split.
  std::set<std::set<std::string>> splits;
};

// The splits of an unrooted tree given as sides, normalised to the side without names[0].
inline std::set<std::string> normalisedSplit(const std::set<std::string>& side,
                                             const std::vector<std::string>& names) {
  if (!side.contains(names.front())) return side;
  std::set<std::string> other;
  for (const auto& name : names) {
    if (!side.contains(name)) other.insert(name);
  }
  return other;
}

// A genome file of one record: its header line ">name", then the bases in lines of 60.
inline std::string fastaText(const std::string& name, const std::string& sequence) {
  std::string text = ">" + name + "\n";
  for (std::size_t at = 0; at < sequence.size(); at += 60) text += sequence.substr(at, 60) + "\n";
  return text;
}

inline GenomeSet makeGenomeSet(std::uint32_t seed, std::size_t length) {
  std::mt19937 random(seed);
  const auto randomBase = [&] { return "ACGT"[std::uniform_int_distribution<int>(0, 3)(random)]; };
  std::string root(length, 'A');
  for (char& base : root) base = randomBase();

  // Substitutions at a fraction of the sites, each to one of the three other bases.
  const auto evolve = [&](std::string text, double fraction) {
    std::uniform_int_distribution<std::size_t> site(0, text.size() - 1);
    const auto count = static_cast<std::size_t>(fraction * static_cast<double>(text.size()));
    for (std::size_t k = 0; k < count; ++k) {
      char& base = text[site(random)];
      char changed = base;
      while (changed == base) changed = randomBase();
      base = changed;
    }
    return text;
  };
  const double leaf = 0.003;
  const double inner = 0.005;
  const std::string abc = evolve(root, 0.004);
  const std::string def = evolve(root, 0.004);
  const std::string ab = evolve(abc, inner);
  const std::string de = evolve(def, inner);

  GenomeSet set;
  set.names = {"A", "B", "C", "D", "E", "F"};
  set.sequences = {evolve(ab, leaf),  evolve(ab, leaf), evolve(abc, leaf),
                   evolve(de, leaf), evolve(de, leaf), evolve(def, leaf)};
  set.sequences[2].erase(length / 3, 30);
  std::string inserted;
  for (int k = 0; k < 12; ++k) inserted += randomBase();
  set.sequences[5].insert(2 * length / 3, inserted);
  set.splits = {normalisedSplit({"A", "B"}, set.names), normalisedSplit({"D", "E"}, set.names),
                normalisedSplit({"A", "B", "C"}, set.names)};
  return set;
}

// The non-trivial splits of a Newick tree over the given leaf names (branch lengths and
// support values are skipped).
inline std::set<std::set<std::string>> newickSplits(const std::string& newick,
                                                    const std::vector<std::string>& names) {
  std::set<std::set<std::string>> splits;
  std::vector<std::set<std::string>> open;
  std::string label;
  bool readingLabel = true;
  const auto endLabel = [&] {
    if (!label.empty() && readingLabel && !open.empty()) open.back().insert(label);
    label.clear();
  };
  for (char character : newick) {
    switch (character) {
      case '(':
        open.emplace_back();
        readingLabel = true;
        break;
      case ',':
        endLabel();
        readingLabel = true;
        break;
      case ')': {
        endLabel();
        std::set<std::string> side = std::move(open.back());
        open.pop_back();
        if (!open.empty()) open.back().insert(side.begin(), side.end());
        if (side.size() >= 2 && side.size() + 2 <= names.size()) {
          splits.insert(normalisedSplit(side, names));
        }
        readingLabel = false;  // a support value may follow
        break;
      }
      case ':':
        endLabel();
        readingLabel = false;
        break;
      case ';':
        break;
      default:
        if (readingLabel) label += character;
    }
  }
  return splits;
}

}  // namespace vorlyn::testing
