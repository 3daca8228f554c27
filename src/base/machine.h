// What of the machine this process may use: its CPUs (the affinity mask of a cpuset or taskset,
// and a cgroup's CPU quota) and its memory (a cgroup's memory limit, ulimit -v). The defaults of
// --threads and --scan-memory are sized from these, not from the whole machine, so a run inside
// a cpuset or a batch job's cgroup takes only what it was given.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlyn {

// What cut the CPUs a process may use below the machine's.
enum class CpuCut { none, affinity, cgroupQuota };
// What cut the memory a process may use below the machine's.
enum class MemoryCut { none, cgroup, addressSpace };

struct MachineShare {
  unsigned machineCpus = 1;  // the machine's online CPUs
  unsigned usableCpus = 1;   // the CPUs this process may use (at least 1)
  CpuCut cpuCut = CpuCut::none;
  std::uint64_t machineMemory = 0;  // physical memory in bytes; 0: unknown
  std::uint64_t usableMemory = 0;   // the least of it, the cgroup limit and ulimit -v; 0: unknown
  MemoryCut memoryCut = MemoryCut::none;
};

// The share of this process, read once (the first call) and kept for the run.
const MachineShare& machineShare();

// The default of --threads: the CPUs this process may use.
unsigned defaultThreadCount();

// The default of --scan-memory in bytes: a quarter of the memory this process may use (48 MiB
// where the machine does not say how much it has).
std::uint64_t defaultScanMemoryBytes();

// The one line of standard error that says which defaults were cut to fit the process, e.g.
// "VORLYN: 2 threads (the CPUs this process may use, of 15), scan memory 1.0 GiB (a quarter
// of the 4.0 GiB its cgroup allows)"; empty when no default the run takes was cut. It names
// only the values the run takes by default (no --threads, no --scan-memory).
std::string fittedDefaultsNote(const MachineShare& share, bool threadsByDefault,
                               bool scanMemoryByDefault);

// The readers of the kernel's files, each taking the file's text (tested on fixtures).

// The cgroup path of a controller ("memory", "cpu") in /proc/self/cgroup; an empty controller
// asks for the unified (cgroup v2) hierarchy, the "0::" line.
std::optional<std::string> cgroupPathOf(std::string_view procCgroup, std::string_view controller);

// Where a cgroup hierarchy is mounted, from /proc/self/mountinfo: the mount point and the
// cgroup path the mount shows at that point (not "/" when a container sees its own cgroup as
// the root). An empty controller asks for the cgroup2 mount.
struct CgroupMount {
  std::string root;
  std::string mountPoint;
};
std::optional<CgroupMount> cgroupMountOf(std::string_view mountinfo, std::string_view controller);

// A memory limit in bytes (memory.max, memory.limit_in_bytes); "max", an unreadable value or
// one too large to be a real limit (cgroup v1 writes "no limit" as about 2^63) is none.
std::optional<std::uint64_t> parseMemoryLimit(std::string_view text);

// The CPUs a quota grants, rounded up: cgroup v2's cpu.max ("QUOTA PERIOD", or "max PERIOD"
// for none).
std::optional<unsigned> parseCpuMax(std::string_view text);

// The same for cgroup v1's cpu.cfs_quota_us and cpu.cfs_period_us (a quota of -1 is none).
std::optional<unsigned> parseCfsQuota(std::string_view quota, std::string_view period);

// The least memory limit on the cgroup of this process and the cgroups above it, under files
// whose absolute paths are prefixed with fileRoot (empty for the live system): cgroup v2's
// memory.max, else cgroup v1's memory.limit_in_bytes.
std::optional<std::uint64_t> cgroupMemoryLimit(std::string_view procCgroup,
                                               std::string_view mountinfo,
                                               const std::string& fileRoot = {});

// The same for the CPU quota: cgroup v2's cpu.max, else cgroup v1's cpu.cfs_quota_us.
std::optional<unsigned> cgroupCpuLimit(std::string_view procCgroup, std::string_view mountinfo,
                                       const std::string& fileRoot = {});

}  // namespace vorlyn
