// The vorlyn binary on broken inputs: every row runs it in a scratch working directory that
// holds a sound configuration and two genomes, after the row has broken one of them. Each
// answer is a known message and exit status, never a crash or a sanitizer report, and a run
// that fails leaves the output of an earlier run as it was.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <functional>
#include <random>
#include <regex>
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
using testing::withoutTimeLines;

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

// The texts of a match in the two genomes, as a run writes them; "ACGT" for a coordinate line
// that does not name a match inside both genomes.
std::string matchTexts(const std::string& coordinateLine) {
  long long reference = 0;
  long long query = 0;
  long long length = 0;
  char extra = 0;
  const long long size = static_cast<long long>(kGenomeLength);
  if (std::sscanf(coordinateLine.c_str(), "%lld  %lld  %lld%c", &reference, &query, &length,
                  &extra) != 3 ||
      reference < 0 || query < 0 || length < 0 || length > size || reference > size - length ||
      query > size - length) {
    return "ACGT\nACGT\n";
  }
  return referenceBases().substr(static_cast<std::size_t>(reference),
                                 static_cast<std::size_t>(length)) +
         "\n" +
         queryBases().substr(static_cast<std::size_t>(query), static_cast<std::size_t>(length)) +
         "\n";
}

std::string reverseComplementOf(const std::string& bases) {
  std::string result(bases.rbegin(), bases.rend());
  for (char& base : result) base = base == 'A' ? 'T' : base == 'C' ? 'G' : base == 'G' ? 'C' : 'A';
  return result;
}

// The reference with two neighbouring substitutions every 50 bases: the stretches between the
// MUMs are two bases long, so that a run with doalign hands them to the aligner.
std::string queryWithPairs() {
  std::string bases = referenceBases();
  for (std::size_t at = 25; at + 1 < bases.size(); at += 50) {
    for (std::size_t k = at; k < at + 2; ++k) bases[k] = bases[k] == 'A' ? 'C' : 'A';
  }
  return bases;
}

// The header lines of the two genomes, then the coordinate lines given, each followed by the
// match's texts.
std::string matchFile(const std::vector<std::string>& coordinateLines) {
  const std::string length = std::to_string(kGenomeLength);
  std::string text = length + "\n" + length + "," + length + ",\n";
  for (const std::string& line : coordinateLines) text += line + "\n" + matchTexts(line);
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
       "ERROR: run.ini holds no [section]: it is not an INI file of settings\nusage: vorlyn"},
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

// A protein of about the genomes' length, as a protein FASTA holds it.
std::string proteinResidues() {
  std::string residues;
  while (residues.size() < kGenomeLength) {
    residues += "MVLSPADKTNVKAAWGKVGAHAGEYGAEALERMFLSFPTTKTYFPHFDLSHGSAQVKGHGKKVADALTNAVAHV\n";
  }
  return residues;
}

