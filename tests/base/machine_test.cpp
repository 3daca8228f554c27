// The readers of the kernel's cgroup files, on text fixtures and on small cgroup trees written
// to a temporary folder, and the line that says which defaults were cut to fit.
#include "base/machine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/temp_dir.h"

namespace vorlyn {
namespace {

// Pure text in, path out: no file is read here. An empty controller name asks for the unified (v2)
// line, which starts with "0::", while any other name must match one whole entry of a v1 line's
// comma-separated list.
TEST(Machine, CgroupPathOfAController) {
  // A hybrid system's /proc/self/cgroup: v1 hierarchies, some sharing one line, and the v2 one.
  const std::string hybrid =
      "12:pids:/user.slice\n"
      "4:cpu,cpuacct:/batch/job 17\n"
      "3:memory:/batch/job:17\n"
      "1:name=systemd:/user.slice/session-2.scope\n"
      "0::/user.slice/session-2.scope\n";
  struct Row {
    std::string text;
    std::string controller;
    std::optional<std::string> path;
  };
  // Both "cpu" and "cpuacct" resolve through the one line "4:cpu,cpuacct:", but "cpuset" finds
  // nothing, so a shared prefix is not a match. The unified line never stands in for a named
  // controller, nor a v1 line for the empty name. The last row gives three malformed lines: no
  // colon, no path field, and a path without a leading slash. Each is passed over and the result
  // is nullopt.
  const std::vector<Row> rows = {
      {hybrid, "memory", "/batch/job:17"},  // a colon in the path is the path's
      {hybrid, "cpu", "/batch/job 17"},
      {hybrid, "cpuacct", "/batch/job 17"},
      {hybrid, "", "/user.slice/session-2.scope"},
      {hybrid, "cpuset", std::nullopt},
      {"0::/\n", "", "/"},
      {"0::/\n", "memory", std::nullopt},
      {"5:memory:/a\n", "", std::nullopt},  // no unified line
      {"", "memory", std::nullopt},
      {"garbage\n3:memory\n3:memory:relative\n", "memory", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text + " / " + row.controller);
    EXPECT_EQ(cgroupPathOf(row.text, row.controller), row.path);
  }
}

// The mount's root is the part of the hierarchy that is visible at the mount point, so a caller
// needs both to turn a cgroup path into a folder. The tmpfs line at /sys/fs/cgroup is there as a
// near miss that no controller may pick.
TEST(Machine, CgroupMountOfAController) {
  const std::string mountinfo =
      "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
      "37 36 0:33 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:9 - cgroup cgroup "
      "rw,cpu,cpuacct\n"
      "40 36 0:36 /docker/ab12 /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n"
      "46 36 0:42 / /sys/fs/my\\040cgroup rw,relatime - cgroup2 cgroup2 rw,nsdelegate\n";
  struct Row {
    std::string controller;
    // Empty when no mount is expected, and then mountPoint is not compared.
    std::optional<std::string> root;
    std::string mountPoint;
  };
  const std::vector<Row> rows = {
      {"cpu", "/", "/sys/fs/cgroup/cpu,cpuacct"},  // after an optional field
      {"memory", "/docker/ab12", "/sys/fs/cgroup/memory"},
      {"", "/", "/sys/fs/my cgroup"},  // an escaped blank
      {"pids", std::nullopt, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.controller);
    const auto mount = cgroupMountOf(mountinfo, row.controller);
    // ASSERT rather than EXPECT, because a mismatch here would let the lines below dereference an
    // empty optional.
    ASSERT_EQ(mount.has_value(), row.root.has_value());
    if (!mount) continue;
    EXPECT_EQ(mount->root, *row.root);
    EXPECT_EQ(mount->mountPoint, row.mountPoint);
  }
  EXPECT_FALSE(cgroupMountOf("", "memory"));
  EXPECT_FALSE(cgroupMountOf("1 2 3 / /x rw cgroup cgroup memory\n", "memory"));  // no "-"
}

TEST(Machine, LimitFiles) {
  struct MemoryRow {
    std::string text;
    std::optional<std::uint64_t> bytes;
  };
  // Anything that sets no usable limit gives nullopt: the word "max", zero, a negative number,
  // trailing letters, empty text. Huge values count as no limit too, even when they fit in 64
  // bits: 9223372036854771712 is 2^63 - 4096, and 18446744073709551615 is 2^64 - 1. Blanks around
  // a valid number are ignored.
  const std::vector<MemoryRow> memory = {
      {"4294967296\n", std::uint64_t{4} << 30},
      {"  536870912 ", std::uint64_t{512} << 20},
      {"max\n", std::nullopt},
      {"9223372036854771712\n", std::nullopt},  // cgroup v1's "no limit"
      {"18446744073709551615", std::nullopt},
      {"99999999999999999999", std::nullopt},  // past 64 bits
      {"0\n", std::nullopt},
      {"-1\n", std::nullopt},
      {"12k", std::nullopt},
      {"", std::nullopt},
  };
  for (const MemoryRow& row : memory) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parseMemoryLimit(row.text), row.bytes);
  }

