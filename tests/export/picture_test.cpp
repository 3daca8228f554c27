// The pictures: well-formed standalone SVG (checked by Python's XML parser), one track per
// genome, reverse clusters and crossed bands where the strands say so, record boundaries at
// their positions, names escaped, round scale bars, merged dot-plot strokes, the same bytes on
// every call and under any locale, and the files under the output directory. The tracks in the
// tree's order from the reference on (random trees against the turned text order, drawn without
// crossings and with their lengths), a draft's records placed and flipped along the reference,
// and thin tracks with the tree beside them from 100 genomes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <locale>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "export/picture.h"
#include "export/picture_order.h"
#include "export/picture_tree.h"
#include "support/framework_builder.h"
#include "support/run_binary.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;
using testing::mumAt;
using testing::readFile;
using testing::TempDir;

// One start tag of the SVG with its attributes (values as written, entities not expanded).
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::string text;  // the character data right after the tag, up to the next tag
  std::string attribute(const std::string& key) const {
    const auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second;
  }
  double number(const std::string& key) const { return std::stod(attribute(key)); }
};

std::vector<Element> elementsOf(const std::string& svg) {
  std::vector<Element> elements;
  for (std::size_t at = svg.find('<'); at != std::string::npos; at = svg.find('<', at + 1)) {
    if (svg[at + 1] == '/' || svg[at + 1] == '?' || svg[at + 1] == '!') continue;
    Element element;
    std::size_t pos = at + 1;
    while (pos < svg.size() && svg[pos] != ' ' && svg[pos] != '>' && svg[pos] != '/') {
      element.name += svg[pos++];
    }
    while (pos < svg.size() && svg[pos] != '>') {
      while (pos < svg.size() && (svg[pos] == ' ' || svg[pos] == '\n' || svg[pos] == '/')) ++pos;
      const std::size_t equals = svg.find('=', pos);
      if (svg[pos] == '>' || equals == std::string::npos) break;
      const std::string key = svg.substr(pos, equals - pos);
      const std::size_t close = svg.find('"', equals + 2);
      element.attributes[key] = svg.substr(equals + 2, close - equals - 2);
      pos = close + 1;
    }
    const std::size_t next = svg.find('<', pos);
    element.text = svg.substr(pos + 1, next - pos - 1);
    elements.push_back(std::move(element));
  }
  return elements;
}

std::vector<Element> withClass(const std::string& svg, const std::string& className) {
  std::vector<Element> found;
  for (Element& element : elementsOf(svg)) {
    if (element.attribute("class") == className) found.push_back(std::move(element));
  }
  return found;
}

struct Point {
  double x;
  double y;
};

// The subpaths of a path's d attribute as lists of absolute points (M, L, h, v and Z as this
// writer uses them).
std::vector<std::vector<Point>> subpathsOf(const std::string& d) {
  std::vector<std::vector<Point>> subpaths;
  std::size_t at = 0;
  auto number = [&]() {
    std::size_t used = 0;
    const double value = std::stod(d.substr(at), &used);
    at += used;
    return value;
  };
  while (at < d.size()) {
    const char command = d[at++];
    if (command == 'M' || command == 'L') {
      const double x = number();
      ++at;  // the blank between x and y
      const double y = number();
      if (command == 'M') subpaths.emplace_back();
      subpaths.back().push_back({x, y});
    } else if (command == 'h' || command == 'v') {
      Point next = subpaths.back().back();
      (command == 'h' ? next.x : next.y) += number();
      subpaths.back().push_back(next);
    }
  }
  return subpaths;
}

// Python's XML parser decides well-formedness; every root must be an SVG element. One call
// checks a whole list, as starting the interpreter is the slow part.
bool wellFormedSvg(const std::vector<std::string>& pictures) {
  TempDir directory;
  std::string paths;
  for (std::size_t index = 0; index < pictures.size(); ++index) {
    paths += " '" + directory.write("picture" + std::to_string(index) + ".svg", pictures[index]) + "'";
  }
  const std::string command =
      "python3 -c \"import sys, xml.etree.ElementTree as ET\n"
      "for path in sys.argv[1:]:\n"
      "    assert ET.parse(path).getroot().tag == '{http://www.w3.org/2000/svg}svg', path\"" +
      paths + " 2>/dev/null";
  return std::system(command.c_str()) == 0;
}

bool wellFormedSvg(const std::string& picture) { return wellFormedSvg(std::vector<std::string>{picture}); }

constexpr double kWritten = 0.051;  // coordinates are written with one decimal

// Three genomes: cluster one forward everywhere, cluster two reverse in genome 2 only.
Framework threeGenomes() {
  std::mt19937 random(7);
  Framework framework = frameworkOf({testing::randomBases(random, 1000), testing::randomBases(random, 1200),
                                     testing::randomBases(random, 900)});
  Cluster first(mumAt({10, 110, 20}, 50), 1);
  first.addMum(mumAt({70, 170, 80}, 60));
  Cluster second(mumAt({400, 600, 700}, 40, {1, 1, 0}), 1);
  second.addMum(mumAt({450, 650, 600}, 80, {1, 1, 0}));
  framework.clusters = {first, second};
  framework.mums = {first.members[0], first.members[1], second.members[0], second.members[1]};
  return framework;
}

TEST(ClusterPicture, TheXmlCheckRejectsWhatIsNotWellFormed) {
  const std::string open = "<svg xmlns=\"http://www.w3.org/2000/svg\">";
  EXPECT_TRUE(wellFormedSvg(open + "<text>a &amp; b</text></svg>"));
  EXPECT_FALSE(wellFormedSvg(open + "<text>a & b</text></svg>"));
  EXPECT_FALSE(wellFormedSvg(open + "<g></svg>"));
  EXPECT_FALSE(wellFormedSvg("<svg><text>no namespace</text></svg>"));
}