// The reads of a sequencing run, four lines to a read.
std::string sequencingReads() {
  std::string reads;
  for (std::size_t at = 0; at + 100 <= kGenomeLength; at += 50) {
    reads += "@read" + std::to_string(at) + "\n" + referenceBases().substr(at, 100) + "\n+\n" +
             std::string(100, 'I') + "\n";
  }
  return reads;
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
      // Inputs that never end are refused at once instead of being read forever.
      {"ReferenceIsDevZero", configured({{"Reference/file", "/dev/zero"}}), 1, kNoReference,
       Match::exact,
       "ERROR: Cannot open genome file: /dev/zero (a character device, not a regular file: it "
       "may never end)"},
      {"QueryIsDevUrandom", configured({{"Query/file1", "/dev/urandom"}}), 1,
       " Cannot open query file: /dev/urandom\n", Match::exact,
       "ERROR: Cannot open genome file: /dev/urandom (a character device"},
      {"QueryIsAPipe",
       [](const TempDir& d) {
         std::filesystem::remove(d.file("query.fa"));
         ::mkfifo(d.file("query.fa").c_str(), 0644);
       },
       1, " Cannot open query file: query.fa\n", Match::exact,
       "ERROR: Cannot open genome file: query.fa (a pipe (FIFO), not a regular file"},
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
      // A genome compressed in a format that is not read is refused by name before any work.
      {"QueryCompressedWithXz",
       writes("query.fa", std::string("\xfd\x37\x7a\x58\x5a\x00\x00\x04\xe6\xd6\xb4\x46", 12)),
       1, "ERROR: Cannot read genome file: query.fa\n", Match::exact,
       "ERROR: genome file query.fa is compressed with xz, which VORLYN does not read"},
      // A zstd frame keeps a small text as it is (a raw block): read as text, it has bases.
      {"ReferenceCompressedWithZstd",
       writes("ref.fa", std::string("\x28\xb5\x2f\xfd\x24\x08\x41\x00\x00") +
                            genomeFile("reference", referenceBases())),
       1, "ERROR: Cannot read genome file: ref.fa\n", Match::exact,
       "ERROR: genome file ref.fa is compressed with zstd, which VORLYN does not read"},
      // Files that hold no assembly of nucleotides are refused by name before any work.
      {"QueryIsProtein", writes("query.fa", ">query hemoglobin\n" + proteinResidues()), 1,
       "ERROR: Cannot read genome file: query.fa\n", Match::exact,
       "ERROR: genome file query.fa holds protein sequences (record query), not nucleotides"},
      {"ReferenceIsFastq", writes("ref.fa", sequencingReads()), 1,
       "ERROR: Cannot read genome file: ref.fa\n", Match::exact,
       "ERROR: genome file ref.fa is FASTQ (sequencing reads), not an assembly: assemble the "
       "reads first"},
      {"QueryIsGzipFastq",
       [](const TempDir& d) {
         d.write("reads.fq", sequencingReads());
         const std::string command = "gzip -c '" + d.file("reads.fq") + "' > '" +
                                     d.file("query.fa") + "'";
         ASSERT_EQ(std::system(command.c_str()), 0);
       },
       1, "ERROR: Cannot read genome file: query.fa\n", Match::exact,
       "ERROR: genome file query.fa is FASTQ (sequencing reads)"},
      {"QueryWithOldMacLineEnds", writes("query.fa", ">query\r" + queryBases() + "\r"), 0,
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
  // Numbers that the 32-bit settings cannot hold, or that are not whole, would read as others.
  for (const auto& [name, where, value, fault] :
       std::vector<std::tuple<std::string, std::string, std::string, std::string>>{
           {"PInScientificNotation", "ClusterParams/p", "1e6", "is not a whole number"},
           {"PWithDecimals", "ClusterParams/p", "1000.5", "is not a whole number"},
           {"PJustAboveTheLargest", "ClusterParams/p", "2147483648",
            "does not fit a signed 32-bit integer"},
           {"POfTwentyDigits", "ClusterParams/p", "99999999999999999999",
            "does not fit a signed 32-bit integer"},
           {"PThatWouldWrapToAHundred", "ClusterParams/p", "4294967396",
            "does not fit a signed 32-bit integer"},
           {"DJustBelowTheSmallest", "ClusterParams/d", "-2147483649",
            "does not fit a signed 32-bit integer"},
           {"DoalignThatWouldWrapToOne", "ClusterParams/doalign", "4294967297",
            "does not fit a signed 32-bit integer"},
           {"FilterInScientificNotation", "MumParams/filter", "2E1", "is not a whole number"},
           {"QueryReverseThatWouldWrapToZero", "Query/reverse1", "4294967296",
            "does not fit a signed 32-bit integer"},
           {"FactorBeyondSinglePrecision", "MumParams/factor", "1e39",
            "does not fit a single-precision number"}}) {
    rows.push_back({name, configured({{where, value}}), 1, "", Match::exact,
                    "ERROR: " + where + " = \"" + value + "\" " + fault});
  }
  // The largest whole number that fits is read as itself: one window over each genome.
  rows.push_back({"PTheLargest", configured({{"ClusterParams/p", "2147483647"}}), 0, kFinished,
                  Match::contains, ""});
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
    refused("FileTruncatedInACoordinateLine", useWith(matchFile({"0  0  25"}) + "100  10"),
            at + "6: the file ends inside this line (truncated?)\n");
    refused("FileWithGarbage", useWith(matchFile({"hello world"})),
            at + "3: expected 2 starts and a length separated by two spaces\n");
    refused("FileBinary",
            useWith(std::string("\x7f"
                                "ELF\n\x01\x02\n\0\0\xff\n",
                                12)),
            at + "1: the longest genome length is not 400 as for this run's genomes: the file "
                 "belongs to other genomes\n");
    refused("FileWithTooFewColumns", useWith(matchFile({"0  30"})),
            at + "3: expected 2 starts, found 1\n");
    refused("FileWithTooManyColumns", useWith(matchFile({"0  0  0  30"})),
            at + "3: expected 2 starts, found 3\n");
    refused("FileWithAStartThatIsNoNumber", useWith(matchFile({"0  1e3  30"})),
            at + "3: a start is not an integer\n");
    refused("FileBeyondAGenomeEnd", useWith(matchFile({"0  0  25", "390  0  30"})),
            at + "6: match reaches outside genome 1\n");
    refused("FileWithANegativeStart", useWith(matchFile({"0  -1  30"})),
            at + "3: match reaches outside genome 2\n");
    refused("FileWithAHugeStart", useWith(matchFile({"0  99999999999999999999  30"})),
            at + "3: a start is not an integer\n");
    // Files written for other genomes, or that lost their texts.
    const std::string otherGenomes = " as for this run's genomes: the file belongs to other genomes\n";
    refused("FileForALongerGenome", useWith("401\n401,400,\n0  0  30\n" + matchTexts("0  0  30")),
            at + "1: the longest genome length is not 400" + otherGenomes);
    refused("FileForAShorterQuery", useWith("400\n400,399,\n0  0  30\n" + matchTexts("0  0  30")),
            at + "2: the genome lengths are not 400,400," + otherGenomes);
    refused("FileForThreeGenomes", useWith("400\n400,400,400,\n0  0  0  30\n"),
            at + "2: the genome lengths are not 400,400," + otherGenomes);
    refused("FileWithoutHeaderLines", useWith("0  0  30\n"),
            at + "1: the longest genome length is not 400" + otherGenomes);
    refused("FileWithTextsOfOtherPlaces",
            useWith(matchFile({"0  0  25"}) + "100  100  30\n" + matchTexts("200  200  30")),
            at + "7: the text of genome 1 is not the genome's text at 100: the file belongs to "
                 "other genomes\n");
    refused("FileWithAQueryTextOfAnotherPlace",
            useWith(matchFile({"0  0  25"}) + "100  100  30\n" +
                    matchTexts("100  100  30").substr(0, 31) + matchTexts("100  120  30").substr(31)),
            at + "8: the text of genome 2 is not the genome's text at 100: the file belongs to "
                 "other genomes\n");
    refused("FileWithoutTexts", useWith(matchFile({}) + "0  0  30\n"),
            at + "4: the text of genome 1 is missing (truncated?)\n");
    refused("FileCutAfterTheFirstText",
            useWith(matchFile({}) + "0  0  30\n" + matchTexts("0  0  30").substr(0, 31)),
            at + "5: the text of genome 2 is missing (truncated?)\n");
    refused("FileCutInsideAText",
            useWith(matchFile({}) + "0  0  30\n" + matchTexts("0  0  30").substr(0, 50)),
            at + "5: the file ends inside this line (truncated?)\n");
    // The positions 0 to 24 of both genomes are one match, 100 to 124 another.
    refused("FileWithAnEditedLength", useWith(matchFile({}) + "0  0  24\n" + matchTexts("0  0  25")),
            at + "4: the text of genome 1 holds 25 letters, but line 3 gives the length 24\n");
    refused("FileWithJunkAfterALength", useWith(matchFile({}) + "0  0  25 junk\n" + matchTexts("0  0  25")),
            at + "3: \"junk\" follows the length; a coordinate line ends with it\n");
    refused("FileOfHeaderLinesAlone", useWith(matchFile({})),
            at + "3: no match follows the two header lines\n");
    refused("FileWithAMatchGroupRepeated", useWith(matchFile({"0  0  25", "100  100  25", "0  0  25"})),
            at + "9: the match of line 3 again; a match file holds each match once\n");
    refused("FileWithANonMatch", useWith(matchFile({"0  0  30"})),
            at + "3: no match: the text of genome 2 at 0 is neither the text of genome 1 at 0 nor "
                 "its reverse complement\n");
    rows.push_back({prefix + "FileWithBlankLinesAtTheEnd",
                    useWith(matchFile({"0  0  25", "100  100  25"}) + "\n\n"), 0, kFinished,
                    Match::contains, ""});
    refused("FileIsAPipe", all({use, [file](const TempDir& d) {
                                 ::mkfifo(d.file(file).c_str(), 0644);
                               }}),
            "ERROR: Cannot read match file: " + file + " (not a regular file: it may never end)\n");
    // A text on the other strand, as the MUM file writes a reverse match, is the match's text.
    rows.push_back({prefix + "FileWithAReverseComplementedText",
                    useWith(matchFile({}) + "0  0  25\n" + referenceBases().substr(0, 25) + "\n" +
                            reverseComplementOf(queryBases().substr(0, 25)) + "\n"),
                    0, kFinished, Match::contains, ""});
  }
  return rows;
}

