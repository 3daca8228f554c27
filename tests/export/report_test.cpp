// The report page, vorlyn.html: its Newick reader and tree drawing, its windows of SNP columns
// and the core columns' places on the reference they stand on (against the VCF's positions);
// then whole runs of the binary opened in Debian's Chromium, headless: the table the browser
// shows is vorlyn.summary.tsv row for row, a click on a header sorts it (numbers as numbers),
// the SNP bars count the VCF's SNPs, and a screenshot comes out as large as asked, at 8
// genomes and at 100. The page is the same for any thread count but for how the run was
// started, and says why a part is empty. A test here fails when chromium is missing.
#include "export/report.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "align/alignment.h"
#include "base/programs.h"
#include "export/core_columns.h"
#include "export/formats.h"
#include "export/newick.h"
#include "support/framework_builder.h"
#include "support/genome_set.h"
#include "support/run_binary.h"

namespace vorlyn {
namespace {

namespace fs = std::filesystem;
using testing::readFile;
using testing::runVorlynBinary;
using testing::TempDir;

// The leaf labels of a drawing: text, x and y, in the order drawn.
struct Label {
  std::string text;
  double x = 0;
  double y = 0;
};

std::vector<Label> leafLabels(const std::string& svg) {
  std::vector<Label> labels;
  const std::size_t from = svg.find("<g class=\"leaves\"");
  const std::size_t to = svg.find("</g>", from);
  const std::string leaves = svg.substr(from, to - from);
  const std::regex text("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\">([^<]*)</text>");
  for (auto at = std::sregex_iterator(leaves.begin(), leaves.end(), text);
       at != std::sregex_iterator(); ++at) {
    labels.push_back({(*at)[3].str(), std::stod((*at)[1].str()), std::stod((*at)[2].str())});
  }
  return labels;
}

TEST(ReportTree, LeavesInNewickOrderAtTheirDepthsToScale) {
  // Depths: A 2, B 4, C 0.5, D 1.5; the deepest, B, reaches the drawing's right end.
  const std::string svg = treeDrawing("((A:1,B:3):1,(C:0.5,'<&D>':1.5)0.9:0);");
  const std::vector<Label> labels = leafLabels(svg);
  ASSERT_EQ(labels.size(), 4u) << svg;
  EXPECT_EQ(labels[0].text, "A");
  EXPECT_EQ(labels[1].text, "B");
  EXPECT_EQ(labels[2].text, "C");
  EXPECT_EQ(labels[3].text, "&lt;&amp;D&gt;");
  for (std::size_t k = 1; k < labels.size(); ++k) EXPECT_GT(labels[k].y, labels[k - 1].y);
  // x grows with the depth, to scale: (x - x0) / depth is one factor for all four.
  const double depths[] = {2, 4, 0.5, 1.5};
  const double perUnit = (labels[1].x - labels[0].x) / (depths[1] - depths[0]);
  const double x0 = labels[0].x - perUnit * depths[0];
  for (std::size_t k = 0; k < labels.size(); ++k) {
    EXPECT_NEAR(labels[k].x, x0 + perUnit * depths[k], 0.5) << labels[k].text;
  }
  // A quarter of the deepest, rounded down to 1, 2 or 5 times a power of ten.
  EXPECT_NE(svg.find(">1 substitutions per core column</text>"), std::string::npos) << svg;
  EXPECT_NE(treeDrawing("(A:0.0144,B:0.001);").find(">0.002 substitutions per core column<"),
            std::string::npos);
  EXPECT_EQ(treeDrawing("(A,B"), "");
}

TEST(ReportSnpWindows, EveryColumnCountsOnceInTheWindowOfItsPlace) {
  const ColumnBases snp = kBaseBit | (kBaseBit << 2);  // A and G
  const ColumnBases constant = kBaseBit << 1;          // C only
  const ColumnBases other = kBaseBit | kOtherBit;      // A and an N: no SNP
  struct Case {
    std::int64_t length;
    std::int64_t window;
    std::size_t windows;
  };
  for (const Case& one : std::vector<Case>{
           {12000, 60, 200}, {150, 1, 150}, {201, 2, 101}, {200, 1, 200}, {1, 1, 1}}) {
    SCOPED_TRACE(one.length);
    std::mt19937 random(static_cast<std::uint32_t>(one.length));
    std::vector<std::int64_t> positions;
    std::vector<ColumnBases> bases;
    for (int k = 0; k < 500; ++k) {
      positions.push_back(std::uniform_int_distribution<std::int64_t>(0, one.length - 1)(random));
      bases.push_back(std::vector<ColumnBases>{snp, constant, other}[k % 3]);
    }
    SnpWindows windows = snpWindows(one.length, 200);
    for (std::size_t k = 0; k < positions.size(); ++k) windows.add(positions[k], bases[k]);
    EXPECT_EQ(windows.window, one.window);
    ASSERT_EQ(windows.snps.size(), one.windows);
    ASSERT_EQ(windows.columns.size(), one.windows);
    // Counted again, column by column, into a map of window starts.
    std::map<std::int64_t, std::uint32_t> snps;
    std::map<std::int64_t, std::uint32_t> columns;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      const std::int64_t start = positions[k] - positions[k] % one.window;
      ++columns[start];
      if (k % 3 == 0) ++snps[start];
    }
    for (std::size_t k = 0; k < one.windows; ++k) {
      const auto start = static_cast<std::int64_t>(k) * one.window;
      EXPECT_EQ(windows.snps[k], snps[start]) << start;
      EXPECT_EQ(windows.columns[k], columns[start]) << start;
    }
    // The drawing has a bar for every window with a SNP column, and no other.
    const std::string svg = snpDensityDrawing(windows);
    std::size_t bars = 0;
    for (std::size_t at = svg.find("data-snps="); at != std::string::npos;
         at = svg.find("data-snps=", at + 1)) {
      ++bars;
    }
    EXPECT_EQ(bars,
              static_cast<std::size_t>(std::count_if(
                  snps.begin(), snps.end(), [](const auto& entry) { return entry.second > 0; })));
  }
}

BlockRow row(std::size_t record, std::int64_t start, std::int64_t end, bool forward,
             std::string text) {
  return {true, record, start, end, forward, std::move(text)};
}

AlignmentBlock coreBlock(std::vector<BlockRow> rows) {
  AlignmentBlock made;
  made.rows = std::move(rows);
  made.core = true;
  return made;
}

TEST(ReportCorePlaces, TheCoreColumnsStandWhereTheVcfPutsTheirSnps) {
  // A reference of two records in its file, a (20 bases) then b (16), read reversed: stored
  // as b's reverse complement, then a's. One block in each record, one on either strand, with
  // a gap in a query and in the reference.
  struct Case {
    const char* name;
    bool reversed;
  };
  for (const Case& one : {Case{"forward", false}, Case{"reversed", true}}) {
    SCOPED_TRACE(one.name);
    Framework framework =
        testing::frameworkOf({std::string(36, 'A'), std::string(36, 'A'), std::string(36, 'A')});
    framework.records = {one.reversed
                             ? std::vector<SequenceRecord>{{"b", 0, 16, true}, {"a", 16, 20, true}}
                             : std::vector<SequenceRecord>{{"a", 0, 20}, {"b", 20, 16}},
                         {},
                         {}};
    const std::size_t a = one.reversed ? 1 : 0;
    const std::size_t b = 1 - a;
    const Alignment alignment{{
        coreBlock({row(a, 2, 10, true, "ACGTA-CGT"), row(0, 0, 9, true, "ACCTAACGA"),
                   row(0, 0, 9, true, "ACGTAAC-T")}),
        coreBlock({row(b, 4, 12, false, "GGTTACCA"), row(0, 0, 8, true, "GCTTACCT"),
                   row(0, 0, 8, true, "GGTTACGA")}),
    }};
    const CoreColumns core(framework, alignment);
    std::vector<std::int64_t> positions;
    core.forEachReferencePosition([&positions](std::int64_t place) { positions.push_back(place); });
    const std::vector<ColumnBases> bases = columnBases(core);
    ASSERT_EQ(positions.size(), core.width());
    std::multiset<std::int64_t> snps;
    for (std::size_t k = 0; k < positions.size(); ++k) {
      EXPECT_GE(positions[k], 0);
      EXPECT_LT(positions[k], 36);
      if (snpColumn(bases[k])) snps.insert(positions[k]);
    }
    // The VCF's SNPs, POS within its record, the records in file order: a first.
    TempDir directory;
    writeSnpVcf(framework, alignment, directory.file("out.vcf"));
    std::multiset<std::int64_t> listed;
    const std::string vcf = readFile(directory.file("out.vcf"));
    const std::regex line("\n(a|b)\t([0-9]+)\t");
    for (auto at = std::sregex_iterator(vcf.begin(), vcf.end(), line); at != std::sregex_iterator();
         ++at) {
      listed.insert(((*at)[1].str() == "a" ? 0 : 20) + std::stoll((*at)[2].str()) - 1);
    }
    EXPECT_EQ(snps, listed);
    EXPECT_EQ(snps.size(), 5u);
    // Every place once: the core takes each reference base at most once.
    EXPECT_EQ(std::set<std::int64_t>(positions.begin(), positions.end()).size(), positions.size());
  }
}

// Debian's Chromium, headless, with a profile of its own; a test that needs it fails without it.
class Browser {
 public:
  Browser() : program_(programOnPath("chromium")) {}
  bool installed() const { return !program_.empty(); }
  static std::string missing() {
    return "chromium is not on the PATH: the report's browser tests need Debian's chromium "
           "(bash scripts/install-deps.sh chromium)";
  }

