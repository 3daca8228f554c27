/*
 * Works out how many CPUs and how much memory the process may use, and derives the default thread
 * count and scan memory from them. Small parsers read the text of the kernel's files and yield
 * nothing for what they cannot use. cgroupPathOf and cgroupMountOf locate the process's cgroup,
 * cgroupDirectories turns that into directories, and leastOnTheWay takes the smallest limit found
 * there. readMachineShare starts from the whole machine and narrows it limit by limit, noting
 * which one cut last. machineShare caches that result for the defaults, while fittedDefaultsNote
 * words whichever share it is passed.
 */
#include "base/machine.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

namespace vorlyn {
namespace {

// A limit this large is no limit: cgroup v1 writes "none" as 2^63 rounded down to a page, and
// no machine has 4 EiB of memory.
constexpr std::uint64_t kNoRealLimit = std::uint64_t{1} << 62;
// The scan memory where the machine does not say how much memory it has.
constexpr std::uint64_t kUnknownMemoryScan = std::uint64_t{48} << 20;
// cgroup v2's CPU period when cpu.max gives the quota alone.
constexpr std::uint64_t kDefaultCpuPeriod = 100000;

// The result is a view into the caller's text, so it holds only as long as that text does.
std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// The whole text has to be one number: "", "-1", "12k" and a value beyond 64 bits all yield
// nothing.
std::optional<std::uint64_t> wholeNumber(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t from = 0;
  // With <= an empty last part is kept: "a," gives "a" and "", and an empty text gives one empty
  // part, so the result holds at least one.
  while (from <= text.size()) {
    const std::size_t at = std::min(text.find(separator, from), text.size());
    parts.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  return parts;
}

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> kept;
  for (std::string_view line : split(text, '\n')) {
    if (!trimmed(line).empty()) kept.push_back(line);
  }
  return kept;
}

// Compares whole names, so "cpu" is not found in "cpuset,cpuacct".
bool listed(std::string_view list, std::string_view name) {
  const auto names = split(list, ',');
  return std::find(names.begin(), names.end(), name) != names.end();
}

// mountinfo writes a blank, tab, newline or backslash of a path as an octal escape ("\040").
std::string unescaped(std::string_view field) {
  std::string text;
  for (std::size_t k = 0; k < field.size(); ++k) {
    if (field[k] == '\\' && k + 3 < field.size()) {
      const std::string_view digits = field.substr(k + 1, 3);
      if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
        // "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a blank; the loop's own step then passes the
        // backslash, after k += 3 for the digits.
        text += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 +
                                  (digits[2] - '0'));
        k += 3;
        continue;
      }
    }
    text += field[k];
  }
  return text;
}

// The whole text of a small kernel file, or nothing when it cannot be read.
std::optional<std::string> fileText(const std::string& path) {
  std::ifstream file(path);
  if (!file) return {};
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (file.bad()) return {};
  return text;
}

// The directories of a cgroup and of every cgroup above it up to the mount's root, nearest
// first: a limit anywhere on the way holds for the process.
std::vector<std::string> cgroupDirectories(std::string_view procCgroup, std::string_view mountinfo,
                                           std::string_view controller,
                                           const std::string& fileRoot) {
  const auto path = cgroupPathOf(procCgroup, controller);
  const auto mount = cgroupMountOf(mountinfo, controller);
  if (!path || !mount) return {};
  // The path below what the mount shows; a path outside it (a cgroup namespace's "/.." view)
  // leaves the mount's own directory only.
  std::string below;
  // A root of "/" becomes empty so that cutting it off leaves the path's leading slash in place.
  const std::string root = mount->root == "/" ? "" : mount->root;
  const bool outside = path->find("/..") != std::string::npos;
  // The character after the root must be a slash: with root "/a", the path "/a/b" leaves "/b", but
  // "/ab" is no child of it and leaves nothing.
  if (!outside && path->starts_with(root) &&
      (path->size() == root.size() || (*path)[root.size()] == '/')) {
    below = path->substr(root.size());
  }
  std::vector<std::string> directories;
  const std::string top = fileRoot + mount->mountPoint;
  // For "/a/b" this yields top/a/b, top/a and top. What remains in below starts with a slash, so
  // rfind finds one until it is empty; the mount's own directory is therefore the last entry.
  while (true) {
    while (!below.empty() && below.back() == '/') below.pop_back();
    directories.push_back(top + below);
    if (below.empty()) break;
    below.erase(below.rfind('/'));
  }
  return directories;
}

