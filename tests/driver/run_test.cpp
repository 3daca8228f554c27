/*
 * Runs the driver with its step operations swapped for stubs that record their names, so the
 * choice and order of steps, the exit status, the console text and the log can be checked without
 * a real MUM search. A fixture test writes two tiny genomes and an INI file by relative path,
 * calls runVorlyn with the stubs and compares what they recorded. The stubs' two flags decide
 * whether a search comes back empty-handed, which is what makes a run end early. The last test
 * needs none of this and checks only how the command line is parsed.
 */
#include "driver/command_line.h"
#include "driver/run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/fatal.h"
#include "base/machine.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

using testing::WorkingDirectory;

// Records which step operations ran, in order, and answers Steps 2 and 3 as told.
struct RecordedRun {
  // Shared by the stubs below and appended to in call order; a new recorder is needed for each
  // run, since nothing clears it.
  std::vector<std::string> calls;
  // Answers for both ways of doing Step 2, loading an anchor file and searching, so a test need
  // not know which one the settings pick.
  bool stepTwoFinds = true;
  bool stepThreeFinds = true;

  // The lambdas capture this, so the recorder must outlive the returned operations and must not be
  // moved or copied in their place: a copy's calls would stay empty while the original's fill up.
  StepOperations operations() {
    StepOperations steps;
    steps.loadAnchorFile = [this](Framework&, const std::string&) {
      calls.push_back("loadAnchorFile");
      return stepTwoFinds;
    };
    steps.searchAnchors = [this](Framework&) {
      calls.push_back("searchAnchors");
      return stepTwoFinds;
    };
    steps.recursiveMumSearch = [this](Framework&) {
      calls.push_back("recursiveMumSearch");
      return stepThreeFinds;
    };
    // Besides recording, checks that the length passed as an argument is the one the framework
    // itself holds, so the two cannot drift apart.
    steps.filterSpuriousMums = [this](Framework& framework, std::int32_t length) {
      EXPECT_EQ(framework.randomMumLength, length);
      calls.push_back("filterSpuriousMums");
    };
    steps.loadMumFile = [this](Framework&, const std::string&) { calls.push_back("loadMumFile"); };
    steps.clusterMums = [this](Framework&) { calls.push_back("clusterMums"); };
    steps.dropShortClusters = [this](Framework&) { calls.push_back("dropShortClusters"); };
    steps.buildInterClusterRegions = [this](Framework&) {
      calls.push_back("buildInterClusterRegions");
    };
    // The name is recorded before alsoBeside runs, so whatever the callback itself records comes
    // after this entry. A stub that did not call alsoBeside would leave out the work the driver
    // hands over with it.
    steps.writeOutput = [this](Framework&, const std::string& name, std::vector<float>&,
                               const std::function<void()>& alsoBeside) {
      calls.push_back("writeOutput:" + name);
      alsoBeside();
    };
    steps.writeUnaligned = [this](Framework&) {
      calls.push_back("writeUnaligned");
      return 0;
    };
    // Records the path as well, which lets a row with two match files show which one was checked
    // first.
    steps.checkMatchFile = [this](const std::string& path, const std::vector<std::string>&) {
      calls.push_back("check:" + path);
    };
    // Accepts each expression and records nothing, so the expected call lists do not mention it.
    steps.checkExpression = [](const std::string&, const std::string&, float) {};
    return steps;
  }
};

struct Outcome {
  int status;
  std::string console;
};

// Elapsed times are whole seconds of the wall clock and may tick during a test.
std::string withoutTimes(const std::string& console) {
  // Turns "time: 12 seconds" into "time: T seconds"; the closing "Total processing time: 3
  // seconds" fits the same pattern, so the exact comparisons do not depend on speed.
  return std::regex_replace(console, std::regex("time: [0-9]+ seconds"), "time: T seconds");
}

// May be called repeatedly in one test, because config.ini is truncated and written anew each
// time. Only standard output is captured; messages on standard error are not part of the outcome.
Outcome runWithIni(const std::string& ini, RecordedRun& recorder) {
  // The stream is a temporary destroyed at the end of this statement, which flushes and closes the
  // file before the run opens it.
  std::ofstream("config.ini") << ini;
  const char* argv[] = {"vorlyn", "config.ini"};
  ::testing::internal::CaptureStdout();
  const int status = runVorlyn(2, argv, recorder.operations());
  return {status, withoutTimes(::testing::internal::GetCapturedStdout())};
}