  // The page's DOM once its script has run, opened at fragment ("#sort=bases", or empty).
  std::string dom(const std::string& page, const std::string& fragment) const {
    const std::string out = scratch_.file("dom.html");
    EXPECT_EQ(run({"--dump-dom", url(page) + fragment}, out), 0) << readFile(scratch_.file("err"));
    return out;
  }
  // A screenshot of the page in a window of width by height, as PNG at path.
  int screenshot(const std::string& page, const std::string& path, int width, int height) const {
    return run({"--hide-scrollbars", "--screenshot=" + path,
                "--window-size=" + std::to_string(width) + "," + std::to_string(height), url(page)},
               scratch_.file("out"));
  }

 private:
  static std::string url(const std::string& page) {
    return "file://" + fs::absolute(page).lexically_normal().string();
  }
  int run(std::vector<std::string> arguments, const std::string& out) const {
    // Without a network, Chromium's own connections only fail: they are turned off. The
    // sandbox does not start as root.
    std::vector<std::string> command = {"/usr/bin/timeout",
                                        "120",
                                        program_,
                                        "--headless",
                                        "--disable-gpu",
                                        "--no-first-run",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--disable-quic",
                                        "--user-data-dir=" + scratch_.file("profile")};
    if (::geteuid() == 0) command.push_back("--no-sandbox");
    command.insert(command.end(), arguments.begin(), arguments.end());
    return runProgram(command, scratch_.path().string(), out, scratch_.file("err"));
  }

