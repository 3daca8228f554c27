// The vorlyn binary on broken inputs: every row runs it in a scratch working directory that
// holds a sound configuration and two genomes, after the row has broken one of them. Each
// answer is a known message and exit status, never a crash or a sanitizer report, and a run
// that fails leaves the output of an earlier run as it was.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "support/run_binary.h"

namespace vorlyn {
namespace {

using testing::readFile;
using testing::runVorlynBinary;
using testing::TempDir;

constexpr std::size_t kGenomeLength = 400;
const std::string kEarlierLog = "MUMS FOUND\n";
const std::string kFinished = "VORLYN: Finished constructing global alignment framework\n";

std::string referenceBases() {
  std::mt19937 random(2024);
  std::string bases(kGenomeLength, 'A');
  for (char& base : bases) base = "ACGT"[random() % 4];
  return bases;
}

// The reference with a substitution every 50 bases: the same length, several MUMs.
std::string queryBases() {
  std::string bases = referenceBases();
  for (std::size_t at = 25; at < bases.size(); at += 50) bases[at] = bases[at] == 'A' ? 'C' : 'A';
  return bases;
}

std::string genomeFile(const std::string& header, const std::string& bases) {
  return ">" + header + "\n" + bases + "\n";
}

// The sound configuration with some entries changed ("Section/key" = value); an entry not in
// it is added to its section.
std::string configuration(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  std::vector<std::tuple<std::string, std::string, std::string>> entries = {
      {"ClusterParams", "p", "1000"},       {"ClusterParams", "q", "10"},
      {"ClusterParams", "d", "500"},        {"ClusterParams", "c", "20"},
      {"MumParams", "anchors", "L(s)*1.5"}, {"MumParams", "mums", "L(s)"},
      {"MumParams", "factor", "3"},         {"MumParams", "filter", "0"},
      {"Reference", "file", "ref.fa"},      {"Reference", "reverse", "0"},
      {"Query", "file1", "query.fa"},       {"Query", "reverse1", "0"}};
  for (const auto& [where, value] : changes) {
    const std::string section = where.substr(0, where.find('/'));
    const std::string key = where.substr(where.find('/') + 1);
    bool found = false;
    for (auto& [entrySection, entryKey, entryValue] : entries) {
      if (entrySection == section && entryKey == key) {
        entryValue = value;
        found = true;
      }
    }
    if (!found) entries.emplace_back(section, key, value);
  }
  std::string text;
  for (const std::string section : {"ClusterParams", "MumParams", "Reference", "Query"}) {
    text += "[" + section + "]\n";
    for (const auto& [entrySection, key, value] : entries) {
      if (entrySection == section) text += key + "=" + value + "\n";
    }
    text += "\n";
  }
  return text;
}

// The coordinate lines given, each followed by its two sequence lines, after the header lines
// of the two genomes.
std::string matchFile(const std::vector<std::string>& coordinateLines) {
  const std::string length = std::to_string(kGenomeLength);
  std::string text = length + "\n" + length + "," + length + ",\n";
  for (const std::string& line : coordinateLines) text += line + "\nACGT\nACGT\n";
  return text;
}

enum class Match { exact, contains, endsWith };

struct BadInput {
  std::string name;
  std::function<void(const TempDir&)> breakInput;
  int status;
  std::string out;
  Match outMatch = Match::exact;
  std::string errContains;
  bool needsPermissions = false;  // a row that relies on file permissions, which root ignores
  std::function<void(const TempDir&)> checkAfter = nullptr;
};

std::ostream& operator<<(std::ostream& stream, const BadInput& row) { return stream << row.name; }

std::function<void(const TempDir&)> writes(std::string name, std::string content) {
  return [name = std::move(name), content = std::move(content)](const TempDir& directory) {
    directory.write(name, content);
  };
}

std::function<void(const TempDir&)> configured(
    std::vector<std::pair<std::string, std::string>> changes) {
  return writes("run.ini", configuration(changes));
}

std::function<void(const TempDir&)> all(std::vector<std::function<void(const TempDir&)>> steps) {
  return [steps = std::move(steps)](const TempDir& directory) {
    for (const auto& step : steps) step(directory);
  };
}

void makeDirectory(const TempDir& directory, const std::string& name) {
  std::filesystem::create_directory(directory.path() / name);
}

// The named file replaced by a directory of the same name.
std::function<void(const TempDir&)> becomesDirectory(std::string name) {
  return [name = std::move(name)](const TempDir& directory) {
    std::filesystem::remove(directory.file(name));
    makeDirectory(directory, name);
  };
}

// The named file left with no permission at all.
std::function<void(const TempDir&)> unreadable(std::string name) {
  return [name = std::move(name)](const TempDir& directory) {
    std::filesystem::permissions(directory.file(name), std::filesystem::perms::none);
  };
}

bool matches(const std::string& text, const std::string& wanted, Match how) {
  switch (how) {
    case Match::exact:
      return text == wanted;
    case Match::contains:
      return text.find(wanted) != std::string::npos;
    case Match::endsWith:
      return text.size() >= wanted.size() &&
             text.compare(text.size() - wanted.size(), wanted.size(), wanted) == 0;
  }
  return false;
}

void expectNoSanitizerReport(const std::string& err) {
  for (const char* report : {"runtime error", "AddressSanitizer", "LeakSanitizer"}) {
    EXPECT_EQ(err.find(report), std::string::npos) << err;
  }
}

class BadInputRun : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputRun, AnswersWithItsMessageAndStatus) {
  const BadInput& row = GetParam();
  if (row.needsPermissions && ::geteuid() == 0) {
    GTEST_SKIP() << "running as root: file permissions do not stop root from reading";
  }
  TempDir directory;
  directory.write("ref.fa", genomeFile("reference", referenceBases()));
  directory.write("query.fa", genomeFile("query", queryBases()));
  directory.write("run.ini", configuration());
  // The files of an earlier run, which a failing run must leave alone.
  const bool keepsEarlierOutput = row.status != 0 && !row.checkAfter;
  if (keepsEarlierOutput) {
    makeDirectory(directory, "output");
    directory.write("output/vorlyn.log", kEarlierLog);
  }
  row.breakInput(directory);

