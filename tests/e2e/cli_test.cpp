// The vorlyn binary itself, run in a scratch working directory.
#include <gtest/gtest.h>

#include "support/run_binary.h"

namespace vorlyn {
namespace {

using testing::runVorlynBinary;
using testing::TempDir;

// An empty argument string stands for a bare call. The whole of standard output is compared, so a
// banner or progress line printed before the refusal would fail this.
TEST(Cli, NoArgumentIsRefused) {
  TempDir directory;
  const auto result = runVorlynBinary(directory.path().string(), "");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "ERROR: No ini file specified!\n");
}

TEST(Cli, MissingIniStopsAtTheReference) {
  TempDir directory;
  // No file of this name is written, yet the error expected is the reference's, not one about the
  // INI; the spaces at both ends of the message count.
  const auto result = runVorlynBinary(directory.path().string(), "absent.ini");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, " Cannot open reference file ! \n");
  // Without -o a run writes to "output" in its working directory, so its absence shows that the
  // run stopped before making the folder.
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "output"));
}

TEST(Cli, MissingQueryNamesItsPath) {
  TempDir directory;
  // The reference has to exist here, or the run would stop at it and never reach the query.
  directory.write("ref.fa", ">r\nACGT\n");
  directory.write("run.ini", "[Reference]\nfile=ref.fa\n[Query]\nfile1=gone.fa\nreverse1=0\n");
  const auto result = runVorlynBinary(directory.path().string(), "run.ini");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, " Cannot open query file: gone.fa\n");
}

}  // namespace
}  // namespace vorlyn

namespace vorlyn {
namespace {

TEST(Cli, HelpGoesToStandardOutput) {
  TempDir directory;
  const auto result = runVorlynBinary(directory.path().string(), "--help");
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("Usage: vorlyn [options] -r REF.fa"), std::string::npos);
  EXPECT_NE(result.out.find("vorlyn [--threads N] [-o DIR] [--force] config.ini"), std::string::npos);
  EXPECT_NE(result.out.find("[Export]"), std::string::npos);
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "output"));
}

TEST(Cli, VersionIsOneLine) {
  TempDir directory;
  const auto result = runVorlynBinary(directory.path().string(), "--version");
  EXPECT_EQ(result.status, 0);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; a
  // text without the prefix gives npos, not 0.
  EXPECT_EQ(result.out.rfind("vorlyn ", 0), 0u) << result.out;
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);
}

TEST(Cli, UnknownOptionIsAUsageError) {
  TempDir directory;
  // The INI is there, so the option alone is at fault.
  directory.write("run.ini", "[Reference]\nfile=ref.fa\n");
  const auto result = runVorlynBinary(directory.path().string(), "--frobnicate run.ini");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("ERROR: unknown option --frobnicate"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("usage: vorlyn"), std::string::npos) << result.err;
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "output"));
}

}  // namespace
}  // namespace vorlyn