  struct CpuRow {
    std::string text;
    std::optional<unsigned> cpus;
  };
  // The text is a quota and a period, and their quotient is rounded up: 150000 / 100000 = 1.5
  // gives 2, and 1 / 100000 still gives 1, so a valid quota never yields zero CPUs. A quota alone
  // is divided by 100000, so "300000" gives 3. A zero in either place, or a third field, gives
  // nullopt.
  const std::vector<CpuRow> cpuMax = {
      {"200000 100000\n", 2u}, {"150000 100000", 2u}, {"50000 100000\n", 1u},
      {"1 100000", 1u},        {"300000", 3u},        {"max 100000\n", std::nullopt},
      {"max", std::nullopt},   {"0 100000", std::nullopt}, {"100000 0", std::nullopt},
      {"", std::nullopt},      {"1 2 3", std::nullopt},
  };
  for (const CpuRow& row : cpuMax) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(parseCpuMax(row.text), row.cpus);
  }
  // In v1 the quota and the period come from two files, hence two texts. The rounding is the same,
  // 2.5 up to 3, and -1 means no quota. An empty period gives nullopt here, whereas parseCpuMax
  // fills in a period that is left out.
  EXPECT_EQ(parseCfsQuota("250000\n", "100000\n"), 3u);
  EXPECT_EQ(parseCfsQuota("-1\n", "100000\n"), std::nullopt);
  EXPECT_EQ(parseCfsQuota("100000", ""), std::nullopt);
}

// A cgroup tree under a temporary folder, its files given by path below the folder.
class CgroupTree {
 public:
  // Parent folders are created first, so a key may name several levels that don't exist yet. Files
  // sharing a folder are fine, since create_directories accepts one that is already there. An
  // empty map leaves the folder bare.
  explicit CgroupTree(const std::map<std::string, std::string>& files) {
    for (const auto& [path, text] : files) {
      std::filesystem::create_directories((directory_.path() / path).parent_path());
      directory_.write(path, text);
    }
  }
  // Handed to the limit readers as the folder that stands for "/", so the mount point
  // /sys/fs/cgroup is looked up as sys/fs/cgroup below it.
  std::string root() const { return directory_.path().string(); }

 private:
  testing::TempDir directory_;
};

const std::string kUnifiedMount = "30 20 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n";
// Holds the v1 cpu mount as well as the memory one, so a row using it can test both limits.
const std::string kMemoryMount =
    "40 36 0:36 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
    "41 36 0:37 / /sys/fs/cgroup/cpu,cpuacct rw - cgroup cgroup rw,cpu,cpuacct\n";

