// Work files: what a job wrote is read back whole, and any file that is not exactly that (cut
// short, altered, of another kind, piece or run, not a work file at all) is refused by name.
// Every file is written beside its place and renamed: a failed write leaves nothing, and what a
// killed one left is removed by the next write of that name, and nothing else is.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include "base/fatal.h"
#include "jobs/work_file.h"
#include "base/output_file.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

// Work files are written into a temporary directory and read back, either untouched, after their
// bytes were edited, or with a request for something else. Reads expected to fail go through a
// helper that turns the thrown error into its text, so the tests can check what the message says.
// The run number and the piece below are shared by the writes and by the requests that are meant
// to match. The last test checks the fingerprint of the settings and genomes by itself, without
// files.
constexpr std::uint64_t kRun = 0x1234;
// Window 3, genomes 1 to 9, in the order the refusal messages print them.
const WorkPiece kPiece = {3, 1, 9};

// Returns the diagnostic of the FatalError, or "read" when nothing was thrown. That word contains
// none of the expected fragments, so a file wrongly accepted fails the caller's check. Other
// exceptions pass through and fail the test.
std::string refusal(const std::function<void()>& read) {
  try {
    read();
  } catch (const FatalError& error) {
    return error.diagnostic;
  }
  return "read";
}

// Rewrites the whole file through memory, in binary mode so that no byte is translated. The inner
// block closes the input before the same path is opened for writing, and the temporary output
// stream closes at the end of its statement, so the edit is on disk before the next read.
void editFile(const std::string& path, const std::function<void(std::string&)>& edit) {
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  edit(bytes);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

TEST(WorkFile, ReadsBackWhatWasWrittenAndLeavesNoPartialFile) {
  testing::TempDir dir;
  const std::string path = dir.file("step2/window-3.batch-0.scan");
  // The explicit length 21 (5 + 1 + 4 + 1 + 10) keeps the zero bytes; without it the string would
  // end after "scans".
  const std::string body("scans\0with\0zero bytes", 21);
  writeWorkFile(path, WorkKind::scans, kRun, kPiece, body);
  EXPECT_EQ(readWorkFile(path, WorkKind::scans, kRun, kPiece), body);
  // Any leftover under another name in the directory fails here.
  for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "step2")) {
    EXPECT_EQ(entry.path().filename(), "window-3.batch-0.scan");
  }
}

// One way for a read to fail: the bytes are edited, or the request differs from what was written.
struct Damage {
  const char* name;
  std::function<void(std::string&)> edit;  // on the file's bytes; null: no edit
  WorkKind kind;                           // what the reader asks for
  std::uint64_t run;
  WorkPiece piece;
  const char* says;
};

TEST(WorkFile, RefusesEveryFileThatIsNotWhatTheJobWrote) {
  // The numbers in the messages follow from the 1000-byte body written below: cutting 5 bytes
  // leaves 995. Twenty bytes are still recognised as a work file that ends early, while an empty
  // file is not recognised at all.
  const std::vector<Damage> cases = {
      {"truncated body", [](std::string& b) { b.resize(b.size() - 5); }, WorkKind::scans, kRun,
       kPiece, "is truncated: its body holds 995 of 1000 bytes"},
      {"cut in its header", [](std::string& b) { b.resize(20); }, WorkKind::scans, kRun, kPiece,
       "is truncated inside its header"},
      {"empty", [](std::string& b) { b.clear(); }, WorkKind::scans, kRun, kPiece,
       "is not a VORLYN work file"},
      {"grown", [](std::string& b) { b += "x"; }, WorkKind::scans, kRun, kPiece, "is too long"},
      {"one byte altered", [](std::string& b) { b[500] ^= 1; }, WorkKind::scans, kRun, kPiece,
       "is damaged: its checksum does not match"},
      {"another file", [](std::string& b) { b = "ACGT\n" + b; }, WorkKind::scans, kRun, kPiece,
       "is not a VORLYN work file"},
      {"another kind", nullptr, WorkKind::windowCandidates, kRun, kPiece,
       "holds the scans of a window, not the candidates of a window"},
      {"another run", nullptr, WorkKind::scans, kRun + 1, kPiece, "belongs to another run"},
      {"another window", nullptr, WorkKind::scans, kRun, {4, 1, 9},
       "holds window 3, genomes 1 to 9, not window 4, genomes 1 to 9"},
      {"another format", [](std::string& b) { b[8] = 7; }, WorkKind::scans, kRun, kPiece,
       "is of work-file format 7, not 1"},
  };
  for (const Damage& damage : cases) {
    SCOPED_TRACE(damage.name);
    testing::TempDir dir;
    const std::string path = dir.file("piece");
    writeWorkFile(path, WorkKind::scans, kRun, kPiece, std::string(1000, 'b'));
    // An empty std::function tests false, so the file stays intact and only the request is wrong.
    if (damage.edit) editFile(path, damage.edit);
    const std::string said = refusal(
        [&] { readWorkFile(path, damage.kind, damage.run, damage.piece); });
    // The message must also name the file, so the user knows which one was refused.
    EXPECT_NE(said.find("ERROR: work file " + path + " "), std::string::npos) << said;
    EXPECT_NE(said.find(damage.says), std::string::npos) << said;
  }
  testing::TempDir dir;
  EXPECT_NE(refusal([&] { readWorkFile(dir.file("none"), WorkKind::scans, kRun, kPiece); })
                .find("run the job that writes it first"),
            std::string::npos);
}