  const auto result = runVorlynBinary(directory.path().string(), "run.ini");
  EXPECT_EQ(result.status, row.status) << result.out << result.err;
  EXPECT_TRUE(matches(result.out, row.out, row.outMatch)) << "standard output:\n"
                                                          << result.out << "\nwanted:\n"
                                                          << row.out;
  EXPECT_NE(result.err.find(row.errContains), std::string::npos) << result.err;
  expectNoSanitizerReport(result.err);
  if (keepsEarlierOutput) {
    EXPECT_EQ(readFile(directory.file("output/vorlyn.log")), kEarlierLog);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path() / "output"),
                            std::filesystem::directory_iterator()),
              1);
  }
  if (row.checkAfter) row.checkAfter(directory);
}

const std::string kNoReference = " Cannot open reference file ! \n";

std::vector<BadInput> configurationRows() {
  return {
      {"IniMissing", [](const TempDir& d) { std::filesystem::remove(d.file("run.ini")); }, 1,
       kNoReference, Match::exact,
       "ERROR: Cannot open ini file: run.ini (No such file or directory)"},
      {"IniIsADirectory", becomesDirectory("run.ini"), 1, kNoReference, Match::exact, "ERROR: Cannot open ini file: run.ini (Is a directory)"},
      {"IniUnreadable", unreadable("run.ini"), 1, kNoReference, Match::exact, "ERROR: Cannot open ini file: run.ini (Permission denied)",
       true},
      {"IniEmpty", writes("run.ini", ""), 1, kNoReference, Match::exact,
       "ERROR: no genome file given: set file in section [Reference] in the ini file"},
      {"IniBinary",
       writes("run.ini", std::string("\x7f"
                                     "ELF\x02\x01\x01\0\0\0",
                                     10) +
                             "\n"),
       1, "Failing on char 127\n", Match::exact, "ERROR: run.ini line 1 starts with a byte"},
      {"IniWithByteOrderMark", writes("run.ini", "\xEF\xBB\xBF" + configuration()), 1,
       "Failing on char -17\n", Match::exact, "ERROR: run.ini line 1 starts with a byte"},
      {"IniWithTabLedLines", writes("run.ini", "[ClusterParams]\n\tp=1000\n" + configuration()), 1,
       "Failing on char 9\n", Match::exact, "ERROR: run.ini line 2 starts with a byte"},
      // A repeated section merges into the first of its name: the run is whole.
      {"IniWithRepeatedSections",
       writes("run.ini", configuration() + "[Query]\nreverse1=0\n[MumParams]\nfilter=0\n"), 0,
       kFinished, Match::contains, ""},
      {"NoQuery",
       writes("run.ini",
              "[ClusterParams]\np=1000\n[MumParams]\nanchors=L(s)\nmums=L(s)\nfactor=3\n"
              "[Reference]\nfile=ref.fa\n"),
       0, kFinished, Match::contains, "WARNING: no query genome"},
      {"QueryWithoutItsReverseFlag",
       [](const TempDir& d) {
         std::string text = configuration();
         text.erase(text.find("reverse1=0\n"), 11);
         d.write("run.ini", text);
       },
       0, kFinished, Match::contains, "WARNING: entry file1 of section [Query] is not read"},
      {"NoMumsFound", configured({{"MumParams/anchors", "1000"}, {"MumParams/mums", "1000"}}), 0,
       "", Match::contains, "VORLYN: NO MUMS FOUND"},
  };
}