// Runs the whole chain: cgroup path, mount, then the limit files from the process's cgroup up to
// the mount point. The smallest limit found on the way is the one expected.
TEST(Machine, CgroupLimitsOfTheProcessAndTheCgroupsAboveIt) {
  struct Row {
    const char* what;
    std::string procCgroup;
    std::string mountinfo;
    // Keys have no leading slash: joining an absolute path with operator/ would replace the
    // temporary folder instead of extending it.
    std::map<std::string, std::string> files;
    std::optional<std::uint64_t> memory;
    std::optional<unsigned> cpus;
  };
  // In the first v1 row the levels read no limit, 8 GiB and 4 GiB, so 4 GiB holds, and 400000 /
  // 100000 gives 4 CPUs. In the container row the cgroup path equals the mount's root, so the
  // limit file lies directly at the mount point. In the sibling row, following ".." would reach
  // sys/fs/sibling and its 1 GiB; the expected 2 GiB comes from the mount point itself.
  const std::vector<Row> rows = {
      {"v2, limits on the process's own cgroup",
       "0::/batch/job7\n",
       kUnifiedMount,
       {{"sys/fs/cgroup/batch/job7/memory.max", "2147483648\n"},
        {"sys/fs/cgroup/batch/job7/cpu.max", "150000 100000\n"}},
       std::uint64_t{2} << 30,
       2u},
      {"v2, the tighter limit of a parent holds",
       "0::/batch/job7\n",
       kUnifiedMount,
       {{"sys/fs/cgroup/batch/memory.max", "1073741824\n"},
        {"sys/fs/cgroup/batch/cpu.max", "100000 100000\n"},
        {"sys/fs/cgroup/batch/job7/memory.max", "max\n"},
        {"sys/fs/cgroup/batch/job7/cpu.max", "max 100000\n"}},
       std::uint64_t{1} << 30,
       1u},
      {"v2, no limit anywhere",
       "0::/user.slice\n",
       kUnifiedMount,
       {{"sys/fs/cgroup/user.slice/memory.max", "max\n"},
        {"sys/fs/cgroup/user.slice/cpu.max", "max 100000\n"}},
       std::nullopt,
       std::nullopt},
      {"v2, the cgroup's folder is missing",
       "0::/gone\n",
       kUnifiedMount,
       {},
       std::nullopt,
       std::nullopt},
      {"v1, the process's cgroup and a parent",
       "4:memory:/slurm/job3\n3:cpu,cpuacct:/slurm/job3\n",
       kMemoryMount,
       {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/memory/slurm/memory.limit_in_bytes", "8589934592\n"},
        {"sys/fs/cgroup/memory/slurm/job3/memory.limit_in_bytes", "4294967296\n"},
        {"sys/fs/cgroup/cpu,cpuacct/slurm/job3/cpu.cfs_quota_us", "400000\n"},
        {"sys/fs/cgroup/cpu,cpuacct/slurm/job3/cpu.cfs_period_us", "100000\n"}},
       std::uint64_t{4} << 30,
       4u},
      {"v1, no limit",
       "4:memory:/\n3:cpu,cpuacct:/\n",
       kMemoryMount,
       {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "-1\n"},
        {"sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n"}},
       std::nullopt,
       std::nullopt},
      {"v1 in a container that sees its own cgroup as the mount's root",
       "4:memory:/docker/ab12\n",
       "40 36 0:36 /docker/ab12 /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
       {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "3221225472\n"}},
       std::uint64_t{3} << 30,
       std::nullopt},
      {"hybrid: the v2 hierarchy holds no memory controller, v1's limit holds",
       "4:memory:/job\n0::/job\n",
       kMemoryMount + "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n",
       {{"sys/fs/cgroup/unified/job/cgroup.procs", ""},
        {"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "1073741824\n"}},
       std::uint64_t{1} << 30,
       std::nullopt},
      {"v2, a cgroup namespace that shows the process's cgroup outside its own",
       "0::/../sibling\n",
       kUnifiedMount,
       {{"sys/fs/cgroup/memory.max", "2147483648\n"},
        {"sys/fs/sibling/memory.max", "1073741824\n"}},
       std::uint64_t{2} << 30,
       std::nullopt},
      {"no cgroup files at all", "", "", {}, std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const CgroupTree tree(row.files);
    // Both readers get the same tree, so rows with only memory files also check that the CPU limit
    // stays empty.
    EXPECT_EQ(cgroupMemoryLimit(row.procCgroup, row.mountinfo, tree.root()), row.memory);
    EXPECT_EQ(cgroupCpuLimit(row.procCgroup, row.mountinfo, tree.root()), row.cpus);
  }
}

TEST(Machine, TheLineSaysWhichDefaultsWereCut) {
  constexpr std::uint64_t kGiB = std::uint64_t{1} << 30;
  // Nothing is cut, so the usable and machine figures are equal. The shares below are copies of
  // this one with single fields changed.
  const MachineShare whole{15, 15, CpuCut::none, 16 * kGiB, 16 * kGiB, MemoryCut::none};
  MachineShare pinned = whole;
  pinned.usableCpus = 2;
  pinned.cpuCut = CpuCut::affinity;
  // Copied from pinned, not whole, so it carries the affinity cut along with the memory cut.
  MachineShare inCgroup = pinned;
  inCgroup.usableMemory = 4 * kGiB;
  inCgroup.memoryCut = MemoryCut::cgroup;
  MachineShare quota = whole;
  quota.usableCpus = 1;
  quota.cpuCut = CpuCut::cgroupQuota;
  MachineShare ulimited = whole;
  ulimited.usableMemory = kGiB;
  ulimited.memoryCut = MemoryCut::addressSpace;
  struct Row {
    MachineShare share;
    bool threadsByDefault;
    bool scanMemoryByDefault;
    std::string line;
  };
  // A note appears only if a default the run really takes was cut. It then names every default
  // taken, cut or not: the pinned row still lists scan memory, and the last row still lists all 15
  // threads. Scan memory is a quarter of the usable amount, so 16 GiB gives 4.0 GiB, 4 GiB gives
  // 1.0 GiB and 1 GiB gives 256 MiB.
  const std::vector<Row> rows = {
      {whole, true, true, ""},
      {whole, false, false, ""},
      {pinned, true, true,
       "VORLYN: 2 threads (the CPUs this process may use, of 15), scan memory 4.0 GiB (a "
       "quarter of the machine's 16.0 GiB)"},
      {inCgroup, true, true,
       "VORLYN: 2 threads (the CPUs this process may use, of 15), scan memory 1.0 GiB (a "
       "quarter of the 4.0 GiB its cgroup allows)"},
      {pinned, true, false, "VORLYN: 2 threads (the CPUs this process may use, of 15)"},
      {pinned, false, true, ""},  // --threads given: nothing the run takes was cut
      {inCgroup, false, true,
       "VORLYN: scan memory 1.0 GiB (a quarter of the 4.0 GiB its cgroup allows)"},
      {inCgroup, false, false, ""},
      {quota, true, false, "VORLYN: 1 thread (the CPU quota of its cgroup, of 15 CPUs)"},
      {ulimited, true, true,
       "VORLYN: 15 threads (the machine's CPUs), scan memory 256 MiB (a quarter of the 1.0 "
       "GiB its address-space limit allows)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    EXPECT_EQ(fittedDefaultsNote(row.share, row.threadsByDefault, row.scanMemoryByDefault),
              row.line);
  }
}

// Reads the machine the test runs on, so it can check only how the figures relate, not their
// values.
TEST(Machine, TheLiveShareIsWithinTheMachine) {
  const MachineShare& share = machineShare();
  EXPECT_GE(share.usableCpus, 1u);
  EXPECT_LE(share.usableCpus, share.machineCpus);
  // Comparing the two truths checks both directions: a cut is reported exactly when fewer CPUs are
  // usable than the machine has.
  EXPECT_EQ(share.cpuCut == CpuCut::none, share.usableCpus == share.machineCpus);
  EXPECT_LE(share.usableMemory, share.machineMemory);
  EXPECT_EQ(defaultThreadCount(), share.usableCpus);
  // Zero usable memory is tolerated, and the quarter rule is then not checked.
  if (share.usableMemory > 0) {
    EXPECT_EQ(defaultScanMemoryBytes(), share.usableMemory / 4);
  }
}

}  // namespace
}  // namespace vorlyn