TEST(ClusterPicture, IsWellFormedSvgWithOneTrackPerGenome) {
  std::mt19937 random(3);
  std::vector<std::string> pictures;
  for (const std::size_t genomes : {1u, 2u, 4u, 9u, 64u}) {
    SCOPED_TRACE(genomes);
    std::vector<std::string> sequences;
    for (std::size_t g = 0; g < genomes; ++g) sequences.push_back(testing::randomBases(random, 300 + 40 * g));
    Framework framework = frameworkOf(sequences);
    std::vector<std::int64_t> starts(genomes, 5);
    Cluster cluster(mumAt(starts, 100), 1);
    framework.clusters = {cluster};
    const std::string svg = clusterPicture(framework);
    pictures.push_back(svg);
    EXPECT_NE(svg.find(": " + std::to_string(genomes) + (genomes == 1 ? " genome, " : " genomes, ") +
                       "1 cluster</text>"),
              std::string::npos);
    EXPECT_EQ(withClass(svg, "track").size(), genomes);
    const auto blocks = withClass(svg, "block");
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(subpathsOf(blocks[0].attribute("d")).size(), genomes);
    const auto bands = withClass(svg, "band");
    EXPECT_EQ(bands.size(), genomes > 1 ? 1u : 0u);
    if (genomes > 1) {
      EXPECT_EQ(subpathsOf(bands[0].attribute("d")).size(), genomes - 1);
    }
  }
  EXPECT_TRUE(wellFormedSvg(pictures));
}

TEST(ClusterPicture, BlocksSpanTheirClusterInEveryGenome) {
  const Framework framework = threeGenomes();
  const TrackScale scale = clusterPictureScale(framework);
  const auto blocks = withClass(clusterPicture(framework), "block");
  ASSERT_EQ(blocks.size(), 2u);
  // Cluster two: starts 400/600/600 and ends 530/730/740 (its second MUM lies before its first
  // in the reverse genome).
  const std::vector<std::pair<std::int64_t, std::int64_t>> spans = {{400, 530}, {600, 730}, {600, 740}};
  const auto rectangles = subpathsOf(blocks[1].attribute("d"));
  ASSERT_EQ(rectangles.size(), 3u);
  double previousTop = -1;
  for (std::size_t g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    EXPECT_NEAR(rectangles[g][0].x, scale.x(spans[g].first), kWritten);
    EXPECT_NEAR(rectangles[g][1].x, scale.x(spans[g].second), kWritten);
    EXPECT_GT(rectangles[g][0].y, previousTop);  // tracks go down the page in genome order
    previousTop = rectangles[g][0].y;
  }
}

// Clusters that follow one another in every genome, on one strand relative to the reference,
// with no other cluster between them, are drawn as one whole block.
TEST(ClusterPicture, CollinearClustersAreDrawnAsOneWholeBlock) {
  struct Case {
    const char* name;
    std::vector<Cluster> clusters;
    std::size_t blocks;
    std::vector<std::pair<std::int64_t, std::int64_t>> firstBlock;  // per genome
  };
  const std::vector<Case> cases = {
      {"in order in every genome",
       {Cluster(mumAt({10, 110, 20}, 50), 1), Cluster(mumAt({300, 400, 310}, 40), 1)},
       1,
       {{10, 340}, {110, 440}, {20, 350}}},
      {"reverse in one genome, in its reverse order",
       {Cluster(mumAt({10, 110, 500}, 50, {1, 1, 0}), 1),
        Cluster(mumAt({300, 400, 300}, 40, {1, 1, 0}), 1)},
       1,
       {{10, 340}, {110, 440}, {300, 550}}},
      {"another cluster between them in one genome",
       {Cluster(mumAt({10, 110, 20}, 50), 1), Cluster(mumAt({300, 400, 310}, 40), 1),
        Cluster(mumAt({600, 250, 600}, 30), 1)},
       3,
       {{10, 60}, {110, 160}, {20, 70}}},
      {"strands differ in one genome",
       {Cluster(mumAt({10, 110, 20}, 50), 1), Cluster(mumAt({300, 400, 310}, 40, {1, 0, 1}), 1)},
       2,
       {{10, 60}, {110, 160}, {20, 70}}},
      {"overlapping in the reference",
       {Cluster(mumAt({10, 110, 20}, 50), 1), Cluster(mumAt({40, 400, 310}, 40), 1)},
       2,
       {{10, 60}, {110, 160}, {20, 70}}},
  };
  std::mt19937 random(11);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Framework framework = frameworkOf({testing::randomBases(random, 1000),
                                       testing::randomBases(random, 1000),
                                       testing::randomBases(random, 1000)});
    framework.clusters = c.clusters;
    const TrackScale scale = clusterPictureScale(framework);
    const std::string svg = clusterPicture(framework);
    const auto blocks = withClass(svg, "block");
    ASSERT_EQ(blocks.size(), c.blocks);
    EXPECT_EQ(withClass(svg, "band").size(), c.blocks);
    const std::string count = std::to_string(c.clusters.size()) + " clusters";
    EXPECT_NE(svg.find(c.blocks < c.clusters.size()
                           ? count + " in " + std::to_string(c.blocks) +
                                 (c.blocks == 1 ? " whole block" : " whole blocks") + "</text>"
                           : count + "</text>"),
              std::string::npos);
    const auto rectangles = subpathsOf(blocks[0].attribute("d"));
    ASSERT_EQ(rectangles.size(), 3u);
    for (std::size_t g = 0; g < 3; ++g) {
      SCOPED_TRACE(g);
      EXPECT_NEAR(rectangles[g][0].x, scale.x(c.firstBlock[g].first), kWritten);
      EXPECT_NEAR(rectangles[g][1].x, scale.x(c.firstBlock[g].second), kWritten);
    }
  }
}

TEST(ClusterPicture, ReverseBlocksAreHatchedAndTheirBandsCross) {
  const Framework framework = threeGenomes();
  const TrackScale scale = clusterPictureScale(framework);
  const std::string svg = clusterPicture(framework);
  const auto reversed = withClass(svg, "reverse");
  ASSERT_EQ(reversed.size(), 1u);  // only cluster two has a reverse block
  EXPECT_EQ(reversed[0].attribute("fill"), "url(#reverse-hatch)");
  EXPECT_NE(svg.find("<pattern id=\"reverse-hatch\""), std::string::npos);
  const auto hatched = subpathsOf(reversed[0].attribute("d"));
  ASSERT_EQ(hatched.size(), 1u);
  EXPECT_NEAR(hatched[0][0].x, scale.x(600), kWritten);  // genome 2's block of cluster two
  const auto blockRows = subpathsOf(withClass(svg, "block")[1].attribute("d"));
  EXPECT_NEAR(hatched[0][0].y, blockRows[2][0].y, kWritten);

  const auto bands = withClass(svg, "band");
  ASSERT_EQ(bands.size(), 2u);
  // A band runs upper start, upper end, then the lower track's points: to the lower end when
  // both read the same strand, to the lower start (crossing over) when they do not.
  const auto straight = subpathsOf(bands[1].attribute("d"))[0];
  EXPECT_NEAR(straight[2].x, scale.x(730), kWritten);
  EXPECT_NEAR(straight[3].x, scale.x(600), kWritten);
  const auto crossed = subpathsOf(bands[1].attribute("d"))[1];
  EXPECT_NEAR(crossed[0].x, scale.x(600), kWritten);
  EXPECT_NEAR(crossed[1].x, scale.x(730), kWritten);
  EXPECT_NEAR(crossed[2].x, scale.x(600), kWritten);
  EXPECT_NEAR(crossed[3].x, scale.x(740), kWritten);
  for (const auto& band : subpathsOf(bands[0].attribute("d"))) EXPECT_LT(band[3].x, band[2].x);
}

