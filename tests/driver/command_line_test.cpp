// The command line: options, the INI path and usage errors.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlyn {
namespace {

CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "vorlyn");
  return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, Table) {
  using Action = CommandLine::Action;
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    Action action;
    std::string iniPath;
    std::string errorPart;
  };
  const std::vector<Case> cases = {
      {"nothing", {}, Action::run, "", ""},
      {"an ini file", {"run.ini"}, Action::run, "run.ini", ""},
      {"further arguments ignored", {"run.ini", "more", "args"}, Action::run, "run.ini", ""},
      {"help", {"--help"}, Action::help, "", ""},
      {"short help after the path", {"run.ini", "-h"}, Action::help, "run.ini", ""},
      {"version", {"--version"}, Action::version, "", ""},
      {"short version", {"-V"}, Action::version, "", ""},
      {"unknown long option", {"--frobnicate", "run.ini"}, Action::usageError, "", "--frobnicate"},
      {"unknown short option", {"run.ini", "-x"}, Action::usageError, "run.ini", "-x"},
      {"a lone dash is a path", {"-"}, Action::run, "-", ""},
      {"-- ends the options", {"--", "--odd.ini"}, Action::run, "--odd.ini", ""},
      {"threads", {"--threads", "3", "run.ini"}, Action::run, "run.ini", ""},
      {"threads with =", {"--threads=2", "run.ini"}, Action::run, "run.ini", ""},
      {"threads without a number", {"run.ini", "--threads"}, Action::usageError, "run.ini",
       "needs a number"},
      {"threads zero", {"--threads=0", "run.ini"}, Action::usageError, "", "from 1 to"},
      {"threads not a number", {"--threads", "many"}, Action::usageError, "", "\"many\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.iniPath, c.iniPath);
    EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << line.error;
  }
  EXPECT_EQ(parse({"--threads", "3", "run.ini"}).threads, 3u);
  EXPECT_GE(parse({"run.ini"}).threads, 1u);
}

TEST(CommandLine, HelpNamesEverySectionAndKey) {
  const std::string help = helpText();
  for (const char* word :
       {"[ClusterParams]", "p=0", "q=0", "d=0", "c=0", "doalign=0", "[MumParams]", "anchors=",
        "mums=", "factor=0", "filter=0", "anchorfile=", "anchorsonly=0", "mumfile=",
        "[Reference]", "file=", "reverse=0", "[Query]", "file1=", "reverse1=0", "[Export]",
        "xmfa=0", "maf=0", "core=0", "vcf=0", "picture=0", "Exit status", "README",
        "--threads N", "default: all cores", "--version", "gzip"}) {
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace vorlyn
