// The vorlyn binary itself, run in a scratch working directory.
#include <gtest/gtest.h>

#include "support/run_binary.h"

namespace vorlyn {
namespace {

using testing::runVorlynBinary;
using testing::TempDir;

TEST(Cli, NoArgumentIsRefused) {
  TempDir directory;
  const auto result = runVorlynBinary(directory.path().string(), "");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "ERROR: No ini file specified!\n");
}

TEST(Cli, MissingIniStopsAtTheReference) {
  TempDir directory;
  const auto result = runVorlynBinary(directory.path().string(), "absent.ini");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, " Cannot open reference file ! \n");
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "output"));
}

TEST(Cli, MissingQueryNamesItsPath) {
  TempDir directory;
  directory.write("ref.fa", ">r\nACGT\n");
  directory.write("run.ini", "[Reference]\nfile=ref.fa\n[Query]\nfile1=gone.fa\nreverse1=0\n");
  const auto result = runVorlynBinary(directory.path().string(), "run.ini");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, " Cannot open query file: gone.fa\n");
}

}  // namespace
}  // namespace vorlyn