// Whether a colour as written ("#rrggbb") is as dark as the ink of a record boundary; a
// pattern or "none" is not.
bool darkInk(const std::string& colour) {
  if (colour.size() != 7 || colour[0] != '#') return false;
  for (std::size_t channel = 1; channel < 7; channel += 2) {
    if (std::stoi(colour.substr(channel, 2), nullptr, 16) >= 0x66) return false;
  }
  return true;
}

struct Box {
  double left, top, right, bottom;
};

// The outline of every shape drawn in dark ink (dark fill, or a dark stroke round it), one box
// per subpath or line.
std::vector<Box> darkShapes(const std::string& svg) {
  std::vector<Box> boxes;
  for (const Element& element : elementsOf(svg)) {
    const bool darkStroke = darkInk(element.attribute("stroke"));
    if (!darkStroke && !darkInk(element.attribute("fill"))) continue;
    const double halfStroke = darkStroke && !element.attribute("stroke-width").empty()
                                  ? element.number("stroke-width") / 2
                                  : 0.5;
    if (element.name == "line") {
      boxes.push_back({std::min(element.number("x1"), element.number("x2")) - halfStroke,
                       std::min(element.number("y1"), element.number("y2")),
                       std::max(element.number("x1"), element.number("x2")) + halfStroke,
                       std::max(element.number("y1"), element.number("y2"))});
    } else if (element.name == "path") {
      for (const auto& points : subpathsOf(element.attribute("d"))) {
        Box box{points[0].x, points[0].y, points[0].x, points[0].y};
        for (const Point& point : points) {
          box = {std::min(box.left, point.x), std::min(box.top, point.y), std::max(box.right, point.x),
                 std::max(box.bottom, point.y)};
        }
        if (darkStroke) box = {box.left - halfStroke, box.top, box.right + halfStroke, box.bottom};
        boxes.push_back(box);
      }
    }
  }
  return boxes;
}

// A reverse block only a few units wide must not look like the dark vertical tick of a record
// boundary, and must still show its strand without colour: a mark of its own over its track.
TEST(ClusterPicture, NarrowReverseBlocksDoNotLookLikeRecordBoundaries) {
  struct Case {
    std::int64_t length;  // bases of the cluster in every genome; about a unit per 940 bases
    bool reverse;         // genome 1 reads it on the reverse strand
    bool outlined;        // hatched and outlined as a wide reverse block
  };
  const std::vector<Case> cases = {
      {300, true, false}, {2500, true, false}, {4000, true, false}, {8500, true, false}, {20000, true, true},
      {2500, false, false},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.length);
    SCOPED_TRACE(one.reverse);
    Framework framework = frameworkOf({std::string(1000000, 'A'), std::string(1000000, 'C')});
    framework.clusters = {Cluster(mumAt({400000, 600000}, one.length, {1, one.reverse ? 0 : 1}), 1)};
    const std::string svg = clusterPicture(framework);
    EXPECT_TRUE(wellFormedSvg(svg));
    const auto rows = subpathsOf(withClass(svg, "block").at(0).attribute("d"));
    ASSERT_EQ(rows.size(), 2u);
    const Box block{rows[1][0].x, rows[1][0].y, rows[1][1].x, rows[1][2].y};
    // Nothing in dark ink over a narrow block is a bar more than two and a half times as tall
    // as it is wide.
    for (const Box& shape : darkShapes(svg)) {
      if (one.outlined) break;
      if (shape.right < block.left || shape.left > block.right || shape.bottom < block.top ||
          shape.top > block.bottom) {
        continue;
      }
      EXPECT_LT(shape.bottom - shape.top, 2.5 * (shape.right - shape.left))
          << shape.left << " " << shape.top << " " << shape.right << " " << shape.bottom;
    }
    const auto marks = withClass(svg, "reverse-mark");
    EXPECT_EQ(withClass(svg, "reverse").size(), one.outlined ? 1u : 0u);
    ASSERT_EQ(marks.size(), one.reverse && !one.outlined ? 1u : 0u);
    if (!marks.empty()) {
      const auto mark = subpathsOf(marks[0].attribute("d"));
      ASSERT_EQ(mark.size(), 1u);
      for (const Point& point : mark[0]) {
        EXPECT_LT(point.y, block.top);  // above its own track, below the one before
        EXPECT_GT(point.y, rows[0][2].y);
        EXPECT_NEAR(point.x, (block.left + block.right) / 2, 4);
      }
    }
  }
}

TEST(ClusterPicture, RecordBoundariesAreMarkedAtTheirPositions) {
  Framework framework = threeGenomes();
  framework.records = {{},
                       {{"contig_a", 0, 300}, {"contig_b", 300, 200}, {"contig_c", 500, 700}},
                       {{"only", 0, 900}}};
  const TrackScale scale = clusterPictureScale(framework);
  const std::string svg = clusterPicture(framework);
  // contig_b holds no block and goes after the others: the boundaries stand after contig_a
  // (300 bases) and contig_c (700).
  const auto boundaries = withClass(svg, "record-boundary");
  ASSERT_EQ(boundaries.size(), 2u);
  EXPECT_NEAR(boundaries[0].number("x1"), scale.x(300), kWritten);
  EXPECT_NEAR(boundaries[1].number("x1"), scale.x(1000), kWritten);
  // Both marks sit on genome 1's track, between the tracks of genomes 0 and 2.
  const auto rows = subpathsOf(withClass(svg, "block")[0].attribute("d"));
  for (const Element& mark : boundaries) {
    EXPECT_GT(mark.number("y2"), rows[1][0].y);
    EXPECT_LT(mark.number("y1"), rows[1][2].y);
  }
  // The names go where their record is wide enough to hold them.
  std::vector<std::string> names;
  for (const Element& name : withClass(svg, "record-name")) names.push_back(name.text);
  EXPECT_EQ(names, (std::vector<std::string>{"contig_a", "contig_c", "contig_b"}));
}