const std::string kCannotCreate = "VORLYN:: error creating output directory, exiting..\n";

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

const std::vector<std::string> kCompleteSet = {"vorlyn.align", "vorlyn.anchors", "vorlyn.data",
                                               "vorlyn.log",   "vorlyn.mums",    "vorlyn.unalign",
                                               "vorlyn.vorlyn"};

// After a complete run: its own files only, nothing staged or set aside beside them.
void expectOnlyTheSetOfACompleteRun(const TempDir& d) {
  EXPECT_EQ(namesIn(d.path() / "output"), kCompleteSet);
  EXPECT_NE(readFile(d.file("output/vorlyn.log")).find("Number of sequences analyzed:"),
            std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(d.path() / "output.partial"));
  EXPECT_FALSE(std::filesystem::exists(d.path() / "output.previous"));
}

void expectNoSet(const TempDir& d) {
  EXPECT_FALSE(std::filesystem::exists(d.path() / "output.partial"));
}

// The inputs of the sound configuration, as they were written.
void expectInputsKept(const TempDir& d) {
  EXPECT_EQ(readFile(d.file("ref.fa")), genomeFile("reference", referenceBases()));
  EXPECT_EQ(readFile(d.file("query.fa")), genomeFile("query", queryBases()));
  EXPECT_EQ(readFile(d.file("run.ini")), configuration());
}

// ./output a link to the directory tgt, which holds an earlier set.
void linkedOutput(const TempDir& d) {
  makeDirectory(d, "tgt");
  d.write("tgt/vorlyn.log", kEarlierLog);
  std::filesystem::create_symlink("tgt", d.path() / "output");
}