// A directory where read finds no limit is passed over, so the result is empty only when none of
// them has one.
template <typename Value, typename Read>
std::optional<Value> leastOnTheWay(const std::vector<std::string>& directories, Read read) {
  std::optional<Value> least;
  for (const std::string& directory : directories) {
    if (const std::optional<Value> value = read(directory)) {
      least = least ? std::min(*least, *value) : *value;
    }
  }
  return least;
}

// Counts the CPUs in the affinity mask, doubling the set from 1024 up to 2^20 while the kernel
// finds it too small. 0 means the count is unknown, and the caller then ignores it.
unsigned affinityCpuCount() {
  // A set sized for the machine; a kernel built for more CPUs asks for a larger one (EINVAL).
  for (std::size_t cpus = 1024; cpus <= (std::size_t{1} << 20); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) return 0;
    const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(bytes, set);
    const int status = ::sched_getaffinity(0, bytes, set);
    const int count = status == 0 ? CPU_COUNT_S(bytes, set) : 0;
    // errno is looked at before CPU_FREE, which might change it.
    const bool larger = status != 0 && errno == EINVAL;
    CPU_FREE(set);
    if (!larger) return static_cast<unsigned>(std::max(count, 0));
  }
  return 0;
}

// An unreadable file counts as empty text, in which no cgroup path or mount is found, so the
// cgroup limits come out as none.
std::string fileTextOr(const char* path) { return fileText(path).value_or(std::string()); }

MachineShare readMachineShare() {
  MachineShare share;
  const std::string procCgroup = fileTextOr("/proc/self/cgroup");
  const std::string mountinfo = fileTextOr("/proc/self/mountinfo");

  const unsigned online = std::thread::hardware_concurrency();
  const unsigned affinity = affinityCpuCount();
  // hardware_concurrency may return 0 and affinityCpuCount too; the 1 keeps the count usable.
  share.machineCpus = std::max({online, affinity, 1u});
  share.usableCpus = share.machineCpus;
  if (affinity > 0 && affinity < share.usableCpus) {
    share.usableCpus = affinity;
    share.cpuCut = CpuCut::affinity;
  }
  const auto quota = cgroupCpuLimit(procCgroup, mountinfo);
  // Compared with what affinity has left, so the reason changes only when the quota is the tighter
  // one: 16 CPUs, 8 by affinity and a quota of 4 give 4 and cgroupQuota, while a quota of 8 leaves
  // affinity as the reason.
  if (quota && *quota < share.usableCpus) {
    share.usableCpus = std::max(1u, *quota);
    share.cpuCut = CpuCut::cgroupQuota;
  }

  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  if (pages > 0 && pageSize > 0) {
    share.machineMemory = static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
  }
  share.usableMemory = share.machineMemory;
  // A usableMemory of 0 means unknown, so the first real limit is taken whatever its size. After
  // that only a strictly smaller one replaces the value and its reason, so on a tie the earlier
  // reason stays.
  const auto cutTo = [&share](std::uint64_t limit, MemoryCut cut) {
    if (limit > 0 && (share.usableMemory == 0 || limit < share.usableMemory)) {
      share.usableMemory = limit;
      share.memoryCut = cut;
    }
  };
  if (const auto limit = cgroupMemoryLimit(procCgroup, mountinfo)) cutTo(*limit, MemoryCut::cgroup);
  rlimit addressSpace{};
  if (::getrlimit(RLIMIT_AS, &addressSpace) == 0 && addressSpace.rlim_cur != RLIM_INFINITY &&
      addressSpace.rlim_cur < kNoRealLimit) {
    cutTo(static_cast<std::uint64_t>(addressSpace.rlim_cur), MemoryCut::addressSpace);
  }
  return share;
}

// Where the machine's memory is unknown but a limit was found, usableMemory is that limit and a
// quarter of it is used; the fixed amount applies only when neither is known.
std::uint64_t scanMemoryOf(const MachineShare& share) {
  return share.usableMemory > 0 ? share.usableMemory / 4 : kUnknownMemoryScan;
}

// From 1 GiB on, one decimal is shown (1.5 GiB); below that the shift drops any part of a MiB, so
// one byte less than 1 GiB reads "1023 MiB".
std::string bytesText(std::uint64_t bytes) {
  char text[32];
  constexpr double kGiB = double(std::uint64_t{1} << 30);
  if (bytes >= (std::uint64_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.1f GiB", static_cast<double>(bytes) / kGiB);
  } else {
    std::snprintf(text, sizeof text, "%llu MiB", static_cast<unsigned long long>(bytes >> 20));
  }
  return text;
}

}  // namespace