// Each argument must be empty or end in a line feed, since the next section header is glued
// straight on: "filter=4" without one would give the line "filter=4[Reference]". The preset p=100
// and factor=3 lie above the minimums of 50 and 1, so the settings check passes.
std::string iniWith(const std::string& mumParams, const std::string& clusterParams = "") {
  return "[ClusterParams]\np=100\n" + clusterParams + "[MumParams]\nfactor=3\n" + mumParams +
         "[Reference]\nfile=ref.fa\n[Query]\nfile1=query.fa\nreverse1=0\n";
}

class RunTest : public ::testing::Test {
 protected:
  // Both genomes are the same 13 bases. That they are shorter than the window p=100 does not
  // matter, as the stubs never search them.
  void SetUp() override {
    std::filesystem::create_directory("output");
    std::ofstream("ref.fa") << ">ref\nACGTTGCAAGGCT\n";
    std::ofstream("query.fa") << ">query\nACGTTGCAAGGCT\n";
  }
  // As a member it is constructed before SetUp writes its relative paths and destroyed only after
  // the test body has finished.
  WorkingDirectory directory;
};

// The calls that follow a successful search. Clustering runs twice, before and after short
// clusters are dropped; a run with a MUM file skips the first, so those rows start at the second
// element. Keep the first clusterMums at the front, or their begin() + 1 cuts off the wrong call.
const std::vector<std::string> kClusterAndWrite = {
    "clusterMums",      "dropShortClusters", "clusterMums", "buildInterClusterRegions",
    "writeOutput:vorlyn", "writeUnaligned"};

