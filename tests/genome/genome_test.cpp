/*
 * Checks genome loading and reverse complementing against fixed tables and against a second,
 * deliberately simple reading of the same text. The helpers write a genome into a temporary
 * directory, load it through an in-memory ini and return either the loaded genome or the console
 * line of the error. For random and block-sized texts, loadByRule and placesByRule work out the
 * expected sequence and file positions, and expectLoadsByRule compares them with the loader in
 * both directions. Both rules start from withLineFeeds, so they agree on where lines end. One test
 * runs the built program itself and reads its output and exit status.
 */
#include "genome/genome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "base/fatal.h"
#include "support/temp_dir.h"

#include <sys/wait.h>

#include <tbb/global_control.h>

namespace vorlyn {
namespace {

using vorlyn::testing::TempDir;

// Holds either what the loader returned or what the rule below expects, so the two can be compared
// field by field. The order of the fields matters, because loadOne and expectLoadsByRule fill it
// with brace lists.
struct OneGenome {
  std::string sequence;
  std::string header;
  float gc = 0;
  float at = 0;
};

// The text as the rules below read it: a leading UTF-8 byte order mark dropped, and a carriage
// return that no line feed follows made a line feed.
std::string withLineFeeds(std::string text) {
  // Searching backwards from position 0 can match only at the very start, so the same three bytes
  // further on stay in the text.
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The end test comes first so that the next byte is read only if there is one. In "\r\r\n" the
    // first carriage return becomes a line feed and the second stays, being followed by one.
    if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')) text[i] = '\n';
  }
  return text;
}

// The loading rule written out directly, one character at a time: the first line is the
// header (299 characters kept), a later line opening with ">" is skipped, the rest is read
// through the base table and, for a reversed genome, reversed at the end.
OneGenome loadByRule(const std::string& original, bool reversed) {
  const std::string text = withLineFeeds(original);
  OneGenome genome;
  std::size_t i = 0;
  while (i < text.size() && text[i] != '\n') {
    // Characters past the limit are still walked over, so a long first line never spills into the
    // sequence.
    if (genome.header.size() < 299) genome.header += text[i];
    ++i;
  }
  // Steps over the line feed. If the text ended without one, the index goes one past the end, and
  // the loop below still does not run.
  ++i;
  // Letters are counted as they stand in the file, before complementing, so the percentages are
  // the same in both directions.
  long nA = 0, nC = 0, nG = 0, nT = 0;
  bool lineStart = true;
  bool skipping = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    // In ">x\nAC" the ">" switches skipping on, and the line feed switches it off and marks a line
    // start, so A is read as a base. A ">" further along a line gets past this test and is dropped
    // by the switch.
    if (skipping || (lineStart && c == '>')) {
      skipping = c != '\n';
      lineStart = c == '\n';
      continue;
    }
    lineStart = c == '\n';
    // The cast is needed because toupper is undefined for negative values, which arbitrary bytes
    // above 127 would give where char is signed.
    switch (std::toupper(static_cast<unsigned char>(c))) {
      case 'A': ++nA; genome.sequence += reversed ? 'T' : 'A'; break;
      case 'C': ++nC; genome.sequence += reversed ? 'G' : 'C'; break;
      case 'G': ++nG; genome.sequence += reversed ? 'C' : 'G'; break;
      case 'T': ++nT; genome.sequence += reversed ? 'A' : 'T'; break;
      // X is stored as A in both directions and enters no count. Reversed, "AACX" is first written
      // as "TTGA" and then turned round to "AGTT".
      case 'X': genome.sequence += 'A'; break;
      default: break;
    }
  }
  // Complementing happened letter by letter above, so turning the order round is all that is left.
  if (reversed) std::reverse(genome.sequence.begin(), genome.sequence.end());
  // Kept in float, with the division first, since the tests compare these values for exact
  // equality. An empty sequence would give 0 / 0, so callers have to check for that before they
  // look at the percentages.
  const float length = static_cast<float>(genome.sequence.size());
  genome.gc = (static_cast<float>(nG) + static_cast<float>(nC)) / length * 100.0f;
  genome.at = (static_cast<float>(nA) + static_cast<float>(nT)) / length * 100.0f;
  return genome;
}

