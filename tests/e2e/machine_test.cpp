// The vorlyn binary in a cpuset (taskset) and under ulimit -v: the defaults of --threads and
// --scan-memory follow what the process may use, standard error says so once, and the files
// are those of any other thread count.
#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <map>
#include <thread>

#include "base/machine.h"
#include "support/run_binary.h"

namespace vorlyn {
namespace {

using testing::readFile;
using testing::RunResult;
using testing::TempDir;

const std::string kExample = std::string(VORLYN_SOURCE_DIR) + "/examples/klebsiella/";
// Built from kExample during static initialisation, which follows the order of definition within a
// file, so kExample has to stay above it.
const std::string kIni = "[ClusterParams]\np=300000\nq=10\nd=500\nc=100\n"
                         "[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n"
                         "[Reference]\nfile=" + kExample + "HS11286.fa\n"
                         "[Query]\nfile1=" + kExample + "MGH78578.fa\nreverse1=0\n";

struct LimitedRun {
  RunResult result;
  std::map<std::string, std::string> files;
};

// Runs the binary on kIni with a shell prefix before it ("ulimit -v N &&", "taskset -c 3").
LimitedRun runUnder(const std::string& limits, const std::string& prefix,
                    const std::string& options) {
  TempDir directory;
  directory.write("run.ini", kIni);
  const std::string dir = directory.path().string();
  // The limits run in the shell that std::system starts, so they bind the binary and end with that
  // shell, leaving the test process as it was. "ulimit" is a shell builtin and needs its own "&&",
  // while taskset is a program that launches the binary and so stands directly before it.
  const std::string command = "cd '" + dir + "' && " + limits + " " + prefix + " '" VORLYN_BINARY
                              "' " + options + " run.ini > .stdout 2> .stderr < /dev/null";
  const int raw = std::system(command.c_str());
  LimitedRun run;
  // A death by signal becomes 128 plus the signal number, as shells report it: signal 9 gives 137,
  // which no check for 0 can mistake for success.
  run.result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  run.result.out = readFile(dir + "/.stdout");
  run.result.err = readFile(dir + "/.stderr");
  // directory_iterator throws on a missing folder, so a run that wrote none leaves the map empty.
  if (std::filesystem::exists(directory.path() / "output")) {
    for (const auto& entry : std::filesystem::directory_iterator(directory.path() / "output")) {
      run.files[entry.path().filename().string()] = readFile(entry.path().string());
    }
  }
  return run;
}

// The first CPU this test may run on, for taskset.
int firstUsableCpu() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // CPU 0 may lie outside the set this test was given, and taskset would then fail, so the mask is
  // asked first and 0 is only the fallback.
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 0;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) return cpu;
  }
  return 0;
}

// Equal sizes plus every reference name being present make the two sets of names equal. The
// contents are compared inside EXPECT_TRUE so that a failure prints the name and not two whole
// files.
void expectSameFiles(const LimitedRun& run, const LimitedRun& reference) {
  EXPECT_EQ(run.result.status, reference.result.status);
  ASSERT_EQ(run.files.size(), reference.files.size());
  for (const auto& [name, bytes] : reference.files) {
    ASSERT_TRUE(run.files.contains(name)) << name;
    EXPECT_TRUE(testing::runIndependent(name, run.files.at(name)) ==
                testing::runIndependent(name, bytes))
        << name << " differs";
  }
}

TEST(Machine, OneCpuOfTasksetIsOneThreadAndSaidOnce) {
  // hardware_concurrency may also return 0 when the count is unknown, which skips the test too.
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "a machine of one CPU";
  const std::string pin = "taskset -c " + std::to_string(firstUsableCpu());
  const LimitedRun reference = runUnder("", "", "--threads 1");
  ASSERT_EQ(reference.result.status, 0) << reference.result.err;

  const LimitedRun pinned = runUnder("", pin, "");
  ASSERT_EQ(pinned.result.status, 0) << pinned.result.err;
  const std::string said = "VORLYN: 1 thread (the CPUs this process may use, of " +
                           std::to_string(machineShare().machineCpus) + ")";
  // rfind with position 0 can match only at the start, so this is a prefix test. The next search
  // begins at 1 to pass over that first "VORLYN:" and find any second one.
  EXPECT_EQ(pinned.result.err.rfind(said, 0), 0u) << pinned.result.err;
  EXPECT_EQ(pinned.result.err.find("VORLYN:", 1), std::string::npos) << pinned.result.err;
  // The first newline is the last character, hence exactly one line. Empty output would pass here,
  // as both sides wrap to npos; the prefix test above is what catches it.
  EXPECT_EQ(pinned.result.err.find('\n'), pinned.result.err.size() - 1) << pinned.result.err;
  expectSameFiles(pinned, reference);
  for (const auto& [name, bytes] : pinned.files) {
    EXPECT_EQ(bytes.find("thread"), std::string::npos) << name;
  }

  // Both values given, the thread count the same as the default's: nothing was cut, nothing
  // is said.
  const LimitedRun explicitValues = runUnder("", pin, "--threads 1 --scan-memory 64");
  EXPECT_EQ(explicitValues.result.err, "");
  expectSameFiles(explicitValues, reference);
}

TEST(Machine, UlimitOfTheAddressSpaceSizesTheScanMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#endif
  // ulimit -v counts in KiB: 4 << 20 is 4194304 KiB, and the shift by 10 below turns it into bytes
  // for the comparison with usableMemory.
  constexpr std::uint64_t kLimitKiB = std::uint64_t{4} << 20;  // 4 GiB
  if (machineShare().usableMemory <= kLimitKiB << 10) {
    GTEST_SKIP() << "this process may use no more than 4 GiB already";
  }
  const std::string limit = "ulimit -v " + std::to_string(kLimitKiB) + " &&";
  const LimitedRun reference = runUnder("", "", "--threads 2");
  ASSERT_EQ(reference.result.status, 0) << reference.result.err;

  // The thread count is given so that only the scan memory is left to its default, and the exact
  // comparison below can expect a single line.
  const LimitedRun limited = runUnder(limit, "", "--threads 2");
  ASSERT_EQ(limited.result.status, 0) << limited.result.err;
  EXPECT_EQ(limited.result.err,
            "VORLYN: scan memory 1.0 GiB (a quarter of the 4.0 GiB its address-space limit "
            "allows)\n");
  expectSameFiles(limited, reference);

  EXPECT_EQ(runUnder(limit, "", "--threads 2 --scan-memory 64").result.err, "");
}

TEST(Machine, HelpSaysTheDefaultsFollowWhatTheProcessMayUse) {
  TempDir directory;
  const RunResult help = testing::runVorlynBinary(directory.path().string(), "--help");
  EXPECT_NE(help.out.find("all cores this process may use"), std::string::npos);
  // The line break and indentation belong to the expected text, so rewrapping the help means
  // changing this string too.
  EXPECT_NE(help.out.find("a quarter of\n                   the memory this process may use"),
            std::string::npos);
}

}  // namespace
}  // namespace vorlyn