  std::string program_;
  TempDir scratch_;
};

int check(const std::string& arguments) {
  const std::string command =
      "/usr/bin/python3 '" VORLYN_SOURCE_DIR "/tests/export/check_report.py' " + arguments;
  return std::system(command.c_str());
}

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A PNG's width and height from its header; nothing when the file is no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  const auto number = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      value = value << 8 | static_cast<unsigned char>(bytes[at + k]);
    }
    return value;
  };
  return std::pair{number(16), number(20)};
}

// Copies a screenshot to VORLYN_SCREENSHOTS, when set, for a person to look at.
void keep(const std::string& png, const std::string& name) {
  if (const char* folder = std::getenv("VORLYN_SCREENSHOTS")) {
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fs::copy_file(png, fs::path(folder) / name, fs::copy_options::overwrite_existing, ignored);
  }
}

void expectScreenshot(const Browser& browser, const std::string& page, const std::string& name) {
  const std::string png = fs::path(page).parent_path().string() + "/../" + name;
  ASSERT_EQ(browser.screenshot(page, png, 1400, 3000), 0);
  const std::string bytes = readFile(png);
  const auto size = pngSize(bytes);
  ASSERT_TRUE(size.has_value()) << name << " is no PNG";
  EXPECT_EQ(*size, (std::pair<std::uint32_t, std::uint32_t>{1400, 3000}));
  // A page of tables and pictures: far more than a blank window's few kilobytes.
  EXPECT_GT(bytes.size(), 100000u) << name;
  keep(png, name);
}