std::optional<std::string> cgroupPathOf(std::string_view procCgroup, std::string_view controller) {
  for (std::string_view line : lines(procCgroup)) {
    // hierarchy-id:controller-list:path; the path itself may hold a colon.
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view hierarchy = line.substr(0, first);
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    const std::string_view path = trimmed(line.substr(second + 1));
    // cgroupDirectories relies on the leading slash when it cuts the path up, so a line without
    // one is passed over.
    if (path.empty() || path.front() != '/') continue;
    // The unified line looks like "0::/user.slice", with no controllers named; a v1 line like
    // "4:cpu,cpuacct:/jobs" matches either "cpu" or "cpuacct".
    const bool match = controller.empty() ? hierarchy == "0" && controllers.empty()
                                          : listed(controllers, controller);
    if (match) return std::string(path);
  }
  return {};
}

// The first fitting line wins. In "36 25 0:31 / /sys/fs/cgroup rw shared:9 - cgroup2 cgroup2 rw"
// the root is field 3, the mount point field 4, and the type follows the dash.
std::optional<CgroupMount> cgroupMountOf(std::string_view mountinfo, std::string_view controller) {
  for (std::string_view line : lines(mountinfo)) {
    std::vector<std::string_view> fields;
    for (std::string_view field : split(trimmed(line), ' ')) {
      if (!field.empty()) fields.push_back(field);
    }
    // id parent major:minor root mount-point options [optional fields] - type source options
    const auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // The number of optional fields varies, so what follows is found from the dash. At least six
    // fields must precede it and a type must come after it; a line with no dash fails the last
    // test, as find then returns the end.
    if (fields.size() < 6 || dash - fields.begin() < 6 || fields.end() - dash < 2) continue;
    const std::string_view type = dash[1];
    // A v1 mount names its controllers in the super options, the third field after the dash; a
    // line that stops earlier gets an empty list and matches no controller.
    const std::string_view superOptions = fields.end() - dash >= 4 ? dash[3] : std::string_view();
    const bool match = controller.empty()
                           ? type == "cgroup2"
                           : type == "cgroup" && listed(superOptions, controller);
    if (match) return CgroupMount{unescaped(fields[3]), unescaped(fields[4])};
  }
  return {};
}

// A limit of 0 also counts as none, which keeps 0 free to mean unknown in MachineShare.
std::optional<std::uint64_t> parseMemoryLimit(std::string_view text) {
  const auto value = wholeNumber(trimmed(text));
  if (!value || *value == 0 || *value >= kNoRealLimit) return {};
  return value;
}

std::optional<unsigned> parseCfsQuota(std::string_view quota, std::string_view period) {
  const auto microseconds = wholeNumber(trimmed(quota));  // "-1", none, is no whole number
  const auto every = wholeNumber(trimmed(period));
  if (!microseconds || !every || *microseconds == 0 || *every == 0) return {};
  // A quota of 150000 in a period of 100000 gives 249999 / 100000 = 2 CPUs, and 50000 gives 149999
  // / 100000 = 1, so a fraction of a CPU still counts as a whole one.
  const std::uint64_t cpus = (*microseconds + *every - 1) / *every;
  // The cap is applied in 64 bits, before the cast, so that a huge quota cannot be cut down to a
  // small number.
  return static_cast<unsigned>(std::min<std::uint64_t>(cpus, 1u << 20));
}

std::optional<unsigned> parseCpuMax(std::string_view text) {
  const auto fields = split(trimmed(text), ' ');
  if (fields.empty() || fields.size() > 2) return {};
  // "max" is no whole number, so parseCfsQuota returns none for it. The string made for the
  // default period lives until the call has returned, so the view passed of it stays valid.
  return parseCfsQuota(fields[0], fields.size() == 2 ? fields[1]
                                                     : std::to_string(kDefaultCpuPeriod));
}