std::vector<BadInput> outputRows() {
  const std::string plainFile = "not a directory\n";
  return {
      {"OutputIsAPlainFile", writes("output", plainFile), 1,
       "VORLYN:: error creating output directory, exiting..\n", Match::exact,
       "ERROR: ./output exists and is not a directory", false,
       [plainFile](const TempDir& d) { EXPECT_EQ(readFile(d.file("output")), plainFile); }},
      {"OutputIsADanglingLink",
       [](const TempDir& d) { std::filesystem::create_symlink("gone", d.path() / "output"); }, 1,
       kCannotCreate, Match::exact, "ERROR: ./output is a link to gone, which does not exist",
       false, [](const TempDir& d) { EXPECT_FALSE(std::filesystem::exists(d.path() / "gone")); }},
      {"OutputIsALinkToAFile",
       [](const TempDir& d) { std::filesystem::create_symlink("ref.fa", d.path() / "output"); },
       1, kCannotCreate, Match::exact,
       "ERROR: ./output is a link to ref.fa, which is not a directory", false, expectNoSet},
      // A run writes no folder into its set: one of a run's names is still the user's.
      {"OutputLogIsADirectory",
       all({[](const TempDir& d) { makeDirectory(d, "output"); },
            [](const TempDir& d) { makeDirectory(d, "output/vorlyn.log"); }}),
       1, kCannotCreate, Match::exact, "ERROR: ./output holds what no run made (vorlyn.log/)",
       false,
       [](const TempDir& d) {
         EXPECT_TRUE(std::filesystem::is_directory(d.path() / "output/vorlyn.log"));
       }},
      {"OutputHoldsFilesOfAnAlignedRun",
       all({[](const TempDir& d) { makeDirectory(d, "output"); },
            writes("output/cluster99.aln", ">a\nAC\n"),
            writes("output/vorlyn.alltogether.align", ">a\nAC\n")}),
       0, kFinished, Match::contains, "", false, expectOnlyTheSetOfACompleteRun},
      // What a killed run left: its staging directory goes, an earlier set under its aside
      // name comes back before the run replaces it.
      {"StagingLeftByAKilledRun",
       all({[](const TempDir& d) { makeDirectory(d, "output.partial"); },
            writes("output.partial/vorlyn.mums", "cut"), writes("output.previous", "x")}),
       0, kFinished, Match::contains, "", false, expectOnlyTheSetOfACompleteRun},
      {"EarlierSetLeftAsideByAKilledRun",
       all({[](const TempDir& d) { makeDirectory(d, "output.previous"); },
            writes("output.previous/vorlyn.log", kEarlierLog)}),
       0, kFinished, Match::contains, "", false, expectOnlyTheSetOfACompleteRun},
      // A directory that holds what the run reads is never replaced: not through a link to the
      // working directory, nor to a directory holding the INI file or a genome, nor when
      // ./output itself holds a genome.
      {"OutputIsALinkToTheWorkingDirectory",
       [](const TempDir& d) { std::filesystem::create_symlink(".", d.path() / "output"); }, 1,
       kCannotCreate, Match::exact, "which holds the working directory; a run replaces ./output "
       "whole", false, expectInputsKept},
      {"OutputIsALinkToTheDirectoryOfTheIni",
       all({[](const TempDir& d) {
              makeDirectory(d, "settings");
              std::filesystem::rename(d.path() / "run.ini", d.path() / "settings/run.ini");
              std::filesystem::create_symlink("settings/run.ini", d.path() / "run.ini");
              std::filesystem::create_symlink("settings", d.path() / "output");
            }}),
       1, kCannotCreate, Match::exact, "which holds run.ini, which this run reads", false,
       [](const TempDir& d) { EXPECT_EQ(readFile(d.file("run.ini")), configuration()); }},
      {"OutputIsALinkToTheDirectoryOfAGenome",
       all({configured({{"Query/file1", "genomes/query.fa"}}),
            [](const TempDir& d) {
              makeDirectory(d, "genomes");
              std::filesystem::rename(d.path() / "query.fa", d.path() / "genomes/query.fa");
              std::filesystem::create_symlink("genomes", d.path() / "output");
            }}),
       1, kCannotCreate, Match::exact, "which holds genomes/query.fa, which this run reads", false,
       [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("genomes/query.fa")), genomeFile("query", queryBases()));
       }},
      {"OutputHoldsAGenome",
       all({configured({{"Reference/file", "output/ref.fa"}}),
            [](const TempDir& d) {
              makeDirectory(d, "output");
              std::filesystem::rename(d.path() / "ref.fa", d.path() / "output/ref.fa");
            }}),
       1, kCannotCreate, Match::exact, "ERROR: ./output holds output/ref.fa, which this run reads",
       false,
       [](const TempDir& d) {
         EXPECT_EQ(namesIn(d.path() / "output"), std::vector<std::string>{"ref.fa"});
       }},
      // Beside the directory a link leads to, the staging and aside names may be a user's own:
      // only a set that holds a run's marker is removed; anything else is left and reported.
      {"UsersStagingNameBesideALinkedOutput",
       all({linkedOutput, [](const TempDir& d) { makeDirectory(d, "tgt.partial"); },
            writes("tgt.partial/mine", "kept")}),
       1, kCannotCreate, Match::exact, "tgt.partial was not made by a run", false,
       [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("tgt.partial/mine")), "kept");
         EXPECT_EQ(namesIn(d.path() / "tgt"), std::vector<std::string>{"vorlyn.log"});
       }},
      {"UsersStagingNameBesideALinkedOutputAndABadSetting",
       all({configured({{"ClusterParams/p", "10"}}), linkedOutput,
            [](const TempDir& d) { makeDirectory(d, "tgt.partial"); },
            writes("tgt.partial/mine", "kept")}),
       1, kCannotCreate, Match::exact, "tgt.partial was not made by a run", false,
       [](const TempDir& d) { EXPECT_EQ(readFile(d.file("tgt.partial/mine")), "kept"); }},
      {"UsersAsideNameBesideALinkedOutput",
       all({linkedOutput, [](const TempDir& d) { makeDirectory(d, "tgt.previous"); },
            writes("tgt.previous/mine", "kept")}),
       0, kFinished, Match::contains, "tgt.previous was not made by a run (it holds no "
       ".vorlyn-set) and is left as it is", false,
       [](const TempDir& d) {
         EXPECT_EQ(readFile(d.file("tgt.previous/mine")), "kept");
         EXPECT_EQ(namesIn(d.path() / "tgt"), kCompleteSet);
         EXPECT_FALSE(std::filesystem::exists(d.path() / "tgt.partial"));
       }},
      {"SetsOfAKilledRunBesideALinkedOutput",
       all({linkedOutput, [](const TempDir& d) { makeDirectory(d, "tgt.partial"); },
            writes("tgt.partial/.vorlyn-set", ""), writes("tgt.partial/vorlyn.mums", "cut"),
            [](const TempDir& d) { makeDirectory(d, "tgt.previous"); },
            writes("tgt.previous/.vorlyn-set", ""), writes("tgt.previous/vorlyn.log", "old")}),
       0, kFinished, Match::contains, "", false,
       [](const TempDir& d) {
         EXPECT_EQ(namesIn(d.path() / "tgt"), kCompleteSet);
         EXPECT_FALSE(std::filesystem::exists(d.path() / "tgt.partial"));
         EXPECT_FALSE(std::filesystem::exists(d.path() / "tgt.previous"));
       }},
      // The aligner's exchange files live in a private directory of each region, never in the
      // working directory: a "temp.seq" there that cannot take a byte does not disturb the run.
      {"WorkingDirectoryExchangeFileIsNotUsed",
       all({configured({{"ClusterParams/doalign", "1"}}), writes("query.fa", genomeFile("query", queryWithPairs())),
            [](const TempDir& d) {
              std::filesystem::create_symlink("/dev/full", d.path() / "temp.seq");
            }}),
       0, kFinished, Match::contains, ""},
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
  // Carriage returns alone end lines; a byte order mark before the header is no part of it.
  EXPECT_EQ(mumsWith(">query\r" + queryBases().substr(0, 200) + "\r" + queryBases().substr(200) +
                     "\r"),
            plain);
  EXPECT_EQ(mumsWith("\xEF\xBB\xBF" + genomeFile("query", queryBases())), plain);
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

// ---- the output set: replaced whole, never mixed, never stale ----

// A working directory with the sound configuration and genomes.
void prepareRun(const TempDir& directory,
                const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  directory.write("ref.fa", genomeFile("reference", referenceBases()));
  directory.write("query.fa", genomeFile("query", queryBases()));
  directory.write("run.ini", configuration(changes));
}

// Every file of a directory with its content.
std::map<std::string, std::string> contentsOf(const std::filesystem::path& directory) {
  std::map<std::string, std::string> contents;
  for (const std::string& name : namesIn(directory)) {
    contents[name] = readFile((directory / name).string());
  }
  return contents;
}