CIniFile referenceOnly(const std::string& path) {
  CIniFile ini("unused");
  ini.SetEntry("Reference", "file", path);
  return ini;
}

// Loads one genome with no queries. The at() calls throw if a result list is too short, which
// fails the test instead of reading past the end.
OneGenome loadOne(const std::string& path, bool reversed) {
  const LoadedGenomes loaded = loadGenomes(referenceOnly(path), 0, reversed);
  EXPECT_EQ(loaded.sequences.size(), 1u);
  EXPECT_EQ(loaded.paths.at(0), path);
  return {loaded.sequences.at(0), loaded.headers.at(0), loaded.gcPercentages.at(0),
          loaded.atPercentages.at(0)};
}

// Returns the console line of the error a load ends with and checks its status on the way. A load
// that succeeds is recorded as a failure and gives an empty string.
std::string fatalConsoleLine(const CIniFile& ini, std::size_t queryCount) {
  try {
    loadGenomes(ini, queryCount, false);
  } catch (const FatalError& error) {
    EXPECT_EQ(error.status, 1);
    return error.consoleLine;
  }
  ADD_FAILURE() << "the load did not fail";
  return {};
}

struct TextCase {
  const char* name;
  std::string text;
  bool reversed;
  std::string sequence;
  std::string header;
};