// A draft with a thousand short contigs gets a comb of marks, each at a record start, never
// two closer than three units.
TEST(ClusterPicture, CrowdedRecordBoundariesShareTheirMarks) {
  Framework framework = frameworkOf({std::string(20000, 'A'), std::string(20000, 'C')});
  std::vector<SequenceRecord> contigs;
  std::vector<double> starts;
  for (std::int64_t start = 0; start < 20000;) {
    const std::int64_t length = start < 5000 ? 5 : 1000;
    contigs.push_back({"contig" + std::to_string(contigs.size()), start, length});
    start += length;
  }
  framework.records = {{}, contigs};
  const TrackScale scale = clusterPictureScale(framework);
  for (const SequenceRecord& contig : contigs) starts.push_back(scale.x(contig.start));
  const std::string svg = clusterPicture(framework);
  const Framework swapped = [&] {
    Framework copy = framework;
    copy.records = {contigs, {}};
    return copy;
  }();
  const std::string plot = dotPlot(swapped, 1);
  for (const std::string* picture : {&svg, &plot}) {
    const auto marks = withClass(*picture, "record-boundary");
    EXPECT_GT(marks.size(), 15u + 30u);  // the 15 long contigs and a comb over the short ones
    EXPECT_LT(marks.size(), 15u + 200u);
    for (std::size_t k = 1; k < marks.size(); ++k) EXPECT_GE(marks[k].number("x1") - marks[k - 1].number("x1"), 2.95);
  }
  for (const Element& mark : withClass(svg, "record-boundary")) {
    const double x = mark.number("x1");
    EXPECT_TRUE(std::any_of(starts.begin(), starts.end(), [&](double start) { return std::fabs(start - x) < kWritten; }))
        << x;
  }
}

TEST(ClusterPicture, NamesAreEscaped) {
  Framework framework = threeGenomes();
  framework.paths[0] = "/data/a<b&c\"d'.fa";
  framework.paths[1] = "M\xC3\xBCller.fasta";  // well-formed UTF-8 stays as it is
  framework.paths[2] = "bad\xFF\x01name.fa";  // bytes XML cannot carry become '?'
  framework.records = {{}, {{"x<y>&z", 0, 600}, {"r2", 600, 600}}, {}};
  const std::string svg = clusterPicture(framework);
  EXPECT_TRUE(wellFormedSvg({svg, dotPlot(framework, 1), dotPlot(framework, 2)}));
  EXPECT_NE(svg.find(">a&lt;b&amp;c&quot;d&apos;</text>"), std::string::npos);
  EXPECT_NE(svg.find(">M\xC3\xBCller</text>"), std::string::npos);
  EXPECT_NE(svg.find(">bad??name</text>"), std::string::npos);
  EXPECT_NE(svg.find(">x&lt;y&gt;&amp;z</text>"), std::string::npos);
}

TEST(ClusterPicture, GenomesWithoutRecordsAreNamedByTheirFileOrHeader) {
  Framework framework = threeGenomes();
  framework.paths = {"dir/strainA.fa.gz", "", ""};
  framework.headers = {">ignored", ">NC_1234.5 some description", ""};
  const std::string svg = clusterPicture(framework);
  EXPECT_NE(svg.find(">strainA</text>"), std::string::npos);
  EXPECT_NE(svg.find(">NC_1234.5</text>"), std::string::npos);
  EXPECT_NE(svg.find(">genome 3</text>"), std::string::npos);
}

TEST(ClusterPicture, ScaleBarHasARoundLength) {
  const std::vector<std::pair<std::size_t, std::string>> cases = {
      {1000, "200 bp"}, {9000, "1 kb"}, {270000, "50 kb"}, {2800000, "500 kb"}, {5400000, "1 Mb"},
  };
  for (const auto& [length, label] : cases) {
    SCOPED_TRACE(length);
    Framework framework = frameworkOf({std::string(length, 'A'), std::string(length / 2, 'C')});
    const std::string svg = clusterPicture(framework);
    const std::size_t bar = svg.find("<g class=\"scale-bar\"");
    ASSERT_NE(bar, std::string::npos);
    EXPECT_NE(svg.find(">" + label + "</text>", bar), std::string::npos);
  }
}

TEST(ClusterPicture, EmptyClusterListStillGivesAValidPicture) {
  std::mt19937 random(5);
  Framework framework = frameworkOf({testing::randomBases(random, 500), testing::randomBases(random, 400)});
  const std::string svg = clusterPicture(framework);
  const std::string plot = dotPlot(framework, 1);
  EXPECT_TRUE(wellFormedSvg({svg, plot}));
  EXPECT_EQ(withClass(svg, "track").size(), 2u);
  EXPECT_TRUE(withClass(svg, "block").empty());
  EXPECT_NE(svg.find("2 genomes, 0 clusters"), std::string::npos);
  EXPECT_EQ(withClass(plot, "forward").at(0).attribute("d"), "");
}

TEST(ClusterPicture, RegionEntriesAreNotDrawn) {
  Framework framework = threeGenomes();
  Cluster region(mumAt({900, 1100, 880}, 10), 0);
  framework.clusters.push_back(region);
  EXPECT_EQ(withClass(clusterPicture(framework), "block").size(), 2u);
}

// Genomes named by their files (the rows of core.fa take these names), 100 bases each.
Framework namedGenomes(const std::vector<std::string>& files) {
  Framework framework = frameworkOf(std::vector<std::string>(files.size(), std::string(100, 'A')));
  framework.paths = files;
  return framework;
}

std::vector<std::string> namesInOrder(const Framework& framework, const std::vector<std::size_t>& order) {
  std::vector<std::string> names;
  for (const std::size_t genome : order) names.push_back(framework.paths.at(genome));
  return names;
}