// Takes head by value and extends that copy, so the shared tail list stays unchanged between rows.
std::vector<std::string> concat(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

struct StepRow {
  const char* name;
  // Lines added to [MumParams] after factor=3, each ending in a line feed as iniWith needs.
  std::string mumParams;
  std::vector<std::string> callsWhenFound;
  // The calls when the step that decides is empty-handed; empty: the run cannot end there.
  std::vector<std::string> callsWhenNothingFound;
};

TEST_F(RunTest, EveryRowOfTheStepTableRunsItsSteps) {
  // The rows pin down how the settings combine. Step 3 runs even after an empty Step 2, and the
  // filter only once MUMs are found. A MUM file overrides the rest: filter=5 and anchorsonly=1
  // have no effect beside it. With both files, both are checked before either is loaded, so a bad
  // second file is noticed before any loading.
  const std::vector<StepRow> rows = {
      {"search, recursive, no filter", "",
       concat({"searchAnchors", "recursiveMumSearch"}, kClusterAndWrite),
       {"searchAnchors", "recursiveMumSearch"}},
      {"search, recursive, filter", "filter=7\n",
       concat({"searchAnchors", "recursiveMumSearch", "filterSpuriousMums"}, kClusterAndWrite),
       {"searchAnchors", "recursiveMumSearch"}},
      {"search, anchors only", "anchorsonly=1\n", concat({"searchAnchors"}, kClusterAndWrite),
       {"searchAnchors"}},
      {"search, anchors only, filter", "anchorsonly=1\nfilter=3\n",
       concat({"searchAnchors", "filterSpuriousMums"}, kClusterAndWrite), {"searchAnchors"}},
      {"anchor file, recursive", "anchorfile=a.anchors\nfilter=2\n",
       concat({"check:a.anchors", "loadAnchorFile", "recursiveMumSearch", "filterSpuriousMums"},
              kClusterAndWrite),
       {"check:a.anchors", "loadAnchorFile", "recursiveMumSearch"}},
      {"anchor file, anchors only", "anchorfile=a.anchors\nanchorsonly=1\n",
       concat({"check:a.anchors", "loadAnchorFile"}, kClusterAndWrite),
       {"check:a.anchors", "loadAnchorFile"}},
      {"MUM file", "mumfile=m.mums\nfilter=5\nanchorsonly=1\n",
       concat({"check:m.mums", "loadMumFile"}, {kClusterAndWrite.begin() + 1, kClusterAndWrite.end()}),
       {}},
      {"anchor file and MUM file", "anchorfile=a.anchors\nmumfile=m.mums\nfilter=5\n",
       concat({"check:a.anchors", "check:m.mums", "loadAnchorFile", "loadMumFile"},
              {kClusterAndWrite.begin() + 1, kClusterAndWrite.end()}),
       {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RecordedRun found;
    const Outcome complete = runWithIni(iniWith(row.mumParams), found);
    EXPECT_EQ(complete.status, 0);
    EXPECT_EQ(found.calls, row.callsWhenFound);
    // Compared whole, not searched: the log of a run with stubbed steps holds this single line.
    EXPECT_EQ(testing::readFile("output/vorlyn.log"), "MUMS FOUND\n");
    EXPECT_NE(complete.console.find("VORLYN: Finished constructing global alignment framework"),
              std::string::npos);

    RecordedRun empty;
    // Both flags are cleared so that the row need not say which step decides; with anchorsonly=1
    // it is Step 2, otherwise Step 3.
    empty.stepTwoFinds = false;
    empty.stepThreeFinds = false;
    const Outcome nothing = runWithIni(iniWith(row.mumParams), empty);
    // Finding no MUMs is a result, not a failure, so the status stays 0.
    EXPECT_EQ(nothing.status, 0);
    // Rows with a MUM file cannot end early: even when loadAnchorFile answers false, as in the row
    // with both files, the run goes through to the output.
    if (row.callsWhenNothingFound.empty()) {
      EXPECT_EQ(empty.calls, row.callsWhenFound);
      EXPECT_EQ(testing::readFile("output/vorlyn.log"), "MUMS FOUND\n");
    } else {
      EXPECT_EQ(empty.calls, row.callsWhenNothingFound);
      EXPECT_EQ(testing::readFile("output/vorlyn.log"), "NO MUMS FOUND\n");
      EXPECT_EQ(nothing.console.find("Finished recursive MUM search"), std::string::npos);
    }
  }
}

// Sets the two answers against each other, which the table above never does. Step 2 empty and Step
// 3 successful gives a whole run; Step 2 successful and Step 3 empty gives "NO MUMS FOUND".
TEST_F(RunTest, StepThreeDecidesWhenItRuns) {
  RecordedRun recorder;
  recorder.stepTwoFinds = false;
  recorder.stepThreeFinds = true;
  EXPECT_EQ(runWithIni(iniWith(""), recorder).status, 0);
  EXPECT_EQ(recorder.calls, concat({"searchAnchors", "recursiveMumSearch"}, kClusterAndWrite));

  RecordedRun lost;
  lost.stepTwoFinds = true;
  lost.stepThreeFinds = false;
  runWithIni(iniWith(""), lost);
  EXPECT_EQ(testing::readFile("output/vorlyn.log"), "NO MUMS FOUND\n");
}

TEST_F(RunTest, ConsoleOfACompleteRun) {
  RecordedRun recorder;
  const Outcome outcome = runWithIni(iniWith("filter=4\n"), recorder);
  const std::string stars(53, '*');
  // Compares the whole text, so blank lines and trailing spaces count too. Step 2 has no finishing
  // line of its own: its heading is followed directly by that of Step 3, and the time given there
  // closes both.
  EXPECT_EQ(outcome.console,
            "\n" + stars + "\n\nVORLYN: Tessilor\n\n" + stars + "\n\n" +
                "VORLYN: Preparing to construct global multiple alignment framework\n"
                "\nStep 1: Preparing to verify and process input sequences...\n"
                "        Finished processing input sequences, elapsed time: T seconds\n\n"
                "Step 2: Searching for initial MUM anchors...\n"
                "Step 3: Performing recursive MUM search between MUM anchors...\n"
                "        Finished recursive MUM search, elapsed time: T seconds\n\n"
                "Step 4: Filtering spurious matches...\n"
                "        Finished filtering spurious matches, elapsed time: T seconds\n\n"
                "Step 5: Creating and verifying final MUM Clusters...\n"
                "        Final MUM Clusters verified, elapsed time: T seconds\n\n"
                "Step 6: Calculating and creating inter-Cluster regions...\n"
                "        Inter-Cluster regions created, elapsed time: T seconds\n\n"
                "Step 7: Writing output files...\n"
                "        Output files updated, elapsed time: T seconds\n\n"
                "VORLYN: Finished constructing global alignment framework\n"
                "        See log file for futher details. Total processing time: T seconds \n\n");
}

TEST_F(RunTest, ConsoleWithFilesAndAlignment) {
  RecordedRun recorder;
  const Outcome outcome = runWithIni(
      iniWith("anchorfile=x.anchors\nmumfile=m.mums\n", "doalign=1\n"), recorder);
  // Searched as one unbroken piece, which proves that nothing is printed in between: with a MUM
  // file the finishing line of the recursive search appears although Step 3 has no heading, and
  // Step 5 follows without Step 4.
  EXPECT_NE(outcome.console.find("Step 2: Searching for initial MUM anchors...\n"
                                 "*Status: MUM anchor file found x.anchors\n"
                                 "        Finished recursive MUM search, elapsed time: T seconds\n\n"
                                 "Step 5: "),
            std::string::npos);
  EXPECT_EQ(outcome.console.find("Step 3:"), std::string::npos);
  // doalign=1 gives Step 7 another heading, so the plain one must not appear.
  EXPECT_EQ(outcome.console.find("Step 7: Writing output files..."), std::string::npos);
}

// Memory that runs out is said with the part of the run it ran out in, and what would need less
// there: the search's settings only where the search filled it.
TEST_F(RunTest, OutOfMemoryNamesThePartOfTheRun) {
  struct Row {
    const char* name;
    // Replaces one step of the given operations by one that throws; no memory is really used up.
    std::function<void(StepOperations&)> fillMemory;
    std::string said;
  };
  // Works for a step of whatever signature: the generic parameters take its arguments, and the
  // return type is read from the std::function itself. Left to deduction it would be void, which
  // does not convert to a step returning bool such as searchAnchors. The reference must be
  // stripped first, because decltype(step) is a reference type and has no result_type.
  const auto throws = [](auto& step) {
    step = [](auto&&...) -> std::remove_reference_t<decltype(step)>::result_type {
      throw std::bad_alloc();
    };
  };
  const std::vector<Row> rows = {
      {"search", [&](StepOperations& s) { throws(s.searchAnchors); },
       "ERROR: out of memory while searching the MUMs (Steps 2 and 3); lower the window length p "
       "(--window) or factor (--factor)"},
      {"clusters", [&](StepOperations& s) { throws(s.clusterMums); },
       "ERROR: out of memory while filtering and clustering the MUMs (Steps 4 to 6); compare "
       "fewer or shorter genomes"},
      {"exports", [&](StepOperations& s) { throws(s.writeExports); },
       "ERROR: out of memory while building the exported alignment; compare fewer or shorter "
       "genomes, or export less"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RecordedRun recorder;
    StepOperations steps = recorder.operations();
    if (std::string_view(row.name) == "exports") {
      steps.writeExports = [](const Framework&, const Alignment&, const ExportSettings&) {};
    }
    // Done after the recorder has filled in its stubs, as the later assignment is the one that
    // counts.
    row.fillMemory(steps);
    std::ofstream("config.ini") << iniWith("");
    const char* argv[] = {"vorlyn", "config.ini"};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The exception must be turned into a message and status 1 inside runVorlyn; one that escaped
    // would fail the test here.
    EXPECT_EQ(runVorlyn(2, argv, steps), 1);
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(row.said), std::string::npos) << err;
    // Checked in both directions: advice to lower the window has to appear for the search and must
    // be absent for the other rows, where it would not help.
    const bool searchAdvice = err.find("lower the window") != std::string::npos;
    EXPECT_EQ(std::string_view(row.name) == "search", searchAdvice) << err;
  }
}

TEST_F(RunTest, NoMumsEndsTheConsoleAfterTheSearchHeadings) {
  RecordedRun recorder;
  recorder.stepTwoFinds = false;
  recorder.stepThreeFinds = false;
  const Outcome outcome = runWithIni(iniWith("anchorsonly=1\n"), recorder);
  const std::string tail = "Step 2: Searching for initial MUM anchors...\n";
  // Guards the subtraction below: the sizes are unsigned, so a console shorter than the tail would
  // wrap to a huge position and substr would throw.
  ASSERT_GE(outcome.console.size(), tail.size());
  EXPECT_EQ(outcome.console.substr(outcome.console.size() - tail.size()), tail);
}

struct RefusedSetting {
  const char* name;
  std::string ini;
  std::string message;  // empty: the run goes on
};

// The limits are tested on both sides: p=49 is refused and 50 accepted, factor 0.9 is refused and
// 1 accepted, and a missing entry is refused like one that is too small. They apply only if a
// search will run, so an anchor file with anchorsonly=1, or a MUM file, needs neither. The last
// row lacks both settings and reports p, which is therefore checked first.
TEST_F(RunTest, SearchSettingsAreCheckedBeforeTheBanner) {
  const std::string genomes = "[Reference]\nfile=ref.fa\n[Query]\nfile1=query.fa\nreverse1=0\n";
  const std::vector<RefusedSetting> rows = {
      {"p missing", "[MumParams]\nfactor=3\n" + genomes, "ERROR: ClusterParams p must be at least 50\n"},
      {"p 49", "[ClusterParams]\np=49\n[MumParams]\nfactor=3\n" + genomes,
       "ERROR: ClusterParams p must be at least 50\n"},
      {"p 50", "[ClusterParams]\np=50\n[MumParams]\nfactor=3\n" + genomes, ""},
      {"factor missing", "[ClusterParams]\np=100\n" + genomes,
       "ERROR: MumParams factor must be at least 1\n"},
      {"factor 0.9", "[ClusterParams]\np=100\n[MumParams]\nfactor=0.9\n" + genomes,
       "ERROR: MumParams factor must be at least 1\n"},
      {"factor 1", "[ClusterParams]\np=100\n[MumParams]\nfactor=1\n" + genomes, ""},
      {"anchor file, anchors only: no search", "[MumParams]\nanchorfile=a\nanchorsonly=1\n" + genomes,
       ""},
      {"MUM file: no search", "[MumParams]\nmumfile=m\n" + genomes, ""},
      {"anchor file, recursive search", "[MumParams]\nanchorfile=a\n" + genomes,
       "ERROR: ClusterParams p must be at least 50\n"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RecordedRun recorder;
    const Outcome outcome = runWithIni(row.ini, recorder);
    if (row.message.empty()) {
      EXPECT_EQ(outcome.status, 0);
    } else {
      EXPECT_EQ(outcome.status, 1);
      // Equality, not a search, is what shows that the message comes before the banner.
      EXPECT_EQ(outcome.console, row.message);
      // The recorder also notes match file checks, so an empty list means the settings are refused
      // before those as well.
      EXPECT_TRUE(recorder.calls.empty());
    }
  }
}

TEST_F(RunTest, QueryCountIsHalfTheQueryEntries) {
  RecordedRun recorder;
  // Starts at 0 so that a search step that is never called fails the final comparison.
  std::size_t genomes = 0;
  StepOperations steps = recorder.operations();
  // The framework is looked at from inside a step, where the genomes are already loaded. Three
  // query entries halve to one query in whole numbers, and the reference makes two genomes; file2
  // is left over, so absent.fa is never opened and the status is still 0.
  steps.searchAnchors = [&](Framework& framework) {
    genomes = framework.genomeCount;
    EXPECT_EQ(framework.sequences.size(), 2u);
    // The coverage has one element more than the sequence, and that last one is already 1 when the
    // search begins.
    EXPECT_EQ(framework.coverage.at(1).size(), framework.sequences.at(1).size() + 1);
    EXPECT_EQ(framework.coverage.at(1).back(), 1);
    return false;
  };
  std::ofstream("config.ini") << "[ClusterParams]\np=100\n[MumParams]\nfactor=3\n"
                                 "[Reference]\nfile=ref.fa\n"
                                 "[Query]\nfile1=query.fa\nreverse1=0\nfile2=absent.fa\n";
  const char* argv[] = {"vorlyn", "config.ini"};
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(runVorlyn(2, argv, steps), 0);
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(genomes, 2u);
}

TEST_F(RunTest, MissingArgumentAndMissingIni) {
  RecordedRun recorder;
  const char* argv[] = {"vorlyn", "absent.ini"};
  ::testing::internal::CaptureStdout();
  // The count of 1 decides, although the array holds a second element: the driver must go by argc.
  EXPECT_EQ(runVorlyn(1, argv, recorder.operations()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "ERROR: No ini file specified!\n");
  ::testing::internal::CaptureStdout();
  // Standard output speaks of the reference file even though it is the INI file that is missing;
  // scripts reading the console see the same line for both.
  EXPECT_EQ(runVorlyn(2, argv, recorder.operations()), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " Cannot open reference file ! \n");
  EXPECT_TRUE(recorder.calls.empty());
}

TEST_F(RunTest, QueryEntriesTheLoaderNeverReadsAreNamed) {
  struct Row {
    const char* name;
    std::string entries;
    std::vector<std::string> unread;  // the entry names the warnings must name, in order
  };
  // Half the number of distinct entry names, ignoring case, gives the query count, and entries
  // outside file1, reverse1 and so on up to it are unread. In the row with equal names, file1 and
  // File1 merge, leaving three entries and one query, so only x is reported.
  const std::vector<Row> rows = {
      {"all read", "file1=query.fa\nreverse1=0\n", {}},
      {"names match whatever their case", "FILE1=query.fa\nReverse1=0\n", {}},
      {"a leading zero is another name", "file01=query.fa\nreverse1=0\nfile1=query.fa\n"
       "reverse01=0\n", {"file01", "reverse01"}},
      {"beyond the query count", "file1=query.fa\nreverse1=0\nfile2=query.fa\n", {"file2"}},
      {"equal names are one entry", "file1=query.fa\nreverse1=0\nFile1=query.fa\nx=1\n",
       {"x"}},
      {"not a query key", "file1=query.fa\nreverse1=0\nfilex=1\nreverse=2\n",
       {"filex", "reverse"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    RecordedRun recorder;
    std::ofstream("config.ini") << "[ClusterParams]\np=100\n[MumParams]\nfactor=3\n"
                                   "[Reference]\nfile=ref.fa\n[Query]\n" + row.entries;
    const char* argv[] = {"vorlyn", "config.ini"};
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The status is deliberately not looked at: two rows have four entries, which count as two
    // queries, yet name no file2. Only the warnings matter here.
    runVorlyn(2, argv, recorder.operations());
    ::testing::internal::GetCapturedStdout();
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> named;
    const std::regex entry("WARNING: entry (\\S+) of section \\[Query\\] is not read");
    // Collects the names in the order printed, so the comparison below also fails on a wrong
    // order, a repeated warning or an extra one. Other text on standard error is skipped.
    for (auto it = std::sregex_iterator(warnings.begin(), warnings.end(), entry);
         it != std::sregex_iterator(); ++it) {
      named.push_back((*it)[1]);
    }
    EXPECT_EQ(named, row.unread) << warnings;
  }
}

TEST(CommandLine, ThreadsAndIniPath) {
  struct Row {
    std::vector<const char*> arguments;
    std::string iniPath;
    unsigned threads;  // 0: all cores
  };
  // The option may stand before or after the path and takes its value after a space or an equals
  // sign. The first plain argument is the path and a further one is ignored; without one the path
  // is simply empty, which the driver reports later.
  const std::vector<Row> rows = {
      {{"vorlyn", "run.ini"}, "run.ini", 0},
      {{"vorlyn", "--threads", "3", "run.ini"}, "run.ini", 3},
      {{"vorlyn", "--threads=1", "run.ini"}, "run.ini", 1},
      {{"vorlyn", "run.ini", "--threads", "2"}, "run.ini", 2},
      {{"vorlyn", "run.ini", "extra"}, "run.ini", 0},
      {{"vorlyn", "--threads", "2"}, "", 2},
      {{"vorlyn"}, "", 0},
  };
  const unsigned cores = defaultThreadCount();
  for (const auto& row : rows) {
    const CommandLine line =
        parseCommandLine(static_cast<int>(row.arguments.size()), row.arguments.data());
    EXPECT_EQ(line.iniPath, row.iniPath);
    EXPECT_EQ(line.threads, row.threads == 0 ? cores : row.threads);
  }
  // Zero threads is a usage error rather than a request for all cores, which is why the table
  // above can use 0 as its own mark for the default.
  const char* refused[] = {"vorlyn", "--threads", "0", "run.ini"};
  EXPECT_EQ(parseCommandLine(4, refused).action, CommandLine::Action::usageError);
}

}  // namespace
}  // namespace vorlyn