TEST(LoadGenomes, TextsToSequences) {
  const std::string longLine(5000, 'h');
  // The first line is taken as the header whatever it holds, so "ACGT\nGG" loads as "GG". With
  // Windows line ends the header keeps its carriage return, while in the sequence that byte is
  // dropped like any other that is no base. The lengths 299 and 300 stand on either side of the
  // header limit.
  const std::vector<TextCase> cases = {
      {"lower case", ">g\nacgt\n", false, "ACGT", ">g"},
      {"ambiguity letters dropped", ">g\nACNRYGT\n", false, "ACGT", ">g"},
      {"X becomes A, reversed", ">g\nAACX\n", true, "AGTT", ">g"},
      {"X becomes A, forward", ">g\nxAx\n", false, "AAA", ">g"},
      {"windows line ends", ">g\r\nAC\r\nGT\r\n", false, "ACGT", ">g\r"},
      // A carriage return alone ends a line, as old Mac text writes them.
      {"carriage returns alone", ">g\rAC\r>h\rGT\r", false, "ACGT", ">g"},
      {"a byte order mark", "\xEF\xBB\xBF>g\nACGT\n", false, "ACGT", ">g"},
      {"no header line", "ACGT\nGG\n", false, "GG", "ACGT"},
      {"no final newline", ">g\nAC\nGT", false, "ACGT", ">g"},
      {"> inside a line", ">g\nAC>GT\n", false, "ACGT", ">g"},
      {"blanks and digits", ">g\n1 acg t\t9\n", false, "ACGT", ">g"},
      {"header of 299", std::string(299, 'h') + "\nTT\n", false, "TT", std::string(299, 'h')},
      {"header of 300", std::string(300, 'h') + "\nTT\n", false, "TT", std::string(299, 'h')},
      {"very long header", longLine + "\nGATTACA\n", false, "GATTACA", std::string(299, 'h')},
      {"reversed complement", ">g\nAACCGT\n", true, "ACGGTT", ">g"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OneGenome loaded = loadOne(dir.write("genome.fa", c.text), c.reversed);
    EXPECT_EQ(loaded.sequence, c.sequence);
    EXPECT_EQ(loaded.header, c.header);
  }
}

TEST(LoadGenomes, PercentagesCountLettersAsRead) {
  TempDir dir;
  // X stretches the length but counts as neither GC nor AT.
  OneGenome loaded = loadOne(dir.write("x.fa", ">g\nAACX\n"), false);
  // One C in four stored letters gives 25 and two A give 50; the rest up to 100 is the share of X,
  // which is stored as A but not counted as one.
  EXPECT_EQ(loaded.gc, 25.0f);
  EXPECT_EQ(loaded.at, 50.0f);
  // Counted before complementing: a reversed genome reports the same percentages.
  loaded = loadOne(dir.write("r.fa", ">g\nGGGA\n"), true);
  // The stored sequence has three C where the file has three G, and GC is 75 either way.
  EXPECT_EQ(loaded.sequence, "TCCC");
  EXPECT_EQ(loaded.gc, 75.0f);
  EXPECT_EQ(loaded.at, 25.0f);
  // Single-precision arithmetic: 1/3 * 100 in float.
  loaded = loadOne(dir.write("t.fa", ">g\nGAT\n"), false);
  // The expected value repeats the loader's float steps in the same order, as a result worked out
  // in double could differ in the last bit.
  EXPECT_EQ(loaded.gc, 1.0f / 3.0f * 100.0f);
  EXPECT_EQ(loaded.at, 2.0f / 3.0f * 100.0f);
}

TEST(LoadGenomes, FurtherRecordsAreJoinedWithOneWarning) {
  TempDir dir;
  // The title of the second record contains base letters that must not get into the sequence. The
  // third has an empty line, lower case letters and no line feed at the end.
  const std::string path = dir.write("two.fa", ">first\nAC\n>second GATX\nGT\n>third\n\nca");
  ::testing::internal::CaptureStderr();
  const OneGenome loaded = loadOne(path, false);
  const std::string warning = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(loaded.sequence, "ACGTCA");
  EXPECT_EQ(loaded.header, ">first");
  // One line feed in the captured text means one warning for the file, not one for each further
  // record.
  EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1);
  EXPECT_NE(warning.find(path), std::string::npos) << warning;
  EXPECT_NE(warning.find(" 3 records"), std::string::npos) << warning;

  ::testing::internal::CaptureStderr();
  // A ">" inside a line opens no record, so a file with one real record must load without a word
  // on stderr.
  loadOne(dir.write("one.fa", ">only\nAC>GT\n"), false);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(LoadGenomes, GenomeOrderPathsAndReverseFlags) {
  TempDir dir;
  CIniFile ini("unused");
  ini.SetEntry("Reference", "file", dir.write("ref.fa", ">ref\nAACG\n"));
  ini.SetEntry("Query", "file1", dir.write("q1.fa", ">q1\nAACG\n"));
  ini.SetEntry("Query", "reverse1", " 1");
  ini.SetEntry("Query", "file2", dir.write("q2.fa", ">q2\nTTT\n"));
  ini.SetEntry("Query", "reverse2", "0");
  // The third argument turns only the reference round; each query follows its own reverse entry.
  // So "AACG" becomes "CGTT" for the reference and for q1, whose value " 1" counts despite the
  // blank, while q2 stays forward.
  const LoadedGenomes loaded = loadGenomes(ini, 2, true);
  EXPECT_EQ(loaded.sequences, (std::vector<std::string>{"CGTT", "CGTT", "TTT"}));
  EXPECT_EQ(loaded.headers, (std::vector<std::string>{">ref", ">q1", ">q2"}));
  EXPECT_EQ(loaded.paths, (std::vector<std::string>{(dir.path() / "ref.fa").string(),
                                                    (dir.path() / "q1.fa").string(),
                                                    (dir.path() / "q2.fa").string()}));
  // One value is expected for the reference and one for each of the two queries.
  EXPECT_EQ(loaded.gcPercentages.size(), 3u);
  EXPECT_EQ(loaded.atPercentages.size(), 3u);
}

TEST(LoadGenomes, FailureMessages) {
  TempDir dir;
  const std::string good = dir.write("good.fa", ">g\nACGT\n");
  const std::string missing = (dir.path() / "missing.fa").string();
  const std::string directory = dir.path().string();
  struct FailureCase {
    const char* name;
    std::string reference;
    std::string query;  // empty: no Query entry at all
    std::string consoleLine;
  };
  // The reference message is the same for each cause and names no path, while the query message
  // ends with the path. With no query entry at all the path is empty and the message stops after
  // the colon and blank.
  const std::vector<FailureCase> cases = {
      {"reference missing", missing, good, " Cannot open reference file ! "},
      {"reference path empty", "", good, " Cannot open reference file ! "},
      {"reference is a directory", directory, good, " Cannot open reference file ! "},
      {"query missing", good, missing, " Cannot open query file: " + missing},
      {"query entry absent", good, "", " Cannot open query file: "},
      {"query is a directory", good, directory, " Cannot open query file: " + directory},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CIniFile ini("unused");
    ini.SetEntry("Reference", "file", c.reference);
    // The entry is left out, not set to an empty string, so this case covers a missing key.
    if (!c.query.empty()) ini.SetEntry("Query", "file1", c.query);
    EXPECT_EQ(fatalConsoleLine(ini, 1), c.consoleLine);
  }
}

// The files are read side by side; the warnings and the failure a run reports are those of a
// reading in genome order, whatever the worker count: the warnings of the genomes before the
// first that fails, and that one's error.
TEST(LoadGenomes, WarningsAndTheFirstFailureInGenomeOrder) {
  TempDir dir;
  // Two records make a file produce exactly one warning, so the warnings show which genomes were
  // reported and in what order.
  const std::string twoRecords = ">a\nAC\n>b\nGT\n";
  const std::string q1 = dir.write("q1.fa", twoRecords);
  const std::string q3 = dir.write("q3.fa", twoRecords);
  const std::string missing = (dir.path() / "missing.fa").string();
  const std::string directory = dir.path().string();
  struct Case {
    const char* name;
    std::string q2;
    std::string q4;
    std::string consoleLine;  // empty: the load succeeds
    std::vector<std::string> warned;
  };
  // With two failures the second query is the one to report: the warning for q1 comes before it
  // and stays, while q3 lies after it and must not be mentioned even if it has been read. If only
  // the fourth query fails, the three before it warn.
  const std::vector<Case> cases = {
      {"no failure", q1, q3, "", {q1, q1, q3, q3}},
      {"two failures", missing, directory, " Cannot open query file: " + missing, {q1}},
      {"the last fails", q1, directory, " Cannot open query file: " + directory, {q1, q1, q3}},
  };
  for (const std::size_t workers : {1u, 2u}) {
    // The limit holds while this object lives, that is for one pass of the outer loop. One worker
    // gives a sequential reading, two allow files to be read at the same time.
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(workers) + " workers");
      CIniFile ini("unused");
      ini.SetEntry("Reference", "file", dir.write("ref.fa", ">r\nACGT\n"));
      ini.SetEntry("Query", "file1", q1);
      ini.SetEntry("Query", "file2", c.q2);
      ini.SetEntry("Query", "file3", q3);
      ini.SetEntry("Query", "file4", c.q4);
      ::testing::internal::CaptureStderr();
      if (c.consoleLine.empty()) {
        // Four queries and the reference make five sequences.
        EXPECT_EQ(loadGenomes(ini, 4, false).sequences.size(), 5u);
      } else {
        EXPECT_EQ(fatalConsoleLine(ini, 4), c.consoleLine);
      }
      const std::string warnings = ::testing::internal::GetCapturedStderr();
      // The complete stderr text is built and compared, so a missing, extra or misplaced warning
      // fails the test. The reference holds one record and adds nothing.
      std::string expected;
      for (const std::string& path : c.warned) {
        expected += "WARNING: genome file " + path +
                    " holds 2 records; their bases are joined in file order into one sequence\n";
      }
      EXPECT_EQ(warnings, expected);
    }
  }
}