// The tracks follow the tree's leaves from the reference on; a tree that is not one of the
// genomes leaves them in input order.
TEST(TrackOrder, FollowsTheTreeFromTheReference) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // the reference first
    const char* newick;
    std::vector<std::string> order;  // of the files, top to bottom
    bool tree;                       // the text is a tree of the genomes
  };
  const std::vector<std::string> four = {"g1.fa", "g2.fa", "g3.fa", "g4.fa"};
  const std::vector<Case> cases = {
      {"turned to start at the reference", four, "(g2,g1,(g3,g4));", {"g1.fa", "g3.fa", "g4.fa", "g2.fa"}, true},
      {"the reference deep inside", {"g1.fa", "g2.fa", "g3.fa", "g4.fa", "g5.fa"},
       "((g3:0.1,(g1:0.2,g5:0.3)0.9:0.1),g2:0.4,g4:0.5);",
       {"g1.fa", "g5.fa", "g2.fa", "g4.fa", "g3.fa"}, true},
      {"the reference first already", four, "(g1:0.1,(g2:0.1,g3:0.1)0.99:0.2,g4:0.3);",
       {"g1.fa", "g2.fa", "g3.fa", "g4.fa"}, true},
      {"the reference last", four, "((g2,g3),g4,g1);", {"g1.fa", "g2.fa", "g3.fa", "g4.fa"}, true},
      {"names as core.fa makes them", {"dir/ref.fa.gz", "my strain.fasta", "b.fna"},
       "(b:1,my_strain:1,ref:1);", {"dir/ref.fa.gz", "b.fna", "my strain.fasta"}, true},
      {"IQ-TREE's names", {"a#1.fa", "b#2.fa", "c#3.fa"}, "(b_2,c_3,a_1);", {"a#1.fa", "b#2.fa", "c#3.fa"}, true},
      {"FastTree's names", {"x(1).fa", "y(2).fa", "z.fa"}, "(z,(y,x));", {"x(1).fa", "z.fa", "y(2).fa"}, true},
      {"no tree", four, "", four, false},
      {"a genome missing", four, "(g1,g2,g3);", four, false},
      {"a leaf twice", four, "(g1,g2,g2,g4);", four, false},
      {"not a tree", four, "((g4,g3),g2,g1;", four, false},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    const Framework framework = namedGenomes(one.files);
    EXPECT_EQ(namesInOrder(framework, trackOrder(framework, one.newick)), one.order);
    EXPECT_EQ(pictureTree(framework, one.newick).has_value(), one.tree);
  }
}

// A random tree over the labels, as a Newick text, with what the test needs to know of it: the
// leaves in text order, each leaf's path from the root, and its length.
struct RandomTree {
  std::string newick;
  std::vector<std::string> leaves;
  std::map<std::string, std::vector<std::pair<int, double>>> paths;  // (node, depth) from the root
  double length = 0;  // every branch's but the root's

  double distance(const std::string& one, const std::string& other) const {
    const auto& a = paths.at(one);
    const auto& b = paths.at(other);
    std::size_t common = 0;
    while (common < a.size() && common < b.size() && a[common].first == b[common].first) ++common;
    return a.back().second + b.back().second - 2 * a[common - 1].second;
  }
};

class TreeMaker {
 public:
  TreeMaker(std::uint32_t seed, bool lengths) : random_(seed), lengths_(lengths) {}

  RandomTree make(std::vector<std::string> labels) {
    std::shuffle(labels.begin(), labels.end(), random_);
    RandomTree tree;
    tree.newick = subtree(labels, 0, labels.size(), {}, 0, tree) + ";";
    return tree;
  }

 private:
  // Two or three children per inner node; lengths in thousandths, written exactly.
  std::string subtree(const std::vector<std::string>& labels, std::size_t from, std::size_t to,
                      std::vector<std::pair<int, double>> path, double depth, RandomTree& tree) {
    path.push_back({node_++, depth});
    if (to - from == 1) {
      tree.leaves.push_back(labels[from]);
      tree.paths[labels[from]] = path;
      return labels[from];
    }
    const std::size_t parts = to - from >= 3 && random_() % 2 == 0 ? 3 : 2;
    std::vector<std::size_t> ends;
    for (std::size_t part = 1; part < parts; ++part) {
      ends.push_back(from + part + random_() % (to - from - parts + 1));
    }
    std::sort(ends.begin(), ends.end());
    for (std::size_t k = 1; k < ends.size(); ++k) ends[k] = std::max(ends[k], ends[k - 1] + 1);
    ends.push_back(to);
    std::string text = "(";
    std::size_t start = from;
    for (const std::size_t end : ends) {
      const int thousandths = 1 + static_cast<int>(random_() % 100);
      const double length = lengths_ ? thousandths / 1000.0 : 0;
      tree.length += length;
      if (start > from) text += ",";
      text += subtree(labels, start, end, path, depth + length, tree);
      if (lengths_) {
        char written[16];
        std::snprintf(written, sizeof written, ":0.%03d", thousandths);
        text += written;
      }
      start = end;
    }
    return text + (lengths_ && random_() % 2 == 0 ? ")0.95" : ")");
  }

  std::mt19937 random_;
  bool lengths_;
  int node_ = 0;
};

std::vector<std::string> labelsOf(std::size_t genomes) {
  std::vector<std::string> labels;
  for (std::size_t g = 1; g <= genomes; ++g) labels.push_back("genome" + std::to_string(g));
  return labels;
}

// Hung from the reference's branch, a random tree keeps its leaves' cyclic order, crosses no
// branch over another, and keeps every length: the reference's distance to each leaf, summed
// along the drawn branches, is the tree's.
TEST(TrackOrder, RandomTreesAreDrawnWithoutCrossingsAndWithTheirLengths) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    const bool lengths = seed % 4 != 0;
    const std::size_t genomes = 3 + seed % 11;
    const RandomTree random = TreeMaker(seed, lengths).make(labelsOf(genomes));
    SCOPED_TRACE(random.newick);
    const Framework framework = frameworkOf(std::vector<std::string>(genomes, std::string(50, 'C')));
    const std::optional<PictureTree> tree = pictureTree(framework, random.newick);
    ASSERT_TRUE(tree);
    // The order: the text's leaves turned to start at the reference.
    std::vector<std::string> turned = random.leaves;
    std::rotate(turned.begin(), std::find(turned.begin(), turned.end(), "genome1"), turned.end());
    std::vector<std::string> order;
    for (const std::size_t genome : tree->order) order.push_back("genome" + std::to_string(genome + 1));
    EXPECT_EQ(order, turned);
    EXPECT_EQ(tree->order, trackOrder(framework, random.newick));

    // Every node's leaves take rows next to one another, its own row among them.
    const std::size_t count = tree->nodes.size();
    std::vector<double> lowest(count, 1e9), highest(count, -1), leaves(count, 0);
    std::vector<std::size_t> leafOfRow(genomes, count);
    for (std::size_t node = count; node-- > 0;) {
      const PictureTree::Node& drawn = tree->nodes[node];
      if (node > 0) {
        ASSERT_LT(drawn.parent, node);
      }
      EXPECT_EQ(drawn.parent == kNoNewickNode, node == 0);
      if (drawn.leaf) {
        leafOfRow.at(static_cast<std::size_t>(drawn.row)) = node;
        lowest[node] = highest[node] = drawn.row;
        leaves[node] = 1;
      } else {
        EXPECT_GE(drawn.row, lowest[node]);
        EXPECT_LE(drawn.row, highest[node]);
        EXPECT_EQ(highest[node] - lowest[node] + 1, leaves[node]);
      }
      if (node == 0) continue;
      lowest[drawn.parent] = std::min(lowest[drawn.parent], lowest[node]);
      highest[drawn.parent] = std::max(highest[drawn.parent], highest[node]);
      leaves[drawn.parent] += leaves[node];
      EXPECT_GE(drawn.depth, tree->nodes[drawn.parent].depth);
    }
    EXPECT_EQ(std::count(leafOfRow.begin(), leafOfRow.end(), count), 0);
    EXPECT_EQ(tree->byLength, lengths);
    if (!lengths) {
      for (const std::size_t leaf : leafOfRow) EXPECT_EQ(tree->nodes[leaf].depth, tree->deepest);
      continue;
    }
    double drawnLength = 0;
    for (const PictureTree::Node& node : tree->nodes) {
      if (node.parent != kNoNewickNode) drawnLength += node.depth - tree->nodes[node.parent].depth;
    }
    EXPECT_NEAR(drawnLength, random.length, 1e-9);
    const double reference = tree->nodes[leafOfRow[0]].depth;
    for (std::size_t row = 1; row < genomes; ++row) {
      EXPECT_NEAR(reference + tree->nodes[leafOfRow[row]].depth, random.distance("genome1", order[row]), 1e-9)
          << order[row];
    }
  }
}