// Genomes of one random root: groups of them share substitutions, every genome has its own, and
// the lengths differ (a genome is a prefix of its group's text), so that sorting by bases as text
// and as numbers differ.
std::map<std::string, std::string> relatedGenomes(std::uint32_t seed,
                                                  const std::vector<std::string>& names,
                                                  std::size_t length, std::size_t shortest) {
  std::mt19937 random(seed);
  const auto evolve = [&](std::string text, double share) {
    const auto changes = static_cast<std::size_t>(share * static_cast<double>(text.size()));
    for (std::size_t k = 0; k < changes; ++k) {
      char& base = text[random() % text.size()];
      const std::size_t code = std::string_view("ACGT").find(base);
      base = "ACGT"[(code + 1 + random() % 3) % 4];  // one of the three others
    }
    return text;
  };
  const std::string root = testing::randomBases(random, length);
  const std::vector<std::string> groups = {evolve(root, 0.004), evolve(root, 0.004)};
  std::map<std::string, std::string> genomes;
  for (std::size_t g = 0; g < names.size(); ++g) {
    const std::size_t size = g == 0 ? length : shortest + random() % (length - shortest + 1);
    genomes[names[g]] = evolve(groups[g % 2].substr(0, size), 0.003);
  }
  return genomes;
}

struct ReportRun {
  TempDir directory;
  std::string folder(const std::string& output) const { return directory.file(output); }
  std::string page(const std::string& output) const {
    return directory.file(output + "/vorlyn.html");
  }
};

void writeGenomes(const ReportRun& run, const std::map<std::string, std::string>& genomes) {
  fs::create_directory(run.directory.path() / "genomes");
  for (const auto& [name, sequence] : genomes) {
    run.directory.write("genomes/" + name + ".fa", testing::fastaText(name, sequence));
  }
}

// The checks every page of an aligned run passes in the browser: its rows are the TSV's, in
// the file's order and sorted by a click; its SNP bars count the VCF's SNPs.
void expectPageInBrowser(const Browser& browser, const ReportRun& run, const std::string& output,
                         const std::vector<std::string>& sorts) {
  const std::string page = run.page(output);
  const std::string tsv = quoted(run.folder(output) + "/vorlyn.summary.tsv");
  const std::string dom = browser.dom(page, "");
  EXPECT_EQ(check("rows " + quoted(dom) + " " + tsv), 0);
  EXPECT_EQ(check("density " + quoted(dom) + " " + quoted(run.folder(output) + "/vorlyn.vcf")), 0);
  EXPECT_EQ(check("says " + quoted(dom) + " tree \"substitutions per core column\""), 0);
  for (const std::string& sort : sorts) {
    SCOPED_TRACE(sort);
    const std::string column = sort.substr(0, sort.find(' '));
    EXPECT_EQ(
        check("rows " + quoted(browser.dom(page, "#sort=" + column)) + " " + tsv + " " + sort), 0);
  }
}