std::uint64_t fingerprint(const std::string& settings, const std::vector<std::string>& genomes,
                          const std::string& layout = "one record") {
  std::vector<GenomeDigest> digests;
  for (const std::string& genome : genomes) digests.push_back(digestOf(genome, layout));
  return inputsFingerprint(settings, digests);
}

TEST(WorkFile, FingerprintTellsGenomesAndSettingsApart) {
  const std::uint64_t base = fingerprint("p=100", {"ACGT", "ACGA"});
  EXPECT_EQ(fingerprint("p=100", {"ACGT", "ACGA"}), base);
  EXPECT_NE(fingerprint("p=100", {"ACGT", "ACGA"}, "two records"), base);
  EXPECT_NE(fingerprint("p=101", {"ACGT", "ACGA"}), base);
  EXPECT_NE(fingerprint("p=100", {"ACGT", "ACGC"}), base);
  // The same bases cut between genomes elsewhere are other genomes.
  EXPECT_NE(fingerprint("p=100", {"ACG", "TACGA"}), base);
}

// The files in a folder, by name.
std::vector<std::string> namesIn(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string thisHost() {
  char text[256] = {};
  ::gethostname(text, sizeof text - 1);
  std::string host = text;
  for (char& c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') c = '_';
  }
  return host;
}

// A process id that no process has: a child's, once it has ended.
pid_t goneProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Writes to the file at `path` in a child process that the system kills for the file's size
// midway, as a job killed while it writes; returns the child's id.
pid_t killedWrite(const std::string& path) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    writeFileInPlace(path, std::string(std::size_t{3} << 20, 'k'));
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
  return child;
}

TEST(WorkFile, AFailedWriteLeavesNothingBehind) {
  testing::TempDir dir;
  const std::string path = dir.file("step2.state");
  writeFileInPlace(path, "earlier");
  // Over the size limit, with the signal ignored: the write fails as on a full disk.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  const rlimit small{4096, limit.rlim_max};
  ::setrlimit(RLIMIT_FSIZE, &small);
  const std::string said = refusal([&] { writeFileInPlace(path, std::string(std::size_t{3} << 20, 'x')); });
  ::setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, previous);
  EXPECT_NE(said.find("ERROR: cannot write " + path + ".partial-"), std::string::npos) << said;
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"step2.state"});
  std::ifstream in(path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "earlier");
}

TEST(WorkFile, AKilledWritesLeftoverIsNamedByHostAndProcessAndRemovedByTheNextWrite) {
  testing::TempDir dir;
  const std::string path = dir.file("plan");
  const pid_t killed = killedWrite(path);
  const std::string prefix = "plan.partial-" + thisHost() + "-" + std::to_string(killed) + "-";
  const std::vector<std::string> left = namesIn(dir.path());
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(left[0].starts_with(prefix)) << left[0];
  EXPECT_EQ(left[0].find_first_not_of("0123456789", prefix.size()), std::string::npos) << left[0];
  writeFileInPlace(path, "whole");
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"plan"});
}

TEST(WorkFile, TheNextWriteRemovesOnlyTheLeftoversOfItsOwnName) {
  testing::TempDir dir;
  const std::string host = thisHost();
  const std::string gone = std::to_string(goneProcess());
  const auto hourAgo = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
  struct Neighbour {
    std::string name;
    bool old;      // last written an hour ago, before this process started
    bool removed;  // by the write of "state"
  };
  const std::vector<Neighbour> neighbours = {
      {"state.partial-" + host + "-" + gone + "-0", false, true},     // its process is gone
      {"state.partial-" + host + "-1-4", true, false},                 // its process runs
      {"state.partial-" + host + "-" + std::to_string(::getpid()) + "-7", true, false},  // this one
      {"state.partial-node-7.cluster-12-3", true, true},              // another host, before
      {"state.partial-node-7.cluster-13-3", false, false},            // another host, since
      {"state.partial-1234", true, false},                             // a process id alone
      {"state.partial-node-12-3.old", true, false},
      {"state.partial--12-3", true, false},
      {"state.partial-node-12a-3", true, false},
      {"state.partial-node-0-3", true, false},
      {"state.partial-node 7-12-3", true, false},
      {"other.partial-node-12-3", true, false},
      {"state", true, false},
  };
  for (const Neighbour& neighbour : neighbours) {
    const std::string file = dir.write(neighbour.name, "left");
    if (neighbour.old) std::filesystem::last_write_time(file, hourAgo);
  }
  std::filesystem::create_directory(dir.path() / "state.partial-node-14-3");
  std::filesystem::last_write_time(dir.path() / "state.partial-node-14-3", hourAgo);
  writeFileInPlace(dir.file("state"), "whole");
  for (const Neighbour& neighbour : neighbours) {
    EXPECT_EQ(std::filesystem::exists(dir.path() / neighbour.name), !neighbour.removed)
        << neighbour.name;
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "state.partial-node-14-3"));
}

}  // namespace
}  // namespace vorlyn