// A draft of three records against a reference of one: each record placed by the reference
// position of its longest piece of a block, flipped where most of its bases in blocks read the
// other strand, a record without a block last.
TEST(ClusterPicture, DraftRecordsFollowTheReference) {
  struct Piece {
    std::int64_t reference;  // start in the reference
    std::int64_t draft;      // start in the draft, stored
    std::int64_t length;
    bool reverse;            // the draft reads it on the other strand
  };
  struct Case {
    const char* name;
    std::vector<Piece> clusters;
    std::vector<RecordPlace> places;  // in drawn order
  };
  // c1 [0, 500), c2 [500, 1500), c3 [1500, 2500).
  const std::vector<Case> cases = {
      {"one reversed, one without blocks",
       {{200, 1600, 300, false}, {1500, 700, 300, true}},
       {{2, 0, false}, {1, 1000, true}, {0, 2000, false}}},
      {"the longest piece places a record, the most bases turn it",
       {{100, 600, 300, true}, {2600, 1150, 200, false}, {2400, 1350, 150, false}, {1000, 1700, 200, false}},
       {{1, 0, false}, {2, 1000, false}, {0, 2000, false}}},
      {"two records in one reverse block, by where each piece faces the reference",
       {{1000, 300, 500, true}},
       {{1, 0, true}, {0, 1000, true}, {2, 1500, false}}},
      {"in reference order already", {{100, 100, 200, false}, {900, 800, 300, false}, {2000, 2000, 300, false}},
       {{0, 0, false}, {1, 500, false}, {2, 1500, false}}},
      {"no block at all", {}, {{0, 0, false}, {1, 500, false}, {2, 1500, false}}},
  };
  std::mt19937 random(17);
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    Framework framework = frameworkOf({testing::randomBases(random, 3000), testing::randomBases(random, 2500)});
    framework.records = {{}, {{"c1", 0, 500}, {"c2", 500, 1000}, {"c3", 1500, 1000}}};
    for (const Piece& piece : one.clusters) {
      framework.clusters.emplace_back(mumAt({piece.reference, piece.draft}, piece.length, {1, piece.reverse ? 0 : 1}), 1);
    }
    const std::vector<RecordPlace> places = recordPlaces(framework, 1);
    ASSERT_EQ(places.size(), one.places.size());
    for (std::size_t k = 0; k < places.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(places[k].record, one.places[k].record);
      EXPECT_EQ(places[k].start, one.places[k].start);
      EXPECT_EQ(places[k].flipped, one.places[k].flipped);
    }
    // The reference's records stay as they are whatever its blocks say.
    Framework turned = framework;
    turned.records = {framework.records[1], {}};
    std::swap(turned.sequences[0], turned.sequences[1]);
    const std::vector<RecordPlace> reference = recordPlaces(turned, 0);
    for (std::size_t k = 0; k < reference.size(); ++k) {
      EXPECT_EQ(reference[k].record, k);
      EXPECT_FALSE(reference[k].flipped);
    }
  }
}