TEST(ReportBrowser, EightGenomesAndOneLeftOut) {
  const Browser browser;
  ASSERT_TRUE(browser.installed()) << Browser::missing();
  ReportRun run;
  // A label with markup characters and quotes, and a genome too far to compare.
  writeGenomes(run,
               relatedGenomes(20270104, {"ref", "q<1>&\"x\"", "g2", "g3", "g4", "g5", "g6", "g7"},
                              20000, 17000));
  std::mt19937 random(7);
  run.directory.write("genomes/far.fa",
                      testing::fastaText("far", testing::randomBases(random, 20000)));
  const std::string dir = run.directory.path().string();
  const auto one = runVorlynBinary(dir, "-r genomes/ref.fa -d genomes -o one --threads 1");
  ASSERT_EQ(one.status, 0) << one.err;
  const auto four = runVorlynBinary(dir, "-r genomes/ref.fa -d genomes -o four --threads 4");
  ASSERT_EQ(four.status, 0) << four.err;
  const std::string text = readFile(run.page("one"));
  EXPECT_EQ(testing::runIndependent("vorlyn.html", text),
            testing::runIndependent("vorlyn.html", readFile(run.page("four"))));
  EXPECT_NE(text, readFile(run.page("four")));  // the threads line tells the runs apart
  // No text of the run is markup, and the page loads nothing from elsewhere.
  EXPECT_EQ(text.find("q<1>"), std::string::npos);
  EXPECT_NE(text.find("q&lt;1&gt;&amp;&quot;x&quot;"), std::string::npos);
  const auto count = [&text](const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
      ++found;
    }
    return found;
  };
  EXPECT_EQ(count("http"), count("xmlns=\"http://www.w3.org/2000/svg\""));  // a name, no address
  EXPECT_EQ(count("url("), count("url(#"));  // the pictures' own patterns
  for (const char* outside : {"src=", "<link", "@import", "<iframe", "<object"}) {
    EXPECT_EQ(count(outside), 0u) << outside;
  }
  EXPECT_NE(text.find("<a href=\"vorlyn.core.fa\">"), std::string::npos);
  EXPECT_NE(text.find("<a href=\"vorlyn.dotplot7.svg\">7</a>"), std::string::npos);

  expectPageInBrowser(browser, run, "one", {"snps_to_reference", "-genome", "-distance"});
  const std::string dom = browser.dom(run.page("one"), "");
  EXPECT_EQ(check("says " + quoted(dom) +
                  " genomes \"far genomes/far.fa 1 20000 20000 1.000000 left out shares no sampled "
                  "k-mer\""),
            0)
      << "the row of the genome left out gives its reason";
  expectScreenshot(browser, run.page("one"), "report-8.png");

  // Without alignment the page is written all the same, and says why two sections are empty.
  const auto none = runVorlynBinary(dir, "-r genomes/ref.fa -d genomes -o none --align none");
  ASSERT_EQ(none.status, 0) << none.err;
  const std::string plain = browser.dom(run.page("none"), "");
  EXPECT_EQ(
      check("rows " + quoted(plain) + " " + quoted(run.folder("none") + "/vorlyn.summary.tsv")), 0);
  EXPECT_EQ(check("says " + quoted(plain) +
                  " tree \"No tree: the run aligned no clusters (--align none), and the tree is "
                  "built from the core alignment.\""),
            0);
  EXPECT_EQ(check("says " + quoted(plain) +
                  " snp-density \"No SNP density: the run aligned no clusters (--align none), so "
                  "there is no core alignment to count SNP columns in.\""),
            0);
  EXPECT_EQ(check("says " + quoted(plain) + " synteny \"VORLYN framework: 8 genomes\""), 0);
  // The same settings as an INI file, run into the same folder (vorlyn.html is a file a run
  // may replace): its page names the settings by their keys.
  ASSERT_EQ(
      runVorlynBinary(dir, "-r genomes/ref.fa -d genomes --align none --write-ini run.ini").status,
      0);
  const auto ini = runVorlynBinary(dir, "run.ini -o none");
  ASSERT_EQ(ini.status, 0) << ini.err;
  EXPECT_EQ(check("says " + quoted(run.page("none")) +
                  " tree \"No tree: the run aligned no clusters (doalign=0 in section "
                  "[ClusterParams])\""),
            0);
}

TEST(ReportBrowser, AHundredSmallGenomes) {
  const Browser browser;
  ASSERT_TRUE(browser.installed()) << Browser::missing();
  ReportRun run;
  std::vector<std::string> names;
  for (int g = 0; g < 100; ++g) {
    std::string name = std::to_string(1000 + g);  // s000 .. s099
    name.front() = 's';
    names.push_back(name);
  }
  writeGenomes(run, relatedGenomes(20270105, names, 12000, 9000));
  const auto result = runVorlynBinary(run.directory.path().string(),
                                      "-r genomes/s000.fa -d genomes -o out --threads 4");
  ASSERT_EQ(result.status, 0) << result.err;
  expectPageInBrowser(browser, run, "out",
                      {"bases --unlike-text", "-distance", "-snps_to_reference"});
  expectScreenshot(browser, run.page("out"), "report-100.png");
}

}  // namespace
}  // namespace vorlyn