TEST(LoadGenomes, GenomeWithoutBasesStopsTheRun) {
  TempDir dir;
  // The ways to have no bases: an empty file, a header with and without a line end, a record of
  // dropped letters only, and two records that are both empty.
  const std::vector<std::string> texts = {"", ">header only", ">header only\n", ">g\nNNNN\n\n",
                                          ">a\n>b\n"};
  for (const auto& text : texts) {
    SCOPED_TRACE(text);
    const std::string path = dir.write("empty.fa", text);
    ::testing::internal::CaptureStderr();
    // Captured because a text with two records may also draw a warning; here only the error
    // counts.
    EXPECT_EQ(fatalConsoleLine(referenceOnly(path), 0),
              "ERROR: No sequence in genome file: " + path);
    ::testing::internal::GetCapturedStderr();
  }
}

// Reads the file byte for byte, without line end conversion. A file that cannot be opened gives an
// empty string.
std::string fileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// The real program stops at the genome that fails, before the banner, with status 1.
TEST(LoadGenomes, ProgramStopsBeforeTheBanner) {
  TempDir dir;
  dir.write("good.fa", ">g\nACGT\n");
  dir.write("blank.fa", ">g\nNN\n");
  std::filesystem::create_directory(dir.path() / "folder");
  struct ProgramCase {
    std::string ini;
    std::string console;
  };
  // The ini files use relative paths, which work because the command below changes into the
  // temporary directory first. The expected paths in the output are therefore relative too.
  const std::vector<ProgramCase> cases = {
      {"[Reference]\nfile=absent.fa\n", " Cannot open reference file ! \n"},
      {"[Reference]\nfile=good.fa\n[Query]\nfile1=folder\nreverse1=0\n",
       " Cannot open query file: folder\n"},
      {"[Reference]\nfile=good.fa\n[Query]\nfile1=blank.fa\nreverse1=1\n",
       "ERROR: No sequence in genome file: blank.fa\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    dir.write("run.ini", c.ini);
    // VORLYN_BINARY is a string literal joined to its neighbours at compile time, so the build has
    // to define it as a quoted path. Output and errors go to separate files to be checked apart.
    const std::string command = "cd '" + dir.path().string() + "' && '" VORLYN_BINARY
                                "' run.ini >stdout.txt 2>stderr.txt";
    const int status = std::system(command.c_str());
    // The value from system is a wait status; its exit code may be read only once it is known that
    // the process ended normally.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Equality with the whole of stdout also shows that nothing else, such as the banner, was
    // printed before the stop.
    EXPECT_EQ(fileText(dir.path() / "stdout.txt"), c.console);
  }
}

// Random genome texts over the bytes that matter (bases in both cases, X, N, line ends, blanks,
// record marks) mixed with arbitrary bytes.
std::string randomGenomeText(std::mt19937& random, std::size_t length) {
  // Line feeds and ">" are listed more than once to be drawn more often, so that record headers
  // turn up frequently.
  static const std::string common = "ACGTacgtXxNn \r\n\n\n>>RY.";
  // The list has 22 characters and the range runs from 0 to 25, so 4 draws in 26 fall outside it
  // and yield an arbitrary byte instead.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(common.size()) + 3);
  std::uniform_int_distribution<int> anyByte(0, 255);
  std::string text;
  text.reserve(length);
  for (std::size_t i = 0; i < length; ++i) {
    const int k = pick(random);
    text += k < static_cast<int>(common.size()) ? common[static_cast<std::size_t>(k)]
                                                : static_cast<char>(anyByte(random));
  }
  return text;
}

// Where each record's kept bases lie in the file, by the rule: the first line opens the first
// record, a later line opening with ">" the next; on the other lines every byte but a blank or
// a line end holds a place in its record, and the kept ones are the bases and X.
struct RecordPlaces {
  std::vector<std::int64_t> kept;  // place of each kept base, in file order
  std::int64_t fileLength = 0;     // places in the record
};

std::vector<RecordPlaces> placesByRule(const std::string& original) {
  const std::string text = withLineFeeds(original);
  // One record exists from the start, because the first line opens it whether or not it begins
  // with ">".
  std::vector<RecordPlaces> records(1);
  std::size_t i = text.find('\n');
  bool lineStart = true;
  // Starts after the first line. If there is no line feed the loop does not run, and one record
  // with no places is returned.
  for (i = i == std::string::npos ? text.size() : i + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (lineStart && c == '>') {
      records.emplace_back();
      while (i < text.size() && text[i] != '\n') ++i;
      // The index now stands on the line feed, which the loop's own step passes over. The line
      // start flag is still set, so a header directly after this one is recognised too.
      continue;
    }
    lineStart = c == '\n';
    if (std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos) continue;
    // "ANNC" gives the kept places 0 and 3 and a file length of 4. Any byte that is neither blank
    // nor base takes a place without being kept.
    if (std::string_view("ACGTacgtXx").find(c) != std::string_view::npos) {
      records.back().kept.push_back(records.back().fileLength);
    }
    ++records.back().fileLength;
  }
  return records;
}

// Every record's positions within the file: each kept base maps to its own place, dropped
// letters are seen between exactly the bases they lie between, and the file length counts them.
void expectFilePositions(const std::vector<SequenceRecord>& records, const std::string& text,
                         bool reversed) {
  const std::vector<RecordPlaces> expected = placesByRule(text);
  ASSERT_EQ(records.size(), expected.size());
  for (std::size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE("record " + std::to_string(k));
    // Turns the file order of the expected records into stored order: reversed, file record 0 is
    // the last one stored.
    const SequenceRecord& record = records[reversed ? records.size() - 1 - k : k];
    const std::vector<std::int64_t>& kept = expected[k].kept;
    ASSERT_EQ(record.length, static_cast<std::int64_t>(kept.size()));
    EXPECT_EQ(record.fileLength(), expected[k].fileLength);
    std::vector<std::int64_t> positions;
    std::vector<bool> droppedBefore;
    std::vector<bool> gapBefore;
    for (std::size_t b = 0; b < kept.size(); ++b) {
      // The base index counts in file order here even for a reversed genome, so the same expected
      // places serve both directions.
      positions.push_back(record.filePosition(static_cast<std::int64_t>(b)));
      droppedBefore.push_back(record.droppedBefore(static_cast<std::int64_t>(b)));
      // Dropped letters count only between two kept bases. In "NNAC" the places are 2 and 3, and
      // neither base is expected to report a gap, although letters were dropped before the first.
      gapBefore.push_back(b > 0 && kept[b] - kept[b - 1] > 1);
    }
    EXPECT_EQ(positions, kept);
    EXPECT_EQ(droppedBefore, gapBefore);
  }
}

// Compares one file with the rule, forward and reversed. The file must already hold the given
// text, since the expectation is computed from the text and the result from the path.
void expectLoadsByRule(const std::string& path, const std::string& text) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "reversed" : "forward");
    const OneGenome expected = loadByRule(text, reversed);
    ::testing::internal::CaptureStderr();
    // Random text may contain no base at all. The loader must then fail with its message, and the
    // remaining checks, including those on percentages, do not apply.
    if (expected.sequence.empty()) {
      EXPECT_EQ(fatalConsoleLine(referenceOnly(path), 0),
                "ERROR: No sequence in genome file: " + path);
      ::testing::internal::GetCapturedStderr();
      continue;
    }
    const LoadedGenomes all = loadGenomes(referenceOnly(path), 0, reversed);
    ::testing::internal::GetCapturedStderr();
    const OneGenome loaded{all.sequences.at(0), all.headers.at(0), all.gcPercentages.at(0),
                           all.atPercentages.at(0)};
    expectFilePositions(all.records.at(0), text, reversed);
    EXPECT_EQ(loaded.sequence, expected.sequence);
    EXPECT_EQ(loaded.header, expected.header);
    EXPECT_EQ(loaded.gc, expected.gc);
    EXPECT_EQ(loaded.at, expected.at);
  }
}