// The picture of the first case: the blocks where the records are drawn, the reversed record's
// block turned with it, the boundaries and names in the order drawn.
TEST(ClusterPicture, DraftRecordsAreDrawnWhereTheyArePlaced) {
  std::mt19937 random(19);
  Framework framework = frameworkOf({testing::randomBases(random, 3000), testing::randomBases(random, 2500)});
  framework.records = {{}, {{"c1", 0, 500}, {"c2", 500, 1000}, {"c3", 1500, 1000}}};
  framework.clusters = {Cluster(mumAt({200, 1600}, 300), 1), Cluster(mumAt({1500, 700}, 300, {1, 0}), 1)};
  const TrackScale scale = clusterPictureScale(framework);
  const std::string svg = clusterPicture(framework);
  EXPECT_TRUE(wellFormedSvg(svg));
  // c3's piece [1600, 1900) is drawn at [100, 400); c2's [700, 1000), mirrored in its record,
  // at [1000 + 500, 1000 + 800), read now on the reference's strand: the two follow one another
  // in both tracks, one whole block.
  EXPECT_NE(svg.find("2 clusters in 1 whole block</text>"), std::string::npos);
  const auto blocks = withClass(svg, "block");
  ASSERT_EQ(blocks.size(), 1u);
  const auto rows = subpathsOf(blocks[0].attribute("d"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NEAR(rows[0][0].x, scale.x(200), kWritten);
  EXPECT_NEAR(rows[0][1].x, scale.x(1800), kWritten);
  EXPECT_NEAR(rows[1][0].x, scale.x(100), kWritten);
  EXPECT_NEAR(rows[1][1].x, scale.x(1800), kWritten);
  EXPECT_TRUE(withClass(svg, "reverse").empty());
  EXPECT_TRUE(withClass(svg, "reverse-narrow").empty());
  const auto boundaries = withClass(svg, "record-boundary");
  ASSERT_EQ(boundaries.size(), 2u);
  EXPECT_NEAR(boundaries[0].number("x1"), scale.x(1000), kWritten);
  EXPECT_NEAR(boundaries[1].number("x1"), scale.x(2000), kWritten);
  std::vector<std::string> names;
  for (const Element& name : withClass(svg, "record-name")) names.push_back(name.text);
  EXPECT_EQ(names, (std::vector<std::string>{"c3", "c2 (flipped)", "c1"}));
  EXPECT_NE(svg.find(">2.5 kb, 3 records, 1 flipped</text>"), std::string::npos);
  // The dot plot keeps the records as stored.
  EXPECT_EQ(dotPlot(framework, 1).find("flipped"), std::string::npos);
}

// From 100 genomes on every track is thin and the tree stands beside the tracks, a leaf at
// every track's height, left of the names; below, the tracks keep their height and no tree is
// drawn, and without a tree the tracks keep input order.
TEST(ClusterPicture, CompactTracksFromAHundredGenomesWithTheTreeBeside) {
  struct Case {
    std::size_t genomes;
    bool tree;
    bool compact;
  };
  std::vector<std::string> pictures;
  for (const Case& one : std::vector<Case>{{100, true, true}, {100, false, true}, {99, true, false}, {130, true, true}}) {
    SCOPED_TRACE(one.genomes);
    SCOPED_TRACE(one.tree);
    std::mt19937 random(static_cast<std::uint32_t>(one.genomes));
    std::vector<std::string> sequences;
    for (std::size_t g = 0; g < one.genomes; ++g) sequences.push_back(testing::randomBases(random, 200 + g));
    Framework framework = frameworkOf(sequences);
    framework.clusters = {Cluster(mumAt(std::vector<std::int64_t>(one.genomes, 20), 150), 1)};
    const RandomTree randomTree = TreeMaker(static_cast<std::uint32_t>(one.genomes), true).make(labelsOf(one.genomes));
    const std::string newick = one.tree ? randomTree.newick : "";
    const std::string svg = clusterPicture(framework, newick);
    pictures.push_back(svg);
    const auto tracks = withClass(svg, "track");
    ASSERT_EQ(tracks.size(), one.genomes);
    const double height = elementsOf(svg).at(0).number("height");
    if (one.compact) {
      EXPECT_LT(height, 78 + 8.0 * static_cast<double>(one.genomes) + 80);
    } else {
      EXPECT_GT(height, 28.0 * static_cast<double>(one.genomes));
    }
    // The names in track order: the tree's where there is one.
    const std::vector<std::size_t> order = trackOrder(framework, newick);
    std::vector<std::string> shown;
    for (const Element& text : elementsOf(svg)) {
      if (text.name == "text" && text.text.rfind("genome", 0) == 0) shown.push_back(text.text);
    }
    std::vector<std::string> expected;
    for (const std::size_t genome : order) expected.push_back("genome" + std::to_string(genome + 1));
    EXPECT_EQ(shown, expected);
    const auto branches = withClass(svg, "tree-branches");
    ASSERT_EQ(branches.size(), one.tree && one.compact ? 1u : 0u);
    if (branches.empty()) continue;
    // A horizontal stroke ends at every track's height, and the tree stays left of the names.
    const auto rows = subpathsOf(withClass(svg, "block").at(0).attribute("d"));
    ASSERT_EQ(rows.size(), one.genomes);
    std::vector<double> strokeHeights;
    double rightmost = 0;
    std::size_t vertical = 0;
    for (const auto& stroke : subpathsOf(branches[0].attribute("d"))) {
      ASSERT_EQ(stroke.size(), 2u);
      rightmost = std::max({rightmost, stroke[0].x, stroke[1].x});
      if (stroke[0].y == stroke[1].y) {
        strokeHeights.push_back(stroke[0].y);
      } else {
        ++vertical;
      }
    }
    for (const auto& row : rows) {
      const double centre = row[0].y + (row[2].y - row[0].y) / 2;
      EXPECT_TRUE(std::any_of(strokeHeights.begin(), strokeHeights.end(),
                              [&](double y) { return std::fabs(y - centre) < kWritten; }))
          << centre;
    }
    EXPECT_GE(vertical, 1u);
    EXPECT_LE(vertical, one.genomes - 1);
    for (const Element& text : elementsOf(svg)) {
      if (text.name == "text" && text.text.rfind("genome", 0) == 0) {
        EXPECT_GT(text.number("x"), rightmost);
      }
    }
    EXPECT_EQ(withClass(svg, "tree-scale").size(), 1u);
  }
  EXPECT_TRUE(wellFormedSvg(pictures));
}

TEST(Pictures, BytesAreTheSameOnEveryCallAndUnderAnyLocale) {
  const Framework framework = threeGenomes();
  const std::string picture = clusterPicture(framework);
  const std::string plot = dotPlot(framework, 2);
  EXPECT_EQ(clusterPicture(threeGenomes()), picture);
  EXPECT_EQ(dotPlot(threeGenomes(), 2), plot);

  struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
  };
  const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
  const std::string pictureUnderLocale = clusterPicture(framework);
  const std::string plotUnderLocale = dotPlot(framework, 2);
  std::locale::global(previous);
  EXPECT_EQ(pictureUnderLocale, picture);
  EXPECT_EQ(plotUnderLocale, plot);
}

TEST(Pictures, CoordinatesHaveOneDecimalAndNoNegativeZero) {
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"}, {-0.0, "0"}, {-0.04, "0"}, {12.34, "12.3"}, {12.36, "12.4"},
      {-7.25, "-7.3"}, {1200, "1200"}, {0.96, "1"}, {1e6 + 0.06, "1000000.1"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(formatCoordinate(value), text) << value;
}

// Dot plot geometry from its plot frame: x grows with the reference, y upwards with the query.
struct PlotFrame {
  double left, top, width, height;
  std::int64_t referenceLength, queryLength;
  double x(std::int64_t position) const { return left + width * position / referenceLength; }
  double y(std::int64_t position) const { return top + height - height * position / queryLength; }
};

PlotFrame frameOf(const std::string& plot, const Framework& framework, std::size_t query) {
  const Element frame = withClass(plot, "plot").at(0);
  return {frame.number("x"), frame.number("y"), frame.number("width"), frame.number("height"),
          framework.genomeLength(0), framework.genomeLength(query)};
}

TEST(DotPlot, ForwardMatchesRiseAndReverseMatchesFall) {
  const Framework framework = threeGenomes();
  const std::string plot = dotPlot(framework, 2);
  EXPECT_TRUE(wellFormedSvg(plot));
  const PlotFrame frame = frameOf(plot, framework, 2);
  const auto forward = subpathsOf(withClass(plot, "forward").at(0).attribute("d"));
  const auto reverse = subpathsOf(withClass(plot, "reverse").at(0).attribute("d"));
  ASSERT_EQ(forward.size(), 2u);
  ASSERT_EQ(reverse.size(), 2u);
  // Forward: (10, 20) to (60, 70) in genome 2; reverse: x 400..440 against y 740..700.
  EXPECT_NEAR(forward[0][0].x, frame.x(10), kWritten);
  EXPECT_NEAR(forward[0][0].y, frame.y(20), kWritten);
  EXPECT_NEAR(forward[0][1].x, frame.x(60), kWritten);
  EXPECT_NEAR(forward[0][1].y, frame.y(70), kWritten);
  bool sawFirstReverse = false;
  for (const auto& stroke : reverse) {
    EXPECT_GT(stroke[1].y, stroke[0].y);  // falls to the right (y grows down the page)
    if (std::fabs(stroke[0].x - frame.x(400)) < kWritten) {
      sawFirstReverse = true;
      EXPECT_NEAR(stroke[0].y, frame.y(740), kWritten);
      EXPECT_NEAR(stroke[1].x, frame.x(440), kWritten);
      EXPECT_NEAR(stroke[1].y, frame.y(700), kWritten);
    }
  }
  EXPECT_TRUE(sawFirstReverse);
}

TEST(DotPlot, CollinearMatchesMergeIntoFewStrokes) {
  // 20000 matches of 30 bases, 10 apart, on one diagonal over a 1 Mb reference, and one match on
  // a far diagonal: two strokes, the long one from the first start to the last end.
  Framework framework = frameworkOf({std::string(1000000, 'A'), std::string(1000000, 'C')});
  for (std::int64_t k = 0; k < 20000; ++k) framework.mums.push_back(mumAt({1000 + 40 * k, 5000 + 40 * k}, 30));
  framework.mums.push_back(mumAt({900000, 100000}, 30));
  const std::string plot = dotPlot(framework, 1);
  const PlotFrame frame = frameOf(plot, framework, 1);
  auto strokes = subpathsOf(withClass(plot, "forward").at(0).attribute("d"));
  ASSERT_EQ(strokes.size(), 2u);
  std::sort(strokes.begin(), strokes.end(), [](const auto& a, const auto& b) { return a[0].x < b[0].x; });
  EXPECT_NEAR(strokes[0][0].x, frame.x(1000), kWritten);
  EXPECT_NEAR(strokes[0][1].x, frame.x(1000 + 40 * 19999 + 30), kWritten);
  EXPECT_NEAR(strokes[0][1].y, frame.y(5000 + 40 * 19999 + 30), kWritten);
  EXPECT_LT(plot.size(), 10000u);
}

TEST(DotPlot, RecordBoundariesCrossThePlotAtTheirPositions) {
  Framework framework = threeGenomes();
  framework.records = {{{"chr", 0, 250}, {"plasmid1", 250, 750}},
                       {},
                       {{"c1", 0, 100}, {"c2", 100, 300}, {"c3", 400, 500}}};
  const std::string plot = dotPlot(framework, 2);
  EXPECT_TRUE(wellFormedSvg(plot));
  const PlotFrame frame = frameOf(plot, framework, 2);
  const auto boundaries = withClass(plot, "record-boundary");
  ASSERT_EQ(boundaries.size(), 3u);
  EXPECT_NEAR(boundaries[0].number("x1"), frame.x(250), kWritten);  // vertical, reference
  EXPECT_NEAR(boundaries[0].number("x2"), frame.x(250), kWritten);
  EXPECT_NEAR(boundaries[1].number("y1"), frame.y(100), kWritten);  // horizontal, query
  EXPECT_NEAR(boundaries[2].number("y1"), frame.y(400), kWritten);
  EXPECT_NEAR(boundaries[2].number("x2") - boundaries[2].number("x1"), frame.width, kWritten);
}

TEST(WritePictures, WritesEveryPictureIntoTheOutputDirectory) {
  TempDir directory;
  Framework framework = threeGenomes();
  framework.outputDirectory = (directory.path() / "out" / "nested").string();
  writePictures(framework);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(framework.outputDirectory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"vorlyn.dotplot1.svg", "vorlyn.dotplot2.svg", "vorlyn.svg"}));
  EXPECT_EQ(readFile(framework.outputDirectory + "/vorlyn.svg"), clusterPicture(framework));
  EXPECT_EQ(readFile(framework.outputDirectory + "/vorlyn.dotplot2.svg"), dotPlot(framework, 2));
}

