// Time to align a small cluster set with each installed aligner: three related genomes, clusters
// of four members whose regions differ by point changes and short indels. Runs in a scratch
// working directory that links "./mafft" and "./muscle" to the installed programs.
//   cluster_alignment_bench [clusters] [region length]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "align/cluster_alignment.h"

namespace {

using vorlyn::Cluster;
using vorlyn::ClusterAlignment;
using vorlyn::Framework;
using vorlyn::Mum;

constexpr std::size_t kGenomes = 3;
// Four members enclose three regions, so each cluster asks for three alignments.
constexpr std::size_t kMembers = 4;
constexpr std::size_t kMemberLength = 40;

// One generator with a fixed seed supplies every draw, so equal arguments build equal genomes.
// Adding or reordering a draw changes all the text after it.
struct Bases {
  std::mt19937 random{2024};
  std::string next(std::size_t length) {
    static constexpr char kAlphabet[] = "ACGT";
    std::string text(length, 'A');
    // The array also holds a terminating zero; the remainder by 4 keeps the index on the four
    // letters.
    for (char& base : text) base = kAlphabet[random() % 4];
    return text;
  }
  // About one change in twenty bases: substitution, deletion or a short insertion.
  std::string relative(const std::string& text) {
    std::string result;
    for (char base : text) {
      // Three of the 60 values change something: 0 drops the base, 1 draws a replacement, which
      // may equal the old base, and 2 keeps the base and inserts one to four after it.
      const auto roll = random() % 60;
      if (roll == 0) continue;
      result += roll == 1 ? next(1)[0] : base;
      if (roll == 2) result += next(1 + random() % 4);
    }
    return result;
  }
};

// Adds the length of every region to regionBases without resetting it, so the caller passes in
// zero.
Framework clusterSet(std::size_t clusters, std::size_t regionLength, std::size_t& regionBases) {
  Bases bases;
  Framework framework;
  framework.genomeCount = kGenomes;
  framework.sequences.assign(kGenomes, {});
  for (std::size_t genome = 0; genome < kGenomes; ++genome) {
    framework.headers.push_back(">bench genome " + std::to_string(genome));
  }
  for (std::size_t cluster = 0; cluster < clusters; ++cluster) {
    std::vector<Mum> members;
    for (std::size_t member = 0; member < kMembers; ++member) {
      const std::string memberText = bases.next(kMemberLength);
      std::vector<std::int64_t> starts;
      for (auto& sequence : framework.sequences) {
        // The start is taken before the member is appended, which makes it a 0-based offset.
        // Indels shift the genomes apart: after a 40-base member and regions of 200 and 198 bases,
        // the next starts are 240 and 238.
        starts.push_back(static_cast<std::int64_t>(sequence.size()));
        sequence += memberText;
      }
      members.emplace_back(starts, static_cast<std::int64_t>(kMemberLength));
      // No region follows the last member, so the next cluster's first member adjoins it directly.
      if (member + 1 == kMembers) break;
      const std::string common = bases.next(regionLength);
      for (auto& sequence : framework.sequences) {
        // Each genome gets its own altered copy of the common text, so any two genomes differ by
        // the changes of both.
        const std::string region = bases.relative(common);
        regionBases += region.size();
        sequence += region;
      }
    }
    Cluster built(members.front(), 1);
    for (std::size_t member = 1; member < members.size(); ++member) built.addMum(members[member]);
    framework.clusters.push_back(built);
  }
  return framework;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t clusters = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 10;
  const std::size_t regionLength = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 200;
  std::size_t regionBases = 0;
  Framework framework = clusterSet(clusters, regionLength, regionBases);

  const auto previous = std::filesystem::current_path();
  const auto scratch = std::filesystem::temp_directory_path() /
                       ("vorlyn-align-bench-" + std::to_string(std::random_device{}()));
  // Creates the scratch directory along with its subdirectory, so it has to come before the change
  // of directory.
  std::filesystem::create_directories(scratch / "output");
  std::filesystem::current_path(scratch);
  std::printf("%zu clusters of %zu genomes, %zu regions, %zu region bases in all\n", clusters,
              kGenomes, clusters * (kMembers - 1), regionBases);
  for (const auto& [name, doalign] : {std::pair{"mafft", 1}, std::pair{"muscle", 2}}) {
    const std::string installed = std::string("/usr/bin/") + name;
    if (!std::filesystem::exists(installed)) {
      std::printf("%-6s  not installed\n", name);
      continue;
    }
    std::filesystem::create_symlink(installed, name);
    // Set before the ClusterAlignment is constructed; the same clusters then serve both aligners.
    framework.doalign = doalign;
    std::ostringstream console;
    // The measured time includes constructing the ClusterAlignment and the closing
    // afterAllClusters call.
    const auto begin = std::chrono::steady_clock::now();
    ClusterAlignment alignment(framework, console);
    for (const Cluster& cluster : framework.clusters) {
      alignment.beforeCluster(cluster);
      // Pairs consecutive members: four members give the pairs 0-1, 1-2 and 2-3, and the last
      // member is then passed on its own.
      for (std::size_t member = 0; member + 1 < cluster.members.size(); ++member) {
        alignment.afterRegion(cluster, cluster.members[member], cluster.members[member + 1]);
      }
      alignment.afterLastMember(cluster, cluster.members.back());
      alignment.afterCluster(cluster);
    }
    alignment.afterAllClusters();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::printf("%-6s  %.2f s in all, %.1f ms per region, %.2f us per region base\n", name,
                seconds, 1000 * seconds / static_cast<double>(clusters * (kMembers - 1)),
                1e6 * seconds / static_cast<double>(regionBases));
  }
  // The process leaves the scratch directory before it is deleted. Removal takes the symbolic
  // links themselves, not the installed programs they point to.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(scratch);
}