TEST(LoadGenomes, BlockReaderMatchesTheCharacterRule) {
  TempDir dir;
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::size_t> length(0, 600);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // Each fifth round starts with a byte order mark. The length may be 0, so files that are empty
    // or hold just the mark are possible.
    const std::string text =
        (round % 5 == 0 ? "\xEF\xBB\xBF" : "") + randomGenomeText(random, length(random));
    expectLoadsByRule(dir.write("random.fa", text), text);
  }
}

TEST(LoadGenomes, BlockBoundariesDoNotMatter) {
  // Record lines, line ends and the header end placed around the 1 MiB read block edges.
  constexpr std::size_t kBlock = std::size_t{1} << 20;
  TempDir dir;
  std::mt19937 random(7);
  for (const std::size_t offset : {0, 1, 2, 3}) {
    SCOPED_TRACE(offset);
    // Two blocks and 100 bytes more, so that both block edges lie inside the text with some data
    // after the second.
    std::string text = ">h\n" + randomGenomeText(random, 2 * kBlock + 100);
    // Offsets 0 to 3 move the four bytes across the edge: at 0 it lies just before the line feed,
    // at 1 before ">", at 2 before "x" and at 3 before the closing line feed.
    text.replace(kBlock - offset, 4, "\n>x\n");
    // At offset 0 the second edge falls between the two ">" characters. The replacements keep the
    // text length, so neither shifts what was placed elsewhere.
    text.replace(2 * kBlock - offset - 2, 3, "\n>>");
    expectLoadsByRule(dir.write("large.fa", text), text);
  }
  // A carriage return that ends a block, with or without a line feed after it.
  for (const char* edge : {"\r\n>x\r\n", "\r>x\r", "\r\r>x"}) {
    SCOPED_TRACE(edge);
    std::string text = ">h\r" + randomGenomeText(random, 2 * kBlock + 100);
    // Puts the carriage return on the last byte of the first block, so whether a line feed follows
    // shows only in the next block.
    text.replace(kBlock - 1, std::string_view(edge).size(), edge);
    expectLoadsByRule(dir.write("large.fa", text), text);
  }
  // The header is longer than a block, so its end must be found in the second one, while just 299
  // characters of it are kept.
  std::string longHeader(kBlock + 17, 'h');
  longHeader += "\nACGT\n>next\nTT";
  expectLoadsByRule(dir.write("header.fa", longHeader), longHeader);
}

TEST(ReverseComplement, Table) {
  // Letters that are no bases are dropped and lower case comes out as upper case. X is dropped
  // here too, unlike in loading, where it becomes A: "AXC" gives "GT".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},         {"AGCT", "AGCT"},     {"agct", "AGCT"},  {"AXC", "GT"},
      {"AACGTN", "ACGTT"}, {"a c\ng", "CGT"}, {"GATTACA", "TGTAATC"},
  };
  for (const auto& [input, expected] : cases) {
    SCOPED_TRACE(input);
    EXPECT_EQ(reverseComplement(input), expected);
  }
  std::mt19937 random(3);
  for (int round = 0; round < 50; ++round) {
    std::string bases;
    for (int i = 0; i < 40; ++i) bases += "ACGT"[random() % 4];
    // Applying it twice restores the input only because these strings hold nothing but upper case
    // bases; dropped letters would not come back.
    EXPECT_EQ(reverseComplement(reverseComplement(bases)), bases);
  }
}

}  // namespace
}  // namespace vorlyn