std::optional<std::uint64_t> cgroupMemoryLimit(std::string_view procCgroup,
                                               std::string_view mountinfo,
                                               const std::string& fileRoot) {
  const auto read = [](const std::string& file) {
    // The file name is captured by value because the returned reader outlives the string that read
    // was called with.
    return [file](const std::string& directory) -> std::optional<std::uint64_t> {
      const auto text = fileText(directory + "/" + file);
      return text ? parseMemoryLimit(*text) : std::nullopt;
    };
  };
  const auto unified = cgroupDirectories(procCgroup, mountinfo, "", fileRoot);
  if (!unified.empty()) {
    // Finding no limit here does not end the search: a system may mount cgroup2 while its memory
    // controller still sits in a v1 hierarchy.
    if (auto limit = leastOnTheWay<std::uint64_t>(unified, read("memory.max"))) return limit;
  }
  return leastOnTheWay<std::uint64_t>(cgroupDirectories(procCgroup, mountinfo, "memory", fileRoot),
                                      read("memory.limit_in_bytes"));
}

std::optional<unsigned> cgroupCpuLimit(std::string_view procCgroup, std::string_view mountinfo,
                                       const std::string& fileRoot) {
  const auto unified = cgroupDirectories(procCgroup, mountinfo, "", fileRoot);
  const auto cpuMax = [](const std::string& directory) -> std::optional<unsigned> {
    const auto text = fileText(directory + "/cpu.max");
    return text ? parseCpuMax(*text) : std::nullopt;
  };
  // No check for an empty list is needed: without a unified hierarchy leastOnTheWay has nothing to
  // read and the v1 files are tried.
  if (auto limit = leastOnTheWay<unsigned>(unified, cpuMax)) return limit;
  const auto cfsQuota = [](const std::string& directory) -> std::optional<unsigned> {
    const auto quota = fileText(directory + "/cpu.cfs_quota_us");
    const auto period = fileText(directory + "/cpu.cfs_period_us");
    // A quota means nothing without its period, so a directory lacking either file sets no limit.
    return quota && period ? parseCfsQuota(*quota, *period) : std::nullopt;
  };
  return leastOnTheWay<unsigned>(cgroupDirectories(procCgroup, mountinfo, "cpu", fileRoot),
                                 cfsQuota);
}

const MachineShare& machineShare() {
  // A function's static is initialised once even when several threads make the first call; limits
  // changed later in the run are not seen.
  static const MachineShare share = readMachineShare();
  return share;
}

unsigned defaultThreadCount() { return machineShare().usableCpus; }

std::uint64_t defaultScanMemoryBytes() { return scanMemoryOf(machineShare()); }

std::string fittedDefaultsNote(const MachineShare& share, bool threadsByDefault,
                               bool scanMemoryByDefault) {
  // One cut default is enough for a note, which then names every value taken by default, the uncut
  // one included; hence the CpuCut::none and MemoryCut::none wordings below.
  if (!(threadsByDefault && share.cpuCut != CpuCut::none) &&
      !(scanMemoryByDefault && share.memoryCut != MemoryCut::none)) {
    return {};
  }
  std::vector<std::string> parts;
  if (threadsByDefault) {
    const unsigned threads = share.usableCpus;
    std::string part = std::to_string(threads) + (threads == 1 ? " thread" : " threads");
    const std::string machine = std::to_string(share.machineCpus);
    switch (share.cpuCut) {
      case CpuCut::affinity:
        part += " (the CPUs this process may use, of " + machine + ")";
        break;
      case CpuCut::cgroupQuota:
        part += " (the CPU quota of its cgroup, of " + machine + " CPUs)";
        break;
      case CpuCut::none:
        part += " (the machine's CPUs)";
        break;
    }
    parts.push_back(part);
  }
  if (scanMemoryByDefault) {
    std::string part = "scan memory " + bytesText(scanMemoryOf(share));
    const std::string usable = bytesText(share.usableMemory);
    switch (share.memoryCut) {
      case MemoryCut::cgroup:
        part += " (a quarter of the " + usable + " its cgroup allows)";
        break;
      case MemoryCut::addressSpace:
        part += " (a quarter of the " + usable + " its address-space limit allows)";
        break;
      case MemoryCut::none:
        // With no cut and no known machine memory, usableMemory is 0, so that figure is left out
        // and the scan memory shown is the fixed 48 MiB.
        part += share.machineMemory > 0 ? " (a quarter of the machine's " + usable + ")"
                                        : " (the machine does not say its memory)";
        break;
    }
    parts.push_back(part);
  }
  std::string note = "VORLYN: ";
  for (std::size_t k = 0; k < parts.size(); ++k) note += (k > 0 ? ", " : "") + parts[k];
  return note;
}

}  // namespace vorlyn
