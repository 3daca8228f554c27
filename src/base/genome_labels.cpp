/*
 * Derives a readable label for a genome from its file path, and hands the labels of all genomes to
 * uniqueNames, each with its genome number to tell equal ones apart.
 */
#include "base/genome_labels.h"

#include <filesystem>

#include "base/unique_names.h"

namespace vorlyn {

std::string genomeLabel(const Framework& framework, std::size_t genome) {
  std::string name = std::filesystem::path(framework.paths.at(genome)).filename().string();
  // Each extension is tried once, in this order: .gz comes first, so "a.fa.gz" becomes "a.fa",
  // then "a".
  for (const char* extension :
       {".gz", ".fa", ".fasta", ".fna", ".fas", ".seq", ".gb", ".gbk", ".gbff", ".embl"}) {
    const std::string suffix = extension;
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      name.resize(name.size() - suffix.size());
    }
  }
  return name.empty() ? "genome" + std::to_string(genome) : name;
}

std::vector<std::string> genomeLabels(const Framework& framework) {
  std::vector<NameWish> wishes;
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    wishes.push_back({genomeLabel(framework, g), true, std::to_string(g)});
  }
  return uniqueNames(wishes);
}

}  // namespace vorlyn