TEST(WritePictures, AnUnwritableDirectoryEndsTheRun) {
  TempDir directory;
  Framework framework = threeGenomes();
  framework.outputDirectory = directory.write("a-file", "not a directory");
  EXPECT_THROW(writePictures(framework), FatalError);
}

// A whole run asks for the pictures in section [Export]; without it none is written.
TEST(WritePictures, ARunWritesThemWhenExportAsksForThem) {
  const std::string example = std::string(VORLYN_SOURCE_DIR) + "/examples/klebsiella/";
  const std::string ini = "[ClusterParams]\np=300000\nq=10\nd=500\nc=100\n"
                          "[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n"
                          "[Reference]\nfile=" + example + "HS11286.fa\n"
                          "[Query]\nfile1=" + example + "MGH78578.fa\nreverse1=0\n"
                          "file2=" + example + "Kp1084.fa\nreverse2=1\n";
  for (const bool asked : {false, true}) {
    SCOPED_TRACE(asked);
    TempDir directory;
    directory.write("run.ini", ini + (asked ? "[Export]\npicture=1\n" : ""));
    const testing::RunResult result = testing::runVorlynBinary(directory.path().string(), "run.ini");
    ASSERT_EQ(result.status, 0) << result.out << result.err;
    const std::filesystem::path output = directory.path() / "output";
    EXPECT_EQ(std::filesystem::exists(output / "vorlyn.svg"), asked);
    EXPECT_EQ(std::filesystem::exists(output / "vorlyn.dotplot2.svg"), asked);
    EXPECT_FALSE(std::filesystem::exists(output / "vorlyn.dotplot3.svg"));
    if (asked) {
      const std::string svg = readFile((output / "vorlyn.svg").string());
      EXPECT_TRUE(wellFormedSvg(svg));
      EXPECT_EQ(withClass(svg, "track").size(), 3u);
      EXPECT_NE(svg.find(">Kp1084</text>"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace vorlyn
