// Genome loading speed: loads each genome file given on the command line (or, without
// arguments, a generated 5.3 Mbp chromosome in 80-column lines) forward and reversed, and
// prints the time, the time per base and the peak memory per base.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "genome/genome.h"

namespace {

std::string writeGeneratedChromosome(std::size_t bases) {
  const auto path = std::filesystem::temp_directory_path() / "vorlyn-bench-chromosome.fa";
  std::mt19937 random(1);
  std::string text = ">generated chromosome\n";
  text.reserve(bases + bases / 80 + 64);
  for (std::size_t i = 0; i < bases; ++i) {
    text += "ACGTacgt"[random() % 8];
    if (i % 80 == 79) text += '\n';
  }
  std::ofstream(path, std::ios::binary) << text;
  return path.string();
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> paths(argv + 1, argv + argc);
  bool generated = false;
  if (paths.empty()) {
    paths.push_back(writeGeneratedChromosome(5300000));
    generated = true;
  }
  for (const auto& path : paths) {
    for (const bool reversed : {false, true}) {
      const vorlyn::CIniFile ini = vorlyn::bench::genomeSettings({path});
      const auto start = std::chrono::steady_clock::now();
      const vorlyn::LoadedGenomes genomes = vorlyn::loadGenomes(ini, 0, reversed);
      const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
      const double bases = static_cast<double>(genomes.sequences.at(0).size());
      std::printf("%s %s: %.0f bases, %.4f s, %.2f ns/base, peak %.2f bytes/base\n",
                  path.c_str(), reversed ? "reversed" : "forward", bases, seconds.count(),
                  seconds.count() * 1e9 / bases, vorlyn::bench::peakResidentKilobytes() * 1024.0 / bases);
    }
  }
  if (generated) std::filesystem::remove(paths.front());
  return 0;
}
