// Small hand-made Frameworks for the tests of Steps 5 to 7: genomes given as texts, MUMs given
// by their starts, length and strands, coverage counted as the search would count it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "base/framework.h"
#include "base/records.h"
#include "support/temp_dir.h"

namespace vorlyn::testing {

inline Framework frameworkOf(const std::vector<std::string>& sequences) {
  Framework framework;
  framework.genomeCount = sequences.size();
  framework.sequences = sequences;
  for (std::size_t g = 0; g < sequences.size(); ++g) {
    framework.headers.push_back(">genome" + std::to_string(g + 1));
    framework.paths.push_back("genome" + std::to_string(g + 1) + ".fa");
    framework.gcPercentages.push_back(50.0f);
    framework.atPercentages.push_back(50.0f);
  }
  framework.coverage = emptyCoverage(sequences);
  return framework;
}

inline std::string randomBases(std::mt19937& random, std::size_t length) {
  static constexpr char kBases[] = "ACGT";
  std::uniform_int_distribution<int> pick(0, 3);
  std::string text(length, 'A');
  for (char& base : text) base = kBases[pick(random)];
  return text;
}

// A MUM at the given forward starts; strands default to forward in every genome.
inline Mum mumAt(std::vector<std::int64_t> starts, std::int64_t length,
                 std::vector<std::int32_t> strands = {}) {
  Mum mum(std::move(starts), length);
  if (!strands.empty()) mum.strands = std::move(strands);
  return mum;
}

// Counts a MUM into the masks, as the search does for every MUM it keeps.
inline void cover(Framework& framework, const Mum& mum) {
  for (std::size_t g = 0; g < mum.starts.size(); ++g) {
    for (std::int64_t x = mum.starts[g]; x < mum.ends[g]; ++x) {
      ++framework.coverage.at(g).at(static_cast<std::size_t>(x));
    }
  }
}

// Puts MUMs into the MUM list and the masks.
inline void keepMums(Framework& framework, const std::vector<Mum>& mums) {
  for (const Mum& mum : mums) {
    cover(framework, mum);
    framework.mums.push_back(mum);
  }
}

inline std::vector<std::int64_t> idsOf(const std::vector<Mum>& mums) {
  std::vector<std::int64_t> ids;
  for (const Mum& mum : mums) ids.push_back(mum.id);
  return ids;
}

inline std::string readWholeFile(const std::filesystem::path& path) { return readFile(path.string()); }

// Runs a test inside a fresh scratch directory (the output files go to "./output/" there)
// and returns to the previous working directory afterwards.
class ScratchWorkingDir {
 public:
  explicit ScratchWorkingDir(bool withOutputDir = true) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(scratch_.path());
    if (withOutputDir) std::filesystem::create_directory("output");
  }
  ~ScratchWorkingDir() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  ScratchWorkingDir(const ScratchWorkingDir&) = delete;
  ScratchWorkingDir& operator=(const ScratchWorkingDir&) = delete;

  const TempDir& scratch() const { return scratch_; }
  std::string output(const std::string& name) const {
    return readWholeFile(scratch_.path() / "output" / name);
  }

 private:
  std::filesystem::path previous_;
  TempDir scratch_;
};

}  // namespace vorlyn::testing