// The same, with the log's step times left out: two runs of one input agree on everything else.
std::map<std::string, std::string> timelessContentsOf(const std::filesystem::path& directory) {
  std::map<std::string, std::string> contents = contentsOf(directory);
  if (contents.contains("vorlyn.log")) {
    contents["vorlyn.log"] = withoutTimeLines(contents["vorlyn.log"]);
  }
  return contents;
}

TEST(BadInputOutputSet, NoMumsAfterACompleteRunLeavesOnlyItsLog) {
  TempDir directory;
  prepareRun(directory);
  ASSERT_EQ(runVorlynBinary(directory.path().string(), "run.ini").status, 0);
  ASSERT_EQ(namesIn(directory.path() / "output"), kCompleteSet);
  directory.write("run.ini",
                  configuration({{"MumParams/anchors", "1000"}, {"MumParams/mums", "1000"}}));
  const auto result = runVorlynBinary(directory.path().string(), "run.ini");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(contentsOf(directory.path() / "output"),
            (std::map<std::string, std::string>{{"vorlyn.log", "NO MUMS FOUND\n"}}));
}

TEST(BadInputOutputSet, NoMumsWithoutAnOutputDirectoryCreatesNone) {
  TempDir directory;
  prepareRun(directory, {{"MumParams/anchors", "1000"}, {"MumParams/mums", "1000"}});
  const auto result = runVorlynBinary(directory.path().string(), "run.ini");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find("does not exist"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "output"));
}

// A second run in the same working directory while the first holds the lock stops at once and
// touches nothing.
TEST(BadInputOutputSet, ASecondRunStopsWhileTheFirstHoldsTheLock) {
  TempDir directory;
  prepareRun(directory);
  makeDirectory(directory, "output");
  directory.write("output/vorlyn.log", kEarlierLog);
  const int lock = ::open(directory.file("output.lock").c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(lock, 0);
  ASSERT_EQ(::flock(lock, LOCK_EX), 0);
  const auto result = runVorlynBinary(directory.path().string(), "run.ini");
  ::close(lock);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("ERROR: another run is writing ./output (it holds ./output.lock)"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(contentsOf(directory.path() / "output"),
            (std::map<std::string, std::string>{{"vorlyn.log", kEarlierLog}}));
  // Once the lock is free the run goes through.
  EXPECT_EQ(runVorlynBinary(directory.path().string(), "run.ini").status, 0);
}

// An aligner that takes its time, so that a run spends a while in Step 7.
void slowAligner(const TempDir& directory, const std::string& pause) {
  const std::string path = directory.write(
      "mafft", "#!/bin/sh\nsleep " + pause + "\nexec /usr/bin/mafft \"$@\"\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

// Starts the binary in its own process group; returns its id.
pid_t startRun(const TempDir& directory) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::setpgid(0, 0);
    if (::chdir(directory.path().c_str()) != 0) ::_exit(127);
    // A killed run cannot remove its aligner's exchange directory: it is left in the test's
    // own directory, not in the machine's.
    ::setenv("TMPDIR", directory.path().c_str(), 1);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    ::execl(VORLYN_BINARY, VORLYN_BINARY, "run.ini", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(child, child);
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return status;
}

// Killed at any moment of Step 7, a run leaves the earlier complete set or its own complete
// one in ./output; the next run clears what it left beside it.
TEST(BadInputOutputSet, AKilledRunLeavesAWholeSet) {
  if (!std::filesystem::exists("/usr/bin/mafft")) GTEST_SKIP() << "no mafft";
  const std::vector<std::pair<std::string, std::string>> aligned = {
      {"ClusterParams/doalign", "1"}};
  TempDir reference;  // the set an uninterrupted aligned run writes
  prepareRun(reference, aligned);
  reference.write("query.fa", genomeFile("query", queryWithPairs()));
  slowAligner(reference, "0");
  ASSERT_EQ(runVorlynBinary(reference.path().string(), "run.ini").status, 0);
  const auto newSet = timelessContentsOf(reference.path() / "output");
  ASSERT_GT(newSet.count("cluster1.aln"), 0u);

  for (const int milliseconds : {100, 400, 900, 1600}) {
    SCOPED_TRACE("killed after " + std::to_string(milliseconds) + " ms");
    TempDir directory;
    prepareRun(directory);
    directory.write("query.fa", genomeFile("query", queryWithPairs()));
    ASSERT_EQ(runVorlynBinary(directory.path().string(), "run.ini").status, 0);
    const auto earlierSet = timelessContentsOf(directory.path() / "output");
    directory.write("run.ini", configuration(aligned));
    slowAligner(directory, "0.1");

    const pid_t child = startRun(directory);
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    ::kill(-child, SIGKILL);
    waitFor(child);
    const auto left = timelessContentsOf(directory.path() / "output");
    EXPECT_TRUE(left == earlierSet || left == newSet) << namesIn(directory.path() / "output").size();

    if (milliseconds == 400) {
      slowAligner(directory, "0");
      EXPECT_EQ(runVorlynBinary(directory.path().string(), "run.ini").status, 0);
      EXPECT_EQ(timelessContentsOf(directory.path() / "output"), newSet);
      EXPECT_FALSE(std::filesystem::exists(directory.path() / "output.partial"));
    }
  }
}

// A random reference of length bases and a query with a substitution every spacing bases.
std::pair<std::string, std::string> randomPair(std::size_t length, std::size_t spacing) {
  std::mt19937 random(7);
  std::string reference(length, 'A');
  for (char& base : reference) base = "ACGT"[random() % 4];
  std::string query = reference;
  for (std::size_t at = 25; at < query.size(); at += spacing) {
    query[at] = query[at] == 'A' ? 'C' : 'A';
  }
  return {reference, query};
}

// A working directory on a file system with room for almost nothing: the run fails naming the
// file and the reason, and the earlier set stays.
TEST(BadInputOutputSet, AFullFileSystemEndsTheRunAndKeepsTheEarlierSet) {
  TempDir genomes;
  const auto [bases, query] = randomPair(20000, 50);
  const std::string referencePath = genomes.write("ref.fa", genomeFile("reference", bases));
  const std::string queryPath = genomes.write("query.fa", genomeFile("query", query));

  TempDir directory;
  if (::mount("tmpfs", directory.path().c_str(), "tmpfs", 0, "size=24k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  directory.write("run.ini", configuration({{"Reference/file", referencePath},
                                            {"Query/file1", queryPath},
                                            {"ClusterParams/p", "30000"}}));
  makeDirectory(directory, "output");
  directory.write("output/vorlyn.log", kEarlierLog);
  const auto result = runVorlynBinary(directory.path().string(), "run.ini", genomes.path().string());
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("ERROR: cannot write ./output.partial/vorlyn."), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(": No space left on device"), std::string::npos) << result.err;
  EXPECT_EQ(result.out.find("VORLYN: Finished"), std::string::npos);
  EXPECT_EQ(contentsOf(directory.path() / "output"),
            (std::map<std::string, std::string>{{"vorlyn.log", kEarlierLog}}));
  EXPECT_FALSE(std::filesystem::exists(directory.path() / "output.partial"));
  ::umount(directory.path().c_str());
}

// The same with a limit on the size of every file the run writes, as a shell sets it: the
// signal of an oversized write does not end the run in silence (rows: the limit in blocks of
// 1024 bytes, and whether the shell already ignores the signal).
TEST(BadInputOutputSet, AFileSizeLimitEndsTheRunAndKeepsTheEarlierSet) {
  struct Row {
    int blocks;
    bool trapped;
  };
  for (const Row row : {Row{1, true}, Row{1, false}, Row{200, false}}) {
    SCOPED_TRACE(std::to_string(row.blocks) + (row.trapped ? " trapped" : ""));
    TempDir directory;
    // Genomes long enough that the cluster texts outgrow 200 blocks.
    const auto [reference, query] = randomPair(150000, 500);
    directory.write("ref.fa", genomeFile("reference", reference));
    directory.write("query.fa", genomeFile("query", query));
    directory.write("run.ini", configuration({{"ClusterParams/p", "200000"}}));
    makeDirectory(directory, "output");
    directory.write("output/vorlyn.log", kEarlierLog);
    TempDir capture;
    const auto result = runVorlynBinary(
        directory.path().string(), "run.ini",
        capture.path().string());  // sets no limit: the limited run follows
    ASSERT_EQ(result.status, 0);
    const auto earlierSet = contentsOf(directory.path() / "output");
    const std::string command =
        "cd '" + directory.path().string() + "' && (" + (row.trapped ? "trap '' XFSZ; " : "") +
        "ulimit -f " + std::to_string(row.blocks) + "; exec '" VORLYN_BINARY "' run.ini) > '" +
        capture.file("out") + "' 2> '" + capture.file("err") + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(readFile(capture.file("err")).find(": File too large"), std::string::npos)
        << readFile(capture.file("err"));
    EXPECT_EQ(contentsOf(directory.path() / "output"), earlierSet);
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "output.partial"));
  }
}