std::vector<BadInput> genomeRows() {
  return {
      {"ReferenceMissing", configured({{"Reference/file", "gone.fa"}}), 1, kNoReference,
       Match::exact, "ERROR: Cannot open genome file: gone.fa (No such file or directory)"},
      {"QueryMissing", configured({{"Query/file1", "gone.fa"}}), 1,
       " Cannot open query file: gone.fa\n", Match::exact,
       "ERROR: Cannot open genome file: gone.fa (No such file or directory)"},
      {"QueryPathEmpty", configured({{"Query/file1", ""}}), 1, " Cannot open query file: \n",
       Match::exact, "ERROR: no genome file given: set file1 in section [Query] in the ini file"},
      {"ReferenceEmpty", writes("ref.fa", ""), 1, "ERROR: No sequence in genome file: ref.fa\n",
       Match::exact, "no base"},
      {"ReferenceIsADirectory", becomesDirectory("ref.fa"), 1, kNoReference, Match::exact, "ERROR: Cannot open genome file: ref.fa (Is a directory)"},
      {"QueryUnreadable", unreadable("query.fa"), 1, " Cannot open query file: query.fa\n", Match::exact,
       "ERROR: Cannot open genome file: query.fa (Permission denied)", true},
      {"ReferenceHeaderOnly", writes("ref.fa", ">reference\n"), 1,
       "ERROR: No sequence in genome file: ref.fa\n", Match::exact, ""},
      {"ReferenceHeaderWithoutLineFeed", writes("ref.fa", ">reference ACGT"), 1,
       "ERROR: No sequence in genome file: ref.fa\n", Match::exact, ""},
      {"QueryOnlyN", writes("query.fa", genomeFile("query", std::string(300, 'N'))), 1,
       "ERROR: No sequence in genome file: query.fa\n", Match::exact, ""},
      {"QueryBinary",
       writes("query.fa", std::string("\x7f"
                                      "ELF\0\0\n\0\x01\xff\xfe",
                                      11)),
       1, "ERROR: No sequence in genome file: query.fa\n", Match::exact, ""},
      // Spellings of the same genome that the loader reads as it.
      {"QueryLowerCase",
       [](const TempDir& d) {
         std::string lower = queryBases();
         for (char& base : lower) base = static_cast<char>(base - 'A' + 'a');
         d.write("query.fa", genomeFile("query", lower));
       },
       0, kFinished, Match::contains, ""},
      {"QueryWithCarriageReturns", writes("query.fa", ">query\r\n" + queryBases() + "\r\n"), 0,
       kFinished, Match::contains, ""},
      {"QueryInSeveralRecords",
       writes("query.fa", genomeFile("part 1", queryBases().substr(0, 200)) +
                              genomeFile("part 2", queryBases().substr(200))),
       0, kFinished, Match::contains, "WARNING: genome file query.fa holds 2 records"},
      {"QueryWithALongHeader",
       writes("query.fa", genomeFile(std::string(10000, 'h'), queryBases())), 0, kFinished,
       Match::contains, ""},
  };
}

