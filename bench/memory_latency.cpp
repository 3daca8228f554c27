// The cost of one dependent memory load on this machine, by working-set size: a random cyclic
// chain of 64-byte cells is followed for a fixed number of loads, once as one chain and once as
// four independent chains in turns. The suffix graph build and the scan are such chains over
// the node pool, so these figures bound what they can reach here.
// Usage: memory_latency [MiB ...]   (default 2 4 8 32 160)
#include <sys/mman.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr std::size_t kCell = 64 / sizeof(std::uint64_t);  // one cache line per cell
constexpr long kLoads = 20'000'000;

// Nanoseconds per load over `chains` chains that start a quarter of the cycle apart.
double nanosecondsPerLoad(const std::uint64_t* cells, std::uint64_t cellCount, int chains) {
  std::uint64_t at[4];
  for (int chain = 0; chain < 4; ++chain) at[chain] = cells[(cellCount / 4 * chain) * kCell];
  const long rounds = kLoads / chains;
  const auto start = std::chrono::steady_clock::now();
  for (long round = 0; round < rounds; ++round) {
    for (int chain = 0; chain < chains; ++chain) at[chain] = cells[at[chain] * kCell];
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The chains' ends are printed so that the loads cannot be optimised away.
  std::fprintf(stderr, "%llu\n", static_cast<unsigned long long>(at[0] ^ at[1] ^ at[2] ^ at[3]));
  return seconds * 1e9 / static_cast<double>(rounds * chains);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int arg = 1; arg < argc; ++arg) sizes.push_back(std::strtoul(argv[arg], nullptr, 10));
  if (sizes.empty()) sizes = {2, 4, 8, 32, 160};
  std::printf("%10s %14s %20s\n", "MiB", "one chain ns", "four chains ns/load");
  for (const std::size_t mebibytes : sizes) {
    const std::size_t bytes = mebibytes << 20;
    // Huge pages where the kernel grants them, as for the node pool.
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
      std::fprintf(stderr, "cannot map %zu MiB\n", mebibytes);
      return 1;
    }
#ifdef MADV_HUGEPAGE
    madvise(memory, bytes, MADV_HUGEPAGE);
#endif
    auto* cells = static_cast<std::uint64_t*>(memory);
    const std::uint64_t cellCount = bytes / 64;
    std::vector<std::uint64_t> order(cellCount);
    std::iota(order.begin(), order.end(), 0);
    std::shuffle(order.begin(), order.end(), std::mt19937_64(1));
    for (std::uint64_t i = 0; i < cellCount; ++i) {
      cells[order[i] * kCell] = order[(i + 1) % cellCount];
    }
    const double one = nanosecondsPerLoad(cells, cellCount, 1);
    const double four = nanosecondsPerLoad(cells, cellCount, 4);
    std::printf("%10zu %14.1f %20.1f\n", mebibytes, one, four);
    munmap(memory, bytes);
  }
  return 0;
}