// Console text that cannot be written is a failed write like any other: the run says so and
// ends with status 1. The files, written before, are complete; --version fails the same way.
TEST(BadInputOutputSet, AConsoleThatTakesNothingEndsWithAFailure) {
  TempDir directory;
  prepareRun(directory);
  for (const std::string arguments : {"run.ini", "--version"}) {
    SCOPED_TRACE(arguments);
    const std::string command = "cd '" + directory.path().string() + "' && '" VORLYN_BINARY
                                "' " + arguments + " > /dev/full 2> err.txt";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(readFile(directory.file("err.txt")).find("ERROR: cannot write standard output"),
              std::string::npos)
        << readFile(directory.file("err.txt"));
  }
  EXPECT_EQ(namesIn(directory.path() / "output"), kCompleteSet);
}

// Runs the copied binary in directory as the user nobody; returns its exit status, and what it
// printed in out.txt and err.txt there.
constexpr uid_t kNobody = 65534;

int runAsNobody(const TempDir& directory, const std::string& binary) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::chdir(directory.path().c_str()) != 0 || ::setgid(kNobody) != 0 ||
        ::setuid(kNobody) != 0) {
      ::_exit(127);
    }
    const int out = ::open("out.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open("err.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(126);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::execl(binary.c_str(), binary.c_str(), "--force", "run.ini", static_cast<char*>(nullptr));
    ::_exit(125);
  }
  const int status = waitFor(child);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// An earlier set that belongs to another user cannot be replaced by this one: the run stops
// before any work and says whose it is. Run as the unprivileged user nobody; the output set is
// root's, in a working directory that nobody may write (rows: ./output itself not writable;
// ./output writable but in a directory with the sticky bit).
TEST(BadInputOutputSet, AnEarlierSetOfAnotherUserIsRefusedBeforeAnyWork) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  const std::vector<std::pair<std::filesystem::perms, std::filesystem::perms>> rows = {
      {std::filesystem::perms::all, static_cast<std::filesystem::perms>(0755)},
      {std::filesystem::perms::all | std::filesystem::perms::sticky_bit,
       std::filesystem::perms::all}};
  for (const auto& [workingMode, outputMode] : rows) {
    SCOPED_TRACE(static_cast<int>(outputMode));
    TempDir directory;
    prepareRun(directory);
    makeDirectory(directory, "output");
    directory.write("output/vorlyn.log", kEarlierLog);
    // The binary is copied in, so the user needs no way into the build folder.
    const std::string binary = directory.file("vorlyn");
    std::filesystem::copy_file(VORLYN_BINARY, binary);
    std::filesystem::permissions(binary, static_cast<std::filesystem::perms>(0755));
    std::filesystem::permissions(directory.path(), workingMode);
    std::filesystem::permissions(directory.path() / "output", outputMode);

    const int status = runAsNobody(directory, binary);
    const std::string err = readFile(directory.file("err.txt"));
    EXPECT_EQ(status, 1) << err;
    EXPECT_NE(err.find("ERROR: ./output is owned by another user (uid 0)"), std::string::npos)
        << err;
    EXPECT_EQ(readFile(directory.file("out.txt")).find("Step 1:"), std::string::npos);
    EXPECT_EQ(contentsOf(directory.path() / "output"),
              (std::map<std::string, std::string>{{"vorlyn.log", kEarlierLog}}));
  }
}