std::vector<BadInput> settingRows() {
  std::vector<BadInput> rows;
  const std::vector<std::pair<std::string, std::string>> malformed = {
      {"Empty", ""},
      {"LogarithmAfterOperator", "2*L(s)"},
      {"LeadingMinus", "-s"},
      {"DivisionByZero", "s/0"},
      {"LoneOperator", "+"},
      {"LoneLogarithm", "L"},
      {"EmptyBrackets", "()"},
      {"UnmatchedBracket", ")"},
      {"NoNumber", "x"},
      {"NoNumberAtAll", "0/0*"},
      {"LogarithmOfNothing", "L(0-s)"}};
  for (const std::string setting : {"anchors", "mums"}) {
    for (const auto& [name, expression] : malformed) {
      rows.push_back(
          {setting + name, configured({{"MumParams/" + setting, expression}}), 1, "", Match::exact,
           "ERROR: malformed expression in MumParams/" + setting + ": \"" + expression + "\""});
    }
  }
  // A non-number result names the expression too, in its own words.
  rows.back().errContains = "ERROR: expression in MumParams/mums: \"L(0-s)\" gives no number";
  rows[malformed.size() - 1].errContains =
      "ERROR: expression in MumParams/anchors: \"L(0-s)\" gives no number";

  const std::string badP = "ERROR: ClusterParams p must be at least 50\n";
  const std::string badFactor = "ERROR: MumParams factor must be at least 1\n";
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"Zero", "0"},
                                                        {"Negative", "-1000"},
                                                        {"BelowFifty", "49"},
                                                        {"NotANumber", "all"},
                                                        {"Missing", ""}}) {
    rows.push_back(
        {"P" + name, configured({{"ClusterParams/p", value}}), 1, badP, Match::exact, ""});
  }
  for (const auto& [name, value] :
       std::vector<std::pair<std::string, std::string>>{{"Zero", "0"},
                                                        {"BelowOne", "0.9"},
                                                        {"Negative", "-3"},
                                                        {"NotANumber", "nan"},
                                                        {"Infinite", "inf"}}) {
    rows.push_back({"Factor" + name, configured({{"MumParams/factor", value}}), 1, badFactor,
                    Match::exact, ""});
  }
  // A factor of 1 is accepted but leaves too few nodes for most windows: the graph build
  // says so after the banner.
  rows.push_back({"FactorTooSmallForTheGraph", configured({{"MumParams/factor", "1"}}), 1,
                  "ERROR: the compressed suffix graph of a window of 400 bases needs more than 400 "
                  "nodes; raise factor in section MumParams.\n",
                  Match::endsWith, ""});
  return rows;
}

std::vector<BadInput> matchFileRows() {
  std::vector<BadInput> rows;
  for (const std::string setting : {"anchorfile", "mumfile"}) {
    const std::string file = setting == "anchorfile" ? "in.anchors" : "in.mums";
    const auto use = configured({{"MumParams/" + setting, file}});
    const auto useWith = [&](std::string content) {
      return all({use, writes(file, std::move(content))});
    };
    const std::string prefix = setting == "anchorfile" ? "Anchor" : "Mum";
    const std::string at = "ERROR: " + file + " line ";
    const auto refused = [&rows, &prefix](const std::string& name,
                                          std::function<void(const TempDir&)> prepare,
                                          const std::string& out) {
      rows.push_back({prefix + name, std::move(prepare), 1, out, Match::exact, ""});
    };
    refused("FileMissing", use, "ERROR: Cannot open match file: " + file + "\n");
    refused("FileIsADirectory", all({use, [file](const TempDir& d) { makeDirectory(d, file); }}),
            "ERROR: Cannot read match file: " + file + "\n");
    refused("FileEmpty", useWith(""), "ERROR: Match file is empty: " + file + "\n");
    refused("FileTruncatedInACoordinateLine", useWith(matchFile({"0  0  30"}) + "100  10"),
            at + "6: the file ends inside this line (truncated?)\n");
    refused("FileWithGarbage", useWith(matchFile({"hello world"})),
            at + "3: expected 2 starts and a length separated by two spaces\n");
    refused("FileBinary",
            useWith(std::string("\x7f"
                                "ELF\n\x01\x02\n\0\0\xff\n",
                                12)),
            at + "3: expected 2 starts and a length separated by two spaces\n");
    refused("FileWithTooFewColumns", useWith(matchFile({"0  30"})),
            at + "3: expected 2 starts, found 1\n");
    refused("FileWithTooManyColumns", useWith(matchFile({"0  0  0  30"})),
            at + "3: expected 2 starts, found 3\n");
    refused("FileWithAStartThatIsNoNumber", useWith(matchFile({"0  1e3  30"})),
            at + "3: a start is not an integer\n");
    refused("FileBeyondAGenomeEnd", useWith(matchFile({"0  0  30", "390  0  30"})),
            at + "6: match reaches outside genome 1\n");
    refused("FileWithANegativeStart", useWith(matchFile({"0  -1  30"})),
            at + "3: match reaches outside genome 2\n");
    refused("FileWithAHugeStart", useWith(matchFile({"0  99999999999999999999  30"})),
            at + "3: a start is not an integer\n");
  }
  return rows;
}

