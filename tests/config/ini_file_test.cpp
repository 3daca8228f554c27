/*
 * Pins down how CIniFile turns INI text into sections, entries, comments and converted values.
 * Parsing tests pass text to loadText, which writes it to a scratch file, loads it and hands back
 * the object together with Load's result and whatever it printed. The conversion and lookup tests
 * skip the file: they fill an object through SetEntry or AddSection and never call Load, so the
 * path "unused" is never read. Most behaviour sits in tables whose rows are independent, since a
 * new object is built for each row.
 */
#include "config/ini_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "support/scratch_dir.h"

namespace vorlyn {
namespace {

// What remains of one load. The scratch directory is local to loadText and gone by the time a test
// sees this, so checks may query only what the object holds in memory.
struct Loaded {
  CIniFile ini;
  bool result;
  std::string console;
};

Loaded loadText(const std::string& content) {
  vorlyn::testing::ScratchDir dir;
  // Built before the capture starts, so the console text compared later comes from Load alone.
  CIniFile ini(dir.write("settings.ini", content));
  ::testing::internal::CaptureStdout();
  const bool result = ini.Load();
  // GetCapturedStdout also ends the capture. GoogleTest allows one stdout capture at a time, so
  // without this the next table row could not start its own.
  return {std::move(ini), result, ::testing::internal::GetCapturedStdout()};
}

struct StringCase {
  const char* content;
  const char* section;
  const char* entry;
  const char* expected;  // the default is "<default>"
};

// Names and values are not trimmed: "c = 5" splits at the first "=" into the entry "c " and the
// value " 5", so asking for "c" gives the default. Later "=" signs and a ";" after the "=" belong
// to the value. One carriage return before the line feed is dropped, a second one stays. "[S"
// without its bracket opens no section, so the entry after it lands in the nameless section "". A
// section name runs to the last "]", as "A]B" shows.
TEST(IniFile, StringValuesAsWritten) {
  const std::vector<StringCase> cases = {
      {"[ClusterParams]\nc = 5\n", "ClusterParams", "c ", " 5"},
      {"[ClusterParams]\nc = 5\n", "ClusterParams", "c", "<default>"},
      {"[clusterparams]\nC=7\n", "ClusterParams", "c", "7"},
      {"[Reference]\nfile=genome.fa ; reference\n", "Reference", "file", "genome.fa ; reference"},
      {"[S]\nx=1=2\n", "S", "x", "1=2"},
      {"[S]\nx=\n", "S", "x", ""},
      {"[S]\n=nameless\n", "S", "", "nameless"},
      {"[A]B]\nk=v\n", "A]B", "k", "v"},
      {"[A]\n]A[\nk=v\n", "A", "k", "v"},
      {"  [Query]\nfile1=q.fa\n", "Query", "file1", "q.fa"},
      {"[S]\r\nk=v\r\n", "S", "k", "v"},
      {"[S]\nk=v\r\r\n", "S", "k", "v\r"},
      {"[S]\nk=v", "S", "k", "v"},
      {"k=before\n[S]\n", "", "k", "before"},
      {"[S]\nk=1\n[T]\nk=2\n", "S", "k", "1"},
      {"[S]\nk=1\nK=2\n", "S", "k", "2"},
      {"[S]\nno special character\nk=v\n", "S", "k", "v"},
      {"[S\nk=v\n", "", "k", "v"},
      {"[S]\nk=v\n", "s ", "k", "<default>"},
      {"[S]\nk=v\n", "S", "k2", "<default>"},
      {"[]\nk=v\n", "", "k", "v"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    const Loaded loaded = loadText(c.content);
    // The default differs from every expected value except where a row expects the default itself,
    // so "x=" yielding "" proves an entry that exists with an empty value.
    EXPECT_EQ(loaded.ini.StringValue(c.section, c.entry, "<default>"), c.expected);
    EXPECT_EQ(loaded.console, "");
  }
}

struct LoadCase {
  const char* name;
  // A std::string and not a plain pointer, because the nul byte row needs an explicit length: its
  // 7 bytes would otherwise end at the fourth.
  std::string content;
  bool result;
  const char* console;
  std::size_t sectionCount;
};

// Load succeeds only if it stored at least one section and met no line starting with an
// unprintable byte. A nameless section counts, so "a=1" alone succeeds. The printed number is the
// byte as a signed 8-bit value: 0xEF is 239, and 239 - 256 gives -17. One carriage return is
// removed first, so "\r\n" is a blank line while "\r\r\n" still starts with character 13.
TEST(IniFile, LoadResultAndStopOnUnprintableLineStart) {
  const std::vector<LoadCase> cases = {
      {"empty file", "", false, "", 0},
      {"only a comment", "; note\n", false, "", 0},
      {"entries without a section line", "a=1\n", true, "", 1},
      {"section without closing bracket", "[A\n", false, "", 0},
      {"tab at line start", "[A]\n\tx=1\n", false, "Failing on char 9\n", 1},
      {"byte order mark", "\xEF\xBB\xBF[A]\n", false, "Failing on char -17\n", 0},
      {"byte 128", "[A]\n\x80\n", false, "Failing on char -128\n", 1},
      {"byte 127", "[A]\n\x7F\n", false, "Failing on char 127\n", 1},
      {"second carriage return", "[A]\n\r\r\n", false, "Failing on char 13\n", 1},
      {"lone carriage return line", "[A]\n\r\n[B]\n", true, "", 2},
      {"nul byte", std::string("[A]\n\0x\n", 7), false, "Failing on char 0\n", 1},
      {"blank lines", "\n\n[A]\n\n", true, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = loadText(c.content);
    EXPECT_EQ(loaded.result, c.result);
    EXPECT_EQ(loaded.console, c.console);
    // A failed load keeps its earlier sections, hence rows with a false result and a count of 1.
    // Names and sections must stay equal in number.
    EXPECT_EQ(loaded.ini.SectionNames().size(), c.sectionCount);
    EXPECT_EQ(loaded.ini.Sections().size(), c.sectionCount);
  }
}

TEST(IniFile, WhatPrecedesTheStopStays) {
  // The space after \x80 ends the hex escape. The second section is well formed, yet it stands
  // after the stop and must not be read, so its entry gives the default -1.
  const Loaded loaded = loadText("[MumParams]\nfilter=3\n\x80 broken\n[ClusterParams]\nc=9\n");
  EXPECT_FALSE(loaded.result);
  EXPECT_EQ(loaded.ini.IntValue("MumParams", "filter", 0), 3);
  EXPECT_EQ(loaded.ini.IntValue("ClusterParams", "c", -1), -1);
}

TEST(IniFile, UnopenablePathsStoreNothing) {
  vorlyn::testing::ScratchDir dir;
  // Covers a missing file, a directory and an empty path. A directory deserves its own row because
  // some systems let a stream open one and fail only on reading.
  for (const std::string& path : {(dir.path() / "missing.ini").string(), dir.path().string(),
                                  std::string()}) {
    SCOPED_TRACE(path);
    CIniFile ini(path);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(ini.Load());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(ini.Sections().empty());
    EXPECT_TRUE(ini.HeaderComments().empty());
    EXPECT_EQ(ini.StringValue("Reference", "file", ""), "");
  }
}

// Leading blanks and one sign are accepted, then digits up to the first other character, so "0x10"
// is 0. Values outside 32 bits keep their low 32 bits: 4294967297 is 2^32 + 1 and becomes 1.
TEST(IniFile, IntegerConversion) {
  const std::vector<std::pair<const char*, std::int32_t>> cases = {
      {"12abc", 12},       {"abc", 0},          {"", 0},          {" -42", -42},
      {"+7", 7},           {"\t 3", 3},         {"0x10", 0},      {"- 5", 0},
      {"007", 7},          {"2147483647", INT32_MAX},             {"-2147483648", INT32_MIN},
      {"2147483648", INT32_MIN},                {"4294967297", 1},
      // the 64-bit conversion saturates first: 0x7fffffffffffffff keeps its low 32 bits
      {"99999999999999999999", -1},             {"-99999999999999999999", 0},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    CIniFile ini("unused");
    ini.SetEntry("S", "k", value);
    // The default 77 appears in no row, so a 0 for "abc" or "" shows that the entry was found and
    // converted, not replaced by the default.
    EXPECT_EQ(ini.IntValue("S", "k", 77), expected);
  }
  CIniFile ini("unused");
  EXPECT_EQ(ini.IntValue("S", "k", -5), -5);
  EXPECT_EQ(ini.IntValue("S", "k", INT32_MIN), INT32_MIN);
}

// Unlike strtod, the conversion takes no hex, "inf" or "nan": "0x10" stops after the 0. An
// exponent without digits is ignored, so "1e+" is 1.
TEST(IniFile, RealConversionIsDecimalOnly) {
  const std::vector<std::pair<const char*, double>> cases = {
      {"2.5", 2.5},     {"1e3", 1000.0},   {"1e", 1.0},     {"1e+", 1.0},  {"1.5e+2z", 150.0},
      {" -.5x", -0.5},  {"5.", 5.0},       {".", 0.0},      {"abc", 0.0},  {"", 0.0},
      {"0x10", 0.0},    {"inf", 0.0},      {"nan", 0.0},    {"+3", 3.0},   {"2E-1", 0.2},
      {"1.2.3", 1.2},   {"-", 0.0},        {"\t4", 4.0},
  };
  for (const auto& [value, expected] : cases) {
    SCOPED_TRACE(value);
    CIniFile ini("unused");
    ini.SetEntry("S", "k", value);
    EXPECT_DOUBLE_EQ(ini.RealValue("S", "k", 9.0), expected);
  }
  // A missing entry yields the default through its six-decimal text.
  CIniFile ini("unused");
  EXPECT_DOUBLE_EQ(ini.RealValue("S", "k", 2.25), 2.25);
  // 1e-7 written with six decimals is "0.000000", which reads back as 0. Callers cannot pass a
  // smaller default than that text can carry.
  EXPECT_DOUBLE_EQ(ini.RealValue("S", "k", 1e-7), 0.0);
  EXPECT_DOUBLE_EQ(ini.RealValue("S", "k", -1.0000004), -1.0);
}

TEST(IniFile, RepeatedSectionsMergeIntoTheFirst) {
  const Loaded loaded = loadText(
      "[Query]\nfile1=a.fa\nreverse1=0\n[Reference]\nfile=r.fa\n"
      "[query]\nfile2=b.fa\nREVERSE1=1\n[QUERY]\nreverse2=1\n");
  const CIniFile& ini = loaded.ini;
  EXPECT_TRUE(loaded.result);
  // Each section line is recorded under its own spelling, even when its entries go elsewhere.
  EXPECT_EQ(ini.SectionNames(), (std::vector<std::string>{"Query", "Reference", "query", "QUERY"}));
  EXPECT_EQ(ini.EntryCount("Query"), 4u);
  EXPECT_EQ(ini.EntryCount("QUERY"), 4u);
  EXPECT_EQ(ini.EntryCount("Missing"), 0u);
  const auto& first = ini.Sections().at(0);
  // REVERSE1=1 replaces the value 0 in place: the entry keeps its position and its first spelling,
  // so the four entries come from five lines less one repeat.
  EXPECT_EQ(first.entryNames, (std::vector<std::string>{"file1", "reverse1", "file2", "reverse2"}));
  EXPECT_EQ(first.entryValues, (std::vector<std::string>{"a.fa", "1", "b.fa", "1"}));
  EXPECT_TRUE(ini.Sections().at(2).entryNames.empty());
  EXPECT_TRUE(ini.Sections().at(3).entryNames.empty());
  EXPECT_EQ(ini.StringValue("query", "File2", ""), "b.fa");
}

// AddSection does not look for an existing name, so "alpha" gets index 1 beside "Alpha" at 0.
// Searches return the first match, which is why SetEntry("alpha", ...) fills section 0 and section
// 1 stays empty. Indexes outside the list, 2 and -1 here, give -1.
TEST(IniFile, Lookups) {
  CIniFile ini("unused");
  EXPECT_EQ(ini.FindSection(""), -1);
  EXPECT_EQ(ini.AddSection("Alpha"), 0);
  EXPECT_EQ(ini.AddSection("alpha"), 1);
  EXPECT_EQ(ini.FindSection("ALPHA"), 0);
  EXPECT_EQ(ini.FindSection("Alph"), -1);
  ini.SetEntry("alpha", "Key", "v");
  EXPECT_EQ(ini.FindEntry(0, "kEY"), 0);
  EXPECT_EQ(ini.FindEntry(0, "Key "), -1);
  EXPECT_EQ(ini.FindEntry(1, "Key"), -1);
  EXPECT_EQ(ini.FindEntry(2, "Key"), -1);
  EXPECT_EQ(ini.FindEntry(-1, "Key"), -1);
  // Only ASCII letters fold.
  ini.SetEntry("alpha", "\xC4", "upper");
  // 0xC4 and 0xE4 differ by 0x20, just as ASCII upper and lower case do, so folding by that bit
  // alone would wrongly match them.
  EXPECT_EQ(ini.FindEntry(0, "\xE4"), -1);
}

// Only the text after the comment character is kept: "x; note" stores " note" and drops the "x".
// Comments before the first section go to the header, and those under a repeated section go to the
// first one of that name.
TEST(IniFile, CommentsAreKeptAsText) {
  const Loaded loaded = loadText("# top\n;second\n[A]\nx; note\n[B]\n#b1\n[a]\n;back in A\n");
  const CIniFile& ini = loaded.ini;
  EXPECT_EQ(ini.HeaderComments(), (std::vector<std::string>{" top", "second"}));
  EXPECT_EQ(ini.Sections().at(0).comments, (std::vector<std::string>{" note", "back in A"}));
  EXPECT_EQ(ini.Sections().at(1).comments, (std::vector<std::string>{"b1"}));
  // A comment character before the "=" makes the whole line a comment.
  const Loaded commented = loadText("[A]\n#k=v\nj;=w\n");
  EXPECT_EQ(commented.ini.EntryCount("A"), 0u);
  EXPECT_EQ(commented.ini.Sections().at(0).comments, (std::vector<std::string>{"k=v", "=w"}));
}

}  // namespace
}  // namespace vorlyn