// A link to a directory above the working directory is refused like one to the working
// directory itself: the whole tree under it would go.
TEST(BadInputOutputSet, ALinkToADirectoryAboveTheWorkingDirectoryIsRefused) {
  TempDir above;
  std::filesystem::create_directories(above.path() / "work");
  above.write("mine", "kept");
  const std::string work = above.file("work");
  for (const auto& [name, content] :
       {std::pair<std::string, std::string>{"ref.fa", genomeFile("reference", referenceBases())},
        {"query.fa", genomeFile("query", queryBases())},
        {"run.ini", configuration()}}) {
    above.write("work/" + name, content);
  }
  std::filesystem::create_symlink("..", above.path() / "work/output");
  const auto result = runVorlynBinary(work, "run.ini", above.path().string());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, kCannotCreate);
  EXPECT_NE(result.err.find("which holds the working directory"), std::string::npos)
      << result.err;
  EXPECT_EQ(readFile(above.file("mine")), "kept");
  EXPECT_EQ(readFile(above.file("work/run.ini")), configuration());
}

// An earlier set with files this user may not delete: the new set is put in place, and the run
// says that the earlier one is left beside it and why; the next run stops at it with a message
// that says what to do. Run as the user nobody, the earlier set holding a directory of root's.
TEST(BadInputOutputSet, AnEarlierSetThatCannotBeRemovedIsReported) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  TempDir directory;
  prepareRun(directory);
  makeDirectory(directory, "output");
  directory.write("output/vorlyn.log", kEarlierLog);
  makeDirectory(directory, "output/roots");
  directory.write("output/roots/file", "root's");
  const std::string binary = directory.file("vorlyn");
  std::filesystem::copy_file(VORLYN_BINARY, binary);
  std::filesystem::permissions(binary, static_cast<std::filesystem::perms>(0755));
  std::filesystem::permissions(directory.path(), std::filesystem::perms::all);
  ASSERT_EQ(::chown((directory.path() / "output").c_str(), kNobody, kNobody), 0);

  EXPECT_EQ(runAsNobody(directory, binary), 0) << readFile(directory.file("err.txt"));
  const std::string err = readFile(directory.file("err.txt"));
  EXPECT_NE(err.find("WARNING: the earlier set, set aside as ./output.partial, cannot be "
                     "removed (./output.partial/roots: Permission denied)"),
            std::string::npos)
      << err;
  EXPECT_EQ(namesIn(directory.path() / "output"), kCompleteSet);
  EXPECT_EQ(readFile(directory.file("output.partial/roots/file")), "root's");

  EXPECT_EQ(runAsNobody(directory, binary), 1);
  EXPECT_NE(readFile(directory.file("err.txt"))
                .find("ERROR: cannot remove ./output.partial that an earlier run left "
                      "(./output.partial/roots: Permission denied); remove it by hand"),
            std::string::npos)
      << readFile(directory.file("err.txt"));
  EXPECT_EQ(readFile(directory.file("out.txt")), kCannotCreate);
}

// Without the aligner doalign names, the run says so once before the search (not the shell once
// per region), prints the console text of any aligned run, and writes every region unaligned:
// such regions are no aligned columns, so the core alignment holds only the MUMs (identical
// rows here) and the VCF no SNP of them, while XMFA gives each genome's region text alone.
TEST(BadInputAligner, AMissingAlignerIsSaidOnceAndItsRegionsAreNotExportedAsAligned) {
  const std::string exports = "[Export]\nxmfa=1\nmaf=1\ncore=1\nvcf=1\n";
  const auto run = [&](const TempDir& directory, const std::string& doalign) {
    directory.write("query.fa", genomeFile("query", queryWithPairs()));
    directory.write("run.ini", configuration({{"ClusterParams/doalign", doalign}}) + exports);
    return runVorlynBinary(directory.path().string(), "run.ini");
  };
  const auto timeless = [](const std::string& console) {
    return std::regex_replace(console, std::regex("time: [0-9]+ seconds"), "time: n seconds");
  };
  TempDir builtIn;
  prepareRun(builtIn);
  const auto aligned = run(builtIn, "3");
  ASSERT_EQ(aligned.status, 0) << aligned.err;
  // The machine's aligners are not on the PATH of these runs.
  struct EmptyPath {
    TempDir folder;
    std::string kept = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    EmptyPath() { ::setenv("PATH", folder.path().c_str(), 1); }
    ~EmptyPath() { ::setenv("PATH", kept.c_str(), 1); }
  } emptyPath;
  for (const std::string doalign : {"1", "2"}) {
    SCOPED_TRACE("doalign=" + doalign);
    TempDir directory;
    prepareRun(directory);
    const auto result = run(directory, doalign);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string program = doalign == "1" ? "mafft" : "muscle";
    EXPECT_EQ(testing::withoutFittedDefaults(result.err),
              "WARNING: doalign=" + doalign + " aligns with " + program +
                              ", found neither as ./" + program + " in the working directory (No "
                              "such file or directory) nor on the PATH: the regions between the "
                              "MUMs of every cluster are written unaligned and left out of the "
                              "exports' aligned columns; install it (Debian's package " + program +
                              "), link it there, or set doalign=3\n");
    EXPECT_EQ(timeless(result.out), timeless(aligned.out));

    const std::string core = readFile(directory.file("output/vorlyn.core.fa"));
    const auto second = core.find(">query");
    ASSERT_NE(second, std::string::npos) << core;
    EXPECT_EQ(core.substr(core.find('\n') + 1, second - core.find('\n') - 1),
              core.substr(core.find('\n', second) + 1));
    const std::string vcf = readFile(directory.file("output/vorlyn.vcf"));
    EXPECT_EQ(vcf.find("\nreference\t"), std::string::npos) << vcf;
    // The built-in aligner's run finds the substitutions.
    EXPECT_NE(readFile(builtIn.file("output/vorlyn.vcf")).find("\nreference\t"),
              std::string::npos);

    const std::string xmfa = readFile(directory.file("output/vorlyn.xmfa"));
    std::size_t lonely = 0;
    std::size_t from = xmfa.find("\n> ");
    for (std::size_t end = xmfa.find("=\n", from); end != std::string::npos;
         from = end + 2, end = xmfa.find("=\n", from)) {
      const std::string block = xmfa.substr(from, end - from);
      if (std::count(block.begin(), block.end(), '>') == 1) ++lonely;
    }
    EXPECT_GT(lonely, 0u) << xmfa;
  }
}