std::vector<BadInput> outputRows() {
  const std::string plainFile = "not a directory\n";
  return {
      {"OutputIsAPlainFile", writes("output", plainFile), 1,
       "VORLYN:: error creating output directory, exiting..\n", Match::exact,
       "ERROR: ./output exists and is not a directory", false,
       [plainFile](const TempDir& d) { EXPECT_EQ(readFile(d.file("output")), plainFile); }},
  };
}

std::vector<BadInput> allRows() {
  std::vector<BadInput> rows;
  for (auto part :
       {configurationRows(), genomeRows(), settingRows(), matchFileRows(), outputRows()}) {
    rows.insert(rows.end(), part.begin(), part.end());
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Rows, BadInputRun, ::testing::ValuesIn(allRows()),
                         [](const auto& info) { return info.param.name; });

// Spellings of a genome that the loader reads alike give the same matches.
TEST(BadInputSpellings, GiveTheMatchesOfThePlainFile) {
  const auto mumsWith = [](const std::string& queryFile) {
    TempDir directory;
    directory.write("ref.fa", genomeFile("reference", referenceBases()));
    directory.write("query.fa", queryFile);
    directory.write("run.ini", configuration());
    const auto result = runVorlynBinary(directory.path().string(), "run.ini");
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    // The coordinate lines only: the header line of a record differs with the spelling.
    return readFile(directory.file("output/vorlyn.mums"));
  };
  std::string lower = queryBases();
  for (char& base : lower) base = static_cast<char>(base - 'A' + 'a');
  const std::string plain = mumsWith(genomeFile("query", queryBases()));
  ASSERT_NE(plain.find("  "), std::string::npos) << "the plain run found no MUM";
  EXPECT_EQ(mumsWith(genomeFile("query", lower)), plain);
  EXPECT_EQ(mumsWith(">query\r\n" + queryBases() + "\r\n"), plain);
  EXPECT_EQ(mumsWith(genomeFile(std::string(10000, 'h'), queryBases())), plain);
}

// A working directory where nothing can be created, even by root: the run ends at Step 7.
TEST(BadInputWorkingDirectory, ThatCannotBeWrittenEndsTheRunAtTheOutputDirectory) {
  const std::string unwritable = "/proc";
  if (!std::filesystem::is_directory(unwritable + "/self")) GTEST_SKIP() << "no /proc here";
  TempDir directory;
  directory.write("ref.fa", genomeFile("reference", referenceBases()));
  directory.write("query.fa", genomeFile("query", queryBases()));
  directory.write("run.ini", configuration({{"Reference/file", directory.file("ref.fa")},
                                            {"Query/file1", directory.file("query.fa")}}));
  const auto result =
      runVorlynBinary(unwritable, "'" + directory.file("run.ini") + "'", directory.path().string());
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(
      matches(result.out, "VORLYN:: error creating output directory, exiting..\n", Match::endsWith))
      << result.out;
  expectNoSanitizerReport(result.err);
  EXPECT_FALSE(std::filesystem::exists(unwritable + "/output"));
}

}  // namespace
}  // namespace vorlyn