// A genome file as GenBank writes it: its record's bases after ORIGIN, in lines of 60 with
// their numbers, named by the VERSION line, described by DEFINITION.
std::string genBankOf(const std::string& fasta) {
  const std::size_t headerEnd = fasta.find('\n');
  const std::string header = fasta.substr(1, headerEnd - 1);
  const std::string version = header.substr(0, header.find(' '));
  std::string bases;
  for (const char c : fasta.substr(headerEnd)) {
    if (c != '\n') bases += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  std::string text = "LOCUS       " + version.substr(0, version.find('.')) + " " +
                     std::to_string(bases.size()) + " bp    DNA     linear   BCT 01-JAN-2020\n" +
                     "DEFINITION  " + header.substr(header.find(' ') + 1) + ".\n" +
                     "VERSION     " + version + "\nFEATURES             Location/Qualifiers\n" +
                     "     source          1.." + std::to_string(bases.size()) + "\nORIGIN\n";
  for (std::size_t at = 0; at < bases.size(); at += 60) {
    const std::string number = std::to_string(at + 1);
    text += std::string(9 - number.size(), ' ') + number;
    for (std::size_t k = at; k < std::min(at + 60, bases.size()); k += 10) {
      text += ' ';
      text.append(bases, k, 10);
    }
    text += "\n";
  }
  return text + "//\n";
}

// The example run on GenBank copies of its genomes writes the files of the FASTA run; the log
// differs in the genomes' paths alone.
TEST(BadInputGenome, GenBankCopiesOfTheExampleGiveTheFilesOfItsFasta) {
  const std::string example = std::string(VORLYN_SOURCE_DIR) + "/examples/klebsiella/";
  TempDir fastaRun;
  TempDir genBankRun;
  std::string ini = readFile(example + "klebsiella.ini");
  fastaRun.write("klebsiella.ini", ini);
  for (const std::string name : {"HS11286", "Kp1084", "MGH78578", "NTUH-K2044"}) {
    const std::string fasta = readFile(example + name + ".fa");
    fastaRun.write(name + ".fa", fasta);
    genBankRun.write(name + ".gbk", genBankOf(fasta));
  }
  genBankRun.write("klebsiella.ini", std::regex_replace(ini, std::regex("\\.fa\n"), ".gbk\n"));
  const auto fastaResult = runVorlynBinary(fastaRun.path().string(), "klebsiella.ini");
  const auto genBankResult = runVorlynBinary(genBankRun.path().string(), "klebsiella.ini");
  ASSERT_EQ(fastaResult.status, 0) << fastaResult.err;
  ASSERT_EQ(genBankResult.status, 0) << genBankResult.err;
  EXPECT_EQ(withoutTimeLines(genBankResult.out), withoutTimeLines(fastaResult.out));
  EXPECT_EQ(genBankResult.err, fastaResult.err);
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(fastaRun.path() / "output")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++files;
    std::string wanted = readFile(entry.path().string());
    std::string got = readFile(genBankRun.file("output/" + name));
    if (name == "vorlyn.log") {
      wanted = withoutTimeLines(wanted);
      got = std::regex_replace(withoutTimeLines(got), std::regex("\\.gbk\n"), ".fa\n");
    }
    EXPECT_EQ(got, wanted);
  }
  EXPECT_GE(files, 5u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(genBankRun.path() / "output"),
                          std::filesystem::directory_iterator()),
            static_cast<std::ptrdiff_t>(files));
}

// A genome beyond the longest a run can search is refused while it is read.
// Out of memory while a genome is read: the message names the genome and the real cause, not
// the settings of the search. The genome is 300 M bases of gzip members (about 1.4 MB), the
// run's address space 250 MB. AddressSanitizer reserves far more than that to start at all.
TEST(BadInputGenome, OutOfMemoryWhileReadingNamesTheGenome) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit this test sets";
#endif
  TempDir directory;
  prepareRun(directory);
  const std::string command =
      "cd '" + directory.path().string() + "' && printf '>big\\n' | gzip -1 > query.fa && " +
      "head -c 4000000 /dev/zero | tr '\\0' A | gzip -1 > member.gz && for i in $(seq 75); do " +
      "cat member.gz; done >> query.fa && ulimit -v 250000 && '" VORLYN_BINARY "' run.ini > out " +
      "2> err";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  const std::string err = readFile(directory.file("err"));
  EXPECT_NE(err.find("ERROR: out of memory while reading genome file query.fa after "),
            std::string::npos)
      << err;
  EXPECT_EQ(err.find("lower p"), std::string::npos) << err;
}

TEST(BadInputGenome, BeyondTheLongestIsRefused) {
  TempDir directory;
  prepareRun(directory);
  {
    std::ofstream out(directory.file("query.fa"), std::ios::binary);
    out << ">huge\n";
    const std::string block(1 << 20, 'A');
    for (std::size_t written = 0; written <= 500000000; written += block.size()) out << block;
  }
  const auto result = runVorlynBinary(directory.path().string(), "run.ini");
  std::filesystem::remove(directory.file("query.fa"));
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("ERROR: genome file query.fa holds more than 500000000 bases, the "
                            "longest genome a run can search"),
            std::string::npos)
      << result.err;
}

}  // namespace
}  // namespace vorlyn
