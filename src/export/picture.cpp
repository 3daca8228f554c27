#include "export/picture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <vector>

#include "base/decimal.h"
#include "base/fatal.h"
#include "base/member_strands.h"
#include "base/strand.h"
#include "align/alignment.h"

namespace vorlyn {
namespace {

constexpr double kPictureWidth = 1200;
constexpr double kDotPlotSide = 760;     // the longer axis of a dot plot
constexpr double kCharacterWidth = 0.6;  // average glyph width of the sans-serif font, in ems
constexpr const char* kFont = "font-family=\"DejaVu Sans,Helvetica,Arial,sans-serif\"";
constexpr const char* kForwardColour = "#1f5fbf";
constexpr const char* kReverseColour = "#d6402b";

void appendCoordinate(std::string& out, double value) {
  long long tenths = std::llround(value * 10.0);
  if (tenths < 0) {
    out += '-';
    tenths = -tenths;
  }
  appendNumber(out, static_cast<std::int64_t>(tenths / 10));
  if (tenths % 10 != 0) {
    out += '.';
    out += static_cast<char>('0' + tenths % 10);
  }
}

double roundedCoordinate(double value) { return static_cast<double>(std::llround(value * 10.0)) / 10.0; }

// Path commands: a letter and its coordinates.
void appendPoint(std::string& out, char command, double x, double y) {
  out += command;
  appendCoordinate(out, x);
  out += ' ';
  appendCoordinate(out, y);
}

void appendStep(std::string& out, char command, double length) {
  out += command;
  appendCoordinate(out, length);
}

// Length of the well-formed UTF-8 character XML accepts at text[at], 0 for anything else: a
// header may hold any byte, and one stray byte would make the whole picture unreadable.
std::size_t xmlCharacterLength(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (std::size_t offset = 2; offset < length; ++offset) {
    if ((byte(offset) & 0xC0) != 0x80) return 0;
  }
  if (lead == 0xEF && byte(1) == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF)) return 0;
  return length;
}

// Character data or an attribute value: markup characters escaped, bytes XML cannot carry
// shown as "?".
std::string escapeXml(std::string_view text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = xmlCharacterLength(text, at);
    if (length == 0) {
      out += '?';
      ++at;
      continue;
    }
    switch (text[at]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out.append(text, at, length);
    }
    at += length;
  }
  return out;
}

// Cuts a name to at most maxCharacters, marking the cut with an ellipsis; never inside a
// multi-byte character.
std::string shortened(const std::string& name, std::size_t maxCharacters) {
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < name.size()) {
    const std::size_t length = std::max<std::size_t>(1, xmlCharacterLength(name, at));
    if (characters + 1 == maxCharacters && at + length < name.size()) {
      return name.substr(0, at) + "\xE2\x80\xA6";
    }
    at += length;
    ++characters;
  }
  return name;
}

double textWidth(std::string_view text, double fontSize) {
  return static_cast<double>(text.size()) * fontSize * kCharacterWidth;
}

std::string firstWord(std::string_view header) {
  std::size_t from = 0;
  while (from < header.size() && (header[from] == '>' || header[from] == ' ' || header[from] == '\t')) {
    ++from;
  }
  std::size_t to = from;
  while (to < header.size() && header[to] != ' ' && header[to] != '\t' && header[to] != '\r') ++to;
  return std::string(header.substr(from, to - from));
}

// A genome is called by its file name without the directory and the usual endings.
std::string genomeName(const Framework& framework, std::size_t genome) {
  std::string name;
  if (genome < framework.paths.size()) {
    std::filesystem::path path(framework.paths[genome]);
    if (path.extension() == ".gz") path = path.stem();
    static constexpr std::string_view kEndings[] = {".fa",  ".fasta", ".fna",  ".fas",  ".seq",
                                                    ".txt", ".gb",    ".gbk",  ".gbff", ".embl"};
    if (std::find(std::begin(kEndings), std::end(kEndings), path.extension().string()) !=
        std::end(kEndings)) {
      path = path.stem();
    }
    name = path.filename().string();
  }
  if (name.empty() && genome < framework.headers.size()) name = firstWord(framework.headers[genome]);
  if (name.empty()) name = "genome " + std::to_string(genome + 1);
  return name;
}

// The records of a genome; a genome loaded without them is one record named by its header.
std::vector<SequenceRecord> recordsOf(const Framework& framework, std::size_t genome) {
  if (genome < framework.records.size() && !framework.records[genome].empty()) {
    return framework.records[genome];
  }
  SequenceRecord whole;
  if (genome < framework.headers.size()) whole.name = firstWord(framework.headers[genome]);
  if (whole.name.empty()) whole.name = genomeName(framework, genome);
  whole.length = framework.genomeLength(genome);
  return {whole};
}

// The largest of 1, 2, 5 times a power of ten that is at most limit (and at least 1).
std::int64_t roundLength(double limit) {
  std::int64_t best = 1;
  for (std::int64_t power = 1; power <= 1000000000000LL; power *= 10) {
    for (const std::int64_t mantissa : {1, 2, 5}) {
      if (static_cast<double>(mantissa * power) <= limit) best = mantissa * power;
    }
  }
  return best;
}

struct LengthUnit {
  std::int64_t bases;
  const char* name;
};

LengthUnit unitFor(std::int64_t length) {
  if (length >= 1000000) return {1000000, "Mb"};
  if (length >= 1000) return {1000, "kb"};
  return {1, "bp"};
}

// value / unit with the given number of decimals, exactly (value is a multiple of the tick step).
std::string scaledNumber(std::int64_t value, std::int64_t unit, int decimals) {
  std::int64_t factor = 1;
  for (int i = 0; i < decimals; ++i) factor *= 10;
  const std::int64_t scaled = value * factor / unit;
  std::string text = std::to_string(scaled / factor);
  if (decimals > 0) {
    std::string fraction = std::to_string(scaled % factor);
    text += '.' + std::string(static_cast<std::size_t>(decimals) - fraction.size(), '0') + fraction;
  }
  return text;
}

std::string lengthText(std::int64_t bases) {
  const LengthUnit unit = unitFor(bases);
  const int decimals = bases % unit.bases == 0 ? 0 : (bases * 10) % unit.bases == 0 ? 1 : 2;
  return scaledNumber(bases, unit.bases, decimals) + " " + unit.name;
}

// Neighbouring clusters get hues far apart (golden-angle steps), with three lightness levels.
std::string clusterColour(std::size_t index) {
  const double hue = std::fmod(static_cast<double>(index) * 137.50776405003785, 360.0);
  static constexpr double kLightness[] = {0.52, 0.64, 0.42};
  const double lightness = kLightness[index % 3];
  const double saturation = 0.62;
  const double chroma = (1 - std::fabs(2 * lightness - 1)) * saturation;
  const double sector = hue / 60.0;
  const double second = chroma * (1 - std::fabs(std::fmod(sector, 2.0) - 1));
  double red = 0, green = 0, blue = 0;
  switch (static_cast<int>(sector)) {
    case 0: red = chroma; green = second; break;
    case 1: red = second; green = chroma; break;
    case 2: green = chroma; blue = second; break;
    case 3: green = second; blue = chroma; break;
    case 4: red = second; blue = chroma; break;
    default: red = chroma; blue = second; break;
  }
  const double lift = lightness - chroma / 2;
  char text[8];
  std::snprintf(text, sizeof text, "#%02x%02x%02x",
                static_cast<unsigned>(std::lround((red + lift) * 255)),
                static_cast<unsigned>(std::lround((green + lift) * 255)),
                static_cast<unsigned>(std::lround((blue + lift) * 255)));
  return text;
}

// Builds SVG text; every number goes through appendCoordinate, so the bytes never depend on
// the locale or on printf rounding.
class SvgText {
 public:
  SvgText& operator<<(std::string_view text) {
    out_ += text;
    return *this;
  }
  SvgText& operator<<(double value) {
    appendCoordinate(out_, value);
    return *this;
  }
  SvgText& operator<<(int value) {
    out_ += std::to_string(value);
    return *this;
  }

  // <tag x="x" y="y" attributes>escaped text</tag>
  void text(double x, double y, std::string_view attributes, std::string_view content) {
    *this << "<text x=\"" << x << "\" y=\"" << y << "\"" << (attributes.empty() ? "" : " ")
          << attributes << ">" << escapeXml(content) << "</text>\n";
  }
  void line(double x1, double y1, double x2, double y2, std::string_view attributes) {
    *this << "<line x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2 << "\" y2=\"" << y2
          << "\" " << attributes << "/>\n";
  }
  void open(double width, double height, std::string_view title) {
    *this << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
          << height << "\" viewBox=\"0 0 " << width << " " << height << "\" " << kFont
          << " font-size=\"12\">\n<title>" << escapeXml(title) << "</title>\n"
          << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  }
  std::string finish() {
    out_ += "</svg>\n";
    return std::move(out_);
  }

 private:
  std::string out_;
};

// Where one cluster lies in one genome, in forward coordinates.
struct Extent {
  std::int64_t start = 0;
  std::int64_t end = 0;
};

Extent extentIn(const Cluster& cluster, std::size_t genome) {
  const Stretch span = clusterSpan(cluster, genome);
  return {span.start, span.start + span.length};
}

// The picture coordinates of the record boundaries that get a mark. Boundaries closer than
// three units to the last mark (a draft's run of short contigs) share that mark, so that they
// show as a dense comb and not as one black bar.
template <class Place>
std::vector<double> boundaryMarks(const std::vector<SequenceRecord>& records, Place place) {
  constexpr double kMinimumGap = 3;
  std::vector<double> marks;
  for (const SequenceRecord& record : records) {
    if (record.start <= 0) continue;
    const double at = place(record.start);
    if (!marks.empty() && std::fabs(at - marks.back()) < kMinimumGap) continue;
    marks.push_back(at);
  }
  return marks;
}

// The clusters the picture draws: the exports' (no short cluster); hidden counts the short ones.
std::vector<const Cluster*> drawnClusters(const Framework& framework, std::size_t& hidden) {
  std::vector<const Cluster*> clusters;
  hidden = 0;
  for (const Cluster& cluster : framework.clusters) {
    if (cluster.valid == 0 || cluster.members.empty()) continue;
    if (shortCluster(framework, cluster)) {
      ++hidden;
    } else {
      clusters.push_back(&cluster);
    }
  }
  return clusters;
}

// What the picture draws as one block in every track: clusters that follow one another in every
// genome, on one strand relative to the reference, with no other drawn cluster between them,
// as the exports join them into whole blocks. Each genome's extent runs from the first
// member's start to the last member's end there.
struct DrawnBlock {
  std::vector<Extent> extents;  // per genome
  std::vector<bool> forward;    // per genome: read on the strand the reference reads
};

std::vector<DrawnBlock> drawnBlocks(const std::vector<const Cluster*>& clusters,
                                    std::size_t genomeCount) {
  // Reference order, and each cluster's place in the order of its starts in every genome.
  std::vector<const Cluster*> order = clusters;
  std::stable_sort(order.begin(), order.end(), [](const Cluster* left, const Cluster* right) {
    return extentIn(*left, 0).start < extentIn(*right, 0).start;
  });
  std::vector<std::vector<std::size_t>> rank(genomeCount, std::vector<std::size_t>(order.size()));
  for (std::size_t g = 0; g < genomeCount; ++g) {
    std::vector<std::size_t> byStart(order.size());
    for (std::size_t k = 0; k < order.size(); ++k) byStart[k] = k;
    std::stable_sort(byStart.begin(), byStart.end(), [&](std::size_t left, std::size_t right) {
      return extentIn(*order[left], g).start < extentIn(*order[right], g).start;
    });
    for (std::size_t r = 0; r < byStart.size(); ++r) rank[g][byStart[r]] = r;
  }
  const auto forward = [](const Cluster& cluster, std::size_t g) {
    return cluster.forwardIn(g) == cluster.forwardIn(0);
  };
  const auto follows = [&](std::size_t k) {
    const Cluster& one = *order[k];
    const Cluster& next = *order[k + 1];
    for (std::size_t g = 0; g < genomeCount; ++g) {
      if (forward(one, g) != forward(next, g)) return false;
      const Extent a = extentIn(one, g);
      const Extent b = extentIn(next, g);
      if (forward(one, g) ? b.start < a.end || rank[g][k + 1] != rank[g][k] + 1
                          : a.start < b.end || rank[g][k] != rank[g][k + 1] + 1) {
        return false;
      }
    }
    return true;
  };
  std::vector<DrawnBlock> blocks;
  for (std::size_t k = 0; k < order.size(); ++k) {
    if (k == 0 || !follows(k - 1)) {
      DrawnBlock block;
      for (std::size_t g = 0; g < genomeCount; ++g) {
        block.extents.push_back(extentIn(*order[k], g));
        block.forward.push_back(forward(*order[k], g));
      }
      blocks.push_back(std::move(block));
      continue;
    }
    DrawnBlock& block = blocks.back();
    for (std::size_t g = 0; g < genomeCount; ++g) {
      const Extent extent = extentIn(*order[k], g);
      block.extents[g] = {std::min(block.extents[g].start, extent.start),
                          std::max(block.extents[g].end, extent.end)};
    }
  }
  return blocks;
}

// Vertical placement of the tracks: tall tracks with room between them for a few genomes,
// denser for many, so that 64 genomes still read as separate lines.
struct TrackLayout {
  double top = 0;
  double pitch = 0;
  double blockHeight = 0;
  double nameSize = 0;
  double centre(std::size_t genome) const {
    return top + pitch * static_cast<double>(genome) + blockHeight / 2;
  }
  double blockTop(std::size_t genome) const { return centre(genome) - blockHeight / 2; }
  double blockBottom(std::size_t genome) const { return centre(genome) + blockHeight / 2; }
};

TrackLayout trackLayout(std::size_t genomes) {
  TrackLayout layout;
  layout.top = 78;
  layout.pitch = std::clamp(720.0 / static_cast<double>(std::max<std::size_t>(genomes, 1)), 28.0, 96.0);
  layout.blockHeight = std::clamp(std::round(layout.pitch * 0.3), 9.0, 24.0);
  layout.nameSize = std::clamp(std::round(layout.pitch * 0.42), 9.0, 14.0);
  return layout;
}

constexpr std::size_t kLongestName = 28;

double labelColumnWidth(const Framework& framework, double nameSize) {
  double widest = 0;
  for (std::size_t genome = 0; genome < framework.sequences.size(); ++genome) {
    // Bold names run wider than the average glyph.
    widest = std::max(widest, 1.12 * textWidth(shortened(genomeName(framework, genome), kLongestName), nameSize));
  }
  return std::clamp(widest + 24, 96.0, 260.0);
}

// Reverse blocks narrower than this lose their dark outline for an arrowhead above the track.
constexpr double kOutlinedWidth = 10;
constexpr const char* kReverseMarkColour = "#333333";

// The arrowhead over a narrow reverse block: pointing left, as the block reads leftwards
// against the reference; as wide as it is tall, so that it never looks like a boundary mark.
void appendReverseMark(std::string& path, double centre, double blockTop) {
  appendPoint(path, 'M', centre - 3, blockTop - 4.5);
  appendPoint(path, 'L', centre + 3, blockTop - 7.5);
  appendStep(path, 'v', 6);
  path += 'Z';
}

void writeLegend(SvgText& svg, double x, double y) {
  svg << "<g class=\"legend\" font-size=\"11\" fill=\"#333333\">\n";
  svg << "<rect x=\"" << x << "\" y=\"" << y - 9 << "\" width=\"22\" height=\"10\" fill=\"#7fa7d9\"/>\n";
  svg.text(x + 28, y, "", "block, same strand as the reference");
  x += 258;
  svg << "<rect x=\"" << x << "\" y=\"" << y - 9 << "\" width=\"22\" height=\"10\" fill=\"#7fa7d9\"/>\n"
      << "<rect x=\"" << x << "\" y=\"" << y - 9
      << "\" width=\"22\" height=\"10\" fill=\"url(#reverse-hatch)\" stroke=\"#222222\" "
         "stroke-width=\"0.8\"/>\n";
  svg.text(x + 28, y, "", "block, reverse complement");
  x += 196;
  svg << "<path d=\"M" << x << " " << y - 10 << "L" << x + 22 << " " << y + 2 << "L" << x
      << " " << y + 2 << "L" << x + 22 << " " << y - 10
      << "Z\" fill=\"#7fa7d9\" fill-opacity=\"0.45\"/>\n";
  svg.text(x + 28, y, "", "inverted between neighbouring tracks");
  x += 250;
  svg.line(x + 8, y - 12, x + 8, y + 4, "stroke=\"#111111\" stroke-width=\"1.2\"");
  svg.text(x + 16, y, "", "record boundary");
  x += 120;
  for (const char* fill : {"#7fa7d9", "url(#reverse-hatch)"}) {
    svg << "<rect x=\"" << x + 8 << "\" y=\"" << y - 8 << "\" width=\"2\" height=\"9\" fill=\"" << fill
        << "\"/>\n";
  }
  svg << "<path d=\"";
  std::string mark;
  appendReverseMark(mark, x + 9, y - 8);
  svg << mark << "\" fill=\"" << kReverseMarkColour << "\"/>\n";
  svg.text(x + 20, y, "", "narrow block, reverse complement");
  svg << "</g>\n";
}

}  // namespace

std::string formatCoordinate(double value) {
  std::string out;
  appendCoordinate(out, value);
  return out;
}

TrackScale clusterPictureScale(const Framework& framework) {
  const TrackLayout layout = trackLayout(framework.sequences.size());
  TrackScale scale;
  scale.left = labelColumnWidth(framework, layout.nameSize) + 12;
  scale.width = kPictureWidth - scale.left - 28;
  for (std::size_t genome = 0; genome < framework.sequences.size(); ++genome) {
    scale.longest = std::max(scale.longest, framework.genomeLength(genome));
  }
  return scale;
}

std::string clusterPicture(const Framework& framework) {
  const std::size_t genomeCount = framework.sequences.size();
  const TrackLayout layout = trackLayout(genomeCount);
  const TrackScale scale = clusterPictureScale(framework);
  std::size_t hidden = 0;
  const std::vector<const Cluster*> clusters = drawnClusters(framework, hidden);
  const std::vector<DrawnBlock> blocks = drawnBlocks(clusters, genomeCount);
  const std::size_t lastGenome = genomeCount == 0 ? 0 : genomeCount - 1;
  const double scaleBarY = layout.blockBottom(lastGenome) + 40;
  const double height = scaleBarY + 30;

  SvgText svg;
  svg.open(kPictureWidth, height, "VORLYN framework");
  svg << "<defs><pattern id=\"reverse-hatch\" width=\"5\" height=\"5\" "
         "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
         "<rect width=\"2.2\" height=\"5\" fill=\"#ffffff\" fill-opacity=\"0.7\"/>"
         "</pattern></defs>\n";
  svg.text(16, 28, "font-size=\"17\" font-weight=\"bold\" fill=\"#222222\"",
           "VORLYN framework: " + std::to_string(genomeCount) + (genomeCount == 1 ? " genome, " : " genomes, ") +
               std::to_string(clusters.size()) + (clusters.size() == 1 ? " cluster" : " clusters") +
               (blocks.size() < clusters.size()
                    ? " in " + std::to_string(blocks.size()) +
                          (blocks.size() == 1 ? " whole block" : " whole blocks")
                    : "") +
               (hidden > 0 ? " (" + std::to_string(hidden) + " of c=" +
                                 std::to_string(framework.c) +
                                 " matched bases or fewer not drawn)"
                           : ""));
  writeLegend(svg, 16, 54);

  // Bands first, so the blocks lie on top of them; a band joins a block in one track to the same
  // block in the next and crosses over itself where the two read on opposite strands.
  svg << "<g class=\"bands\" fill-opacity=\"0.32\">\n";
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    const DrawnBlock& drawn = blocks[index];
    if (genomeCount < 2) break;
    svg << "<path class=\"band\" fill=\"" << clusterColour(index) << "\" d=\"";
    for (std::size_t genome = 0; genome + 1 < genomeCount; ++genome) {
      const Extent upper = drawn.extents[genome];
      const Extent lower = drawn.extents[genome + 1];
      const bool crossed = drawn.forward[genome] != drawn.forward[genome + 1];
      const double upperY = layout.blockBottom(genome);
      const double lowerY = layout.blockTop(genome + 1);
      const double lowerLeft = scale.x(crossed ? lower.end : lower.start);
      const double lowerRight = scale.x(crossed ? lower.start : lower.end);
      svg << "M" << scale.x(upper.start) << " " << upperY << "L" << scale.x(upper.end) << " "
          << upperY << "L" << lowerRight << " " << lowerY << "L" << lowerLeft << " " << lowerY
          << "Z";
    }
    svg << "\"/>\n";
  }
  svg << "</g>\n";

  for (std::size_t genome = 0; genome < genomeCount; ++genome) {
    const double centre = layout.centre(genome);
    const double end = scale.x(framework.genomeLength(genome));
    const std::vector<SequenceRecord> records = recordsOf(framework, genome);
    svg << "<g class=\"track\">\n";
    svg.line(scale.left, centre, end, centre, "stroke=\"#9a9a9a\" stroke-width=\"1.5\"");
    svg.line(scale.left, centre - layout.blockHeight / 2 - 3, scale.left,
             centre + layout.blockHeight / 2 + 3, "stroke=\"#9a9a9a\" stroke-width=\"1\"");
    svg.line(end, centre - layout.blockHeight / 2 - 3, end, centre + layout.blockHeight / 2 + 3,
             "stroke=\"#9a9a9a\" stroke-width=\"1\"");
    const bool roomForDetails = layout.pitch >= 44;
    const double nameY = roomForDetails ? centre - 1 : centre + layout.nameSize * 0.35;
    svg.text(scale.left - 12, nameY,
             "text-anchor=\"end\" font-size=\"" + formatCoordinate(layout.nameSize) +
                 "\" font-weight=\"bold\" fill=\"#222222\"",
             shortened(genomeName(framework, genome), kLongestName));
    if (roomForDetails) {
      std::string details = lengthText(framework.genomeLength(genome));
      if (records.size() > 1) details += ", " + std::to_string(records.size()) + " records";
      if (genome == 0) details = "reference, " + details;
      svg.text(scale.left - 12, centre + 13, "text-anchor=\"end\" font-size=\"10\" fill=\"#666666\"",
               details);
    }
    svg << "</g>\n";
  }

  // Blocks in one colour each; a block read on the reverse strand of its genome (against
  // the reference) is hatched and outlined as well, so that it shows without colour too. A dark
  // outline round a block a few units wide would read as a record boundary, so a narrow reverse
  // block is hatched without one and gets a small arrowhead pointing left above its track.
  svg << "<g class=\"blocks\">\n";
  for (std::size_t index = 0; index < blocks.size(); ++index) {
    const DrawnBlock& drawn = blocks[index];
    std::string reversed;
    std::string narrowReversed;
    std::string marks;
    svg << "<path class=\"block\" fill=\"" << clusterColour(index) << "\" d=\"";
    for (std::size_t genome = 0; genome < genomeCount; ++genome) {
      const Extent extent = drawn.extents[genome];
      // Both edges rounded as they are written, so that the right edge lands where it belongs.
      double left = roundedCoordinate(scale.x(extent.start));
      double width = roundedCoordinate(scale.x(extent.end)) - left;
      if (width < 0.8) {  // a block narrower than a line still shows as one
        left -= (0.8 - width) / 2;
        width = 0.8;
      }
      std::string block;
      appendPoint(block, 'M', left, layout.blockTop(genome));
      appendStep(block, 'h', width);
      appendStep(block, 'v', layout.blockHeight);
      appendStep(block, 'h', -width);
      block += 'Z';
      svg << block;
      if (drawn.forward[genome]) continue;
      if (width >= kOutlinedWidth) {
        reversed += block;
        continue;
      }
      narrowReversed += block;
      appendReverseMark(marks, left + width / 2, layout.blockTop(genome));
    }
    svg << "\"/>\n";
    if (!reversed.empty()) {
      svg << "<path class=\"reverse\" fill=\"url(#reverse-hatch)\" stroke=\"#222222\" "
             "stroke-width=\"0.8\" d=\""
          << reversed << "\"/>\n";
    }
    if (!narrowReversed.empty()) {
      svg << "<path class=\"reverse-narrow\" fill=\"url(#reverse-hatch)\" d=\"" << narrowReversed
          << "\"/>\n<path class=\"reverse-mark\" fill=\"" << kReverseMarkColour << "\" d=\"" << marks
          << "\"/>\n";
    }
  }
  svg << "</g>\n";

  // Record boundaries over the blocks, with the record's name where it fits beside the track.
  svg << "<g class=\"records\" font-size=\"9\" fill=\"#444444\">\n";
  for (std::size_t genome = 0; genome < genomeCount; ++genome) {
    const std::vector<SequenceRecord> records = recordsOf(framework, genome);
    if (records.size() < 2) continue;
    const double top = layout.blockTop(genome) - 4;
    const double bottom = layout.blockBottom(genome) + 4;
    for (const double x : boundaryMarks(records, [&](std::int64_t at) { return scale.x(at); })) {
      svg << "<line class=\"record-boundary\" x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x
          << "\" y2=\"" << bottom << "\" stroke=\"#111111\" stroke-width=\"1\"/>\n";
    }
    for (const SequenceRecord& record : records) {
      const double x = scale.x(record.start);
      const double room = scale.x(record.start + record.length) - x;
      if (layout.pitch >= 40 && textWidth(record.name, 9) + 4 <= room) {
        svg.text(x + 2, bottom + 8, "class=\"record-name\"", record.name);
      }
    }
  }
  svg << "</g>\n";

  const std::int64_t barLength = roundLength(static_cast<double>(scale.longest) / 5);
  const double barEnd = scale.x(barLength);
  svg << "<g class=\"scale-bar\" stroke=\"#333333\" stroke-width=\"1.5\">\n";
  svg.line(scale.left, scaleBarY, barEnd, scaleBarY, "");
  svg.line(scale.left, scaleBarY - 5, scale.left, scaleBarY + 5, "");
  svg.line(barEnd, scaleBarY - 5, barEnd, scaleBarY + 5, "");
  svg.text(barEnd + 8, scaleBarY + 4, "stroke=\"none\" fill=\"#333333\" font-size=\"12\"",
           lengthText(barLength));
  svg << "</g>\n";
  return svg.finish();
}

namespace {

// One drawn stretch of a dot plot, in picture coordinates.
struct Segment {
  double x1, y1, x2, y2;
  std::int64_t diagonal;  // which half-unit diagonal band it lies on
};

// Collinear matches closer than a picture unit become one segment: a chromosome's tens of
// thousands of MUMs make a few thousand strokes, and the picture looks the same.
std::string mergedSegments(std::vector<Segment> segments) {
  std::sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) {
    if (a.diagonal != b.diagonal) return a.diagonal < b.diagonal;
    if (a.x1 != b.x1) return a.x1 < b.x1;
    return a.x2 < b.x2;
  });
  std::string path;
  std::string previous;
  auto emit = [&](const Segment& segment) {
    std::string stroke;
    appendPoint(stroke, 'M', segment.x1, segment.y1);
    appendPoint(stroke, 'L', segment.x2, segment.y2);
    if (stroke != previous) path += stroke;
    previous = std::move(stroke);
  };
  for (std::size_t at = 0; at < segments.size();) {
    Segment merged = segments[at++];
    while (at < segments.size() && segments[at].diagonal == merged.diagonal &&
           segments[at].x1 <= merged.x2 + 1.0) {
      if (segments[at].x2 > merged.x2) {
        merged.x2 = segments[at].x2;
        merged.y2 = segments[at].y2;
      }
      ++at;
    }
    emit(merged);
  }
  return path;
}

struct DotPlotAxis {
  double origin = 0;   // picture coordinate of position 0
  double direction = 1;  // +1: positions grow to the right; -1: upwards
  double scale = 1;    // picture units per base
  double at(std::int64_t position) const {
    return origin + direction * scale * static_cast<double>(position);
  }
};

// Ticks with their labels along one axis, each with a faint grid line across the plot to the
// far edge.
void writeTicks(SvgText& svg, const DotPlotAxis& axis, std::int64_t length, std::int64_t step,
                const LengthUnit& unit, bool horizontal, double edge, double farEdge) {
  int decimals = 0;
  for (std::int64_t factor = 1; step * factor % unit.bases != 0 && decimals < 6; factor *= 10) {
    ++decimals;
  }
  for (std::int64_t position = 0; position <= length; position += step) {
    const double at = axis.at(position);
    const std::string label = scaledNumber(position, unit.bases, decimals);
    if (horizontal) {
      if (position > 0) svg.line(at, farEdge, at, edge, "stroke=\"#e4e4e4\"");
      svg.line(at, edge, at, edge + 5, "stroke=\"#333333\"");
      svg.text(at, edge + 17, "text-anchor=\"middle\"", label);
    } else {
      if (position > 0) svg.line(edge, at, farEdge, at, "stroke=\"#e4e4e4\"");
      svg.line(edge - 5, at, edge, at, "stroke=\"#333333\"");
      svg.text(edge - 8, at + 4, "text-anchor=\"end\"", label);
    }
  }
}

}  // namespace

std::string dotPlot(const Framework& framework, std::size_t query) {
  const std::int64_t referenceLength = framework.genomeLength(0);
  const std::int64_t queryLength = framework.genomeLength(query);
  const std::int64_t longest = std::max<std::int64_t>({referenceLength, queryLength, 1});
  const double scale = kDotPlotSide / static_cast<double>(longest);
  const double plotWidth = std::max(1.0, scale * static_cast<double>(referenceLength));
  const double plotHeight = std::max(1.0, scale * static_cast<double>(queryLength));
  const std::vector<SequenceRecord> referenceRecords = recordsOf(framework, 0);
  const std::vector<SequenceRecord> queryRecords = recordsOf(framework, query);
  const double left = 92;
  const double top = referenceRecords.size() > 1 ? 96 : 84;
  const double right = queryRecords.size() > 1 ? 44 : 28;
  const double width = std::max(left + plotWidth + right, 640.0);
  const double height = top + plotHeight + 66;
  const DotPlotAxis xAxis{left, 1, scale};
  const DotPlotAxis yAxis{top + plotHeight, -1, scale};
  const std::string referenceName = genomeName(framework, 0);
  const std::string queryName = genomeName(framework, query);

  SvgText svg;
  svg.open(width, height, "VORLYN dot plot: " + queryName + " against " + referenceName);
  svg.text(16, 28, "font-size=\"17\" font-weight=\"bold\" fill=\"#222222\"",
           "VORLYN dot plot: " + shortened(queryName, 40) + " (query " + std::to_string(query) +
               ") against " + shortened(referenceName, 40));

  std::vector<Segment> forward;
  std::vector<Segment> reverse;
  for (const Mum& mum : framework.mums) {
    const bool same = (mum.strands.at(query) != 0) == (mum.strands.at(0) != 0);
    Segment segment{xAxis.at(mum.starts.at(0)), yAxis.at(same ? mum.starts.at(query) : mum.ends.at(query)),
                    xAxis.at(mum.ends.at(0)), yAxis.at(same ? mum.ends.at(query) : mum.starts.at(query)), 0};
    // Along a forward match the query position minus the reference position is fixed, along a
    // reverse one their sum; matches on one diagonal always fall into the same band.
    const std::int64_t diagonal = same ? mum.starts.at(query) - mum.starts.at(0)
                                       : mum.starts.at(0) + mum.ends.at(query);
    segment.diagonal = static_cast<std::int64_t>(std::floor(static_cast<double>(diagonal) * scale * 2));
    (same ? forward : reverse).push_back(segment);
  }

  svg << "<g class=\"legend\" font-size=\"11\" fill=\"#333333\">\n";
  svg.line(16, 52, 40, 52, std::string("stroke=\"") + kForwardColour + "\" stroke-width=\"2.5\"");
  svg.text(46, 56, "", "forward: " + std::to_string(forward.size()) + " MUMs");
  svg.line(210, 52, 234, 52, std::string("stroke=\"") + kReverseColour + "\" stroke-width=\"2.5\"");
  svg.text(240, 56, "", "reverse complement: " + std::to_string(reverse.size()) + " MUMs");
  svg.line(470, 46, 470, 58, "stroke=\"#888888\" stroke-dasharray=\"3 2\"");
  svg.text(478, 56, "", "record boundary");
  svg << "</g>\n";

  svg << "<rect class=\"plot\" x=\"" << left << "\" y=\"" << top << "\" width=\"" << plotWidth
      << "\" height=\"" << plotHeight << "\" fill=\"#fbfbfb\" stroke=\"#333333\"/>\n";

  const std::int64_t step = roundLength(static_cast<double>(longest) / 6);
  const LengthUnit unit = unitFor(longest);
  svg << "<g class=\"ticks\" font-size=\"11\" fill=\"#333333\">\n";
  writeTicks(svg, xAxis, referenceLength, step, unit, true, top + plotHeight, top);
  writeTicks(svg, yAxis, queryLength, step, unit, false, left, left + plotWidth);
  svg << "</g>\n";
  svg.text(left + plotWidth / 2, top + plotHeight + 44,
           "text-anchor=\"middle\" font-size=\"13\" fill=\"#222222\"",
           shortened(referenceName, 40) + ", reference (" + unit.name + ")");
  const double yTitleX = 26;
  const double yTitleY = top + plotHeight / 2;
  svg << "<text x=\"" << yTitleX << "\" y=\"" << yTitleY << "\" transform=\"rotate(-90 " << yTitleX
      << " " << yTitleY << ")\" text-anchor=\"middle\" font-size=\"13\" fill=\"#222222\">"
      << escapeXml(shortened(queryName, 40) + ", query " + std::to_string(query) + " (" + unit.name +
                   ")")
      << "</text>\n";

  // Record boundaries across the plot; names along the top (reference) and right (query).
  svg << "<g class=\"records\" font-size=\"9\" fill=\"#555555\">\n";
  for (const double x : boundaryMarks(referenceRecords, [&](std::int64_t at) { return xAxis.at(at); })) {
    svg << "<line class=\"record-boundary\" x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x
        << "\" y2=\"" << top + plotHeight
        << "\" stroke=\"#888888\" stroke-width=\"0.8\" stroke-dasharray=\"3 2\"/>\n";
  }
  for (const double y : boundaryMarks(queryRecords, [&](std::int64_t at) { return yAxis.at(at); })) {
    svg << "<line class=\"record-boundary\" x1=\"" << left << "\" y1=\"" << y << "\" x2=\""
        << left + plotWidth << "\" y2=\"" << y
        << "\" stroke=\"#888888\" stroke-width=\"0.8\" stroke-dasharray=\"3 2\"/>\n";
  }
  for (const SequenceRecord& record : referenceRecords) {
    const double x = xAxis.at(record.start);
    const double room = scale * static_cast<double>(record.length);
    if (referenceRecords.size() > 1 && textWidth(record.name, 9) + 4 <= room) {
      svg.text(x + room / 2, top - 6, "class=\"record-name\" text-anchor=\"middle\"", record.name);
    }
  }
  for (const SequenceRecord& record : queryRecords) {
    const double y = yAxis.at(record.start);
    const double room = scale * static_cast<double>(record.length);
    if (queryRecords.size() > 1 && textWidth(record.name, 9) + 4 <= room) {
      const double x = left + plotWidth + 12;
      const double middle = y - room / 2;
      svg << "<text class=\"record-name\" x=\"" << x << "\" y=\"" << middle
          << "\" transform=\"rotate(-90 " << x << " " << middle << ")\" text-anchor=\"middle\">"
          << escapeXml(record.name) << "</text>\n";
    }
  }
  svg << "</g>\n";

  svg << "<g fill=\"none\" stroke-width=\"2\" stroke-linecap=\"round\">\n";
  svg << "<path class=\"forward\" stroke=\"" << kForwardColour << "\" d=\"" << mergedSegments(forward)
      << "\"/>\n";
  svg << "<path class=\"reverse\" stroke=\"" << kReverseColour << "\" d=\"" << mergedSegments(reverse)
      << "\"/>\n";
  svg << "</g>\n";
  return svg.finish();
}

namespace {

// The text goes to a temporary name beside the file and takes the file's name only when
// written whole: a picture is never half there.
void writeWhole(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path partial = path.string() + ".part";
  errno = 0;
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (out) out.close();
    if (!out) {
      const int reason = errno;
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      fail("", "ERROR: cannot write picture " + path.string() +
                   (reason != 0 ? " (" + std::string(std::strerror(reason)) + ")" : std::string()));
    }
  }
  std::error_code error;
  std::filesystem::rename(partial, path, error);
  if (error) {
    const std::string reason = error.message();
    std::filesystem::remove(partial, error);
    fail("", "ERROR: cannot write picture " + path.string() + " (" + reason + ")");
  }
}

}  // namespace

void writePictures(const Framework& framework) {
  const std::filesystem::path directory(framework.outputDirectory);
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  writeWhole(directory / "vorlyn.svg", clusterPicture(framework));
  for (std::size_t query = 1; query < framework.sequences.size(); ++query) {
    writeWhole(directory / ("vorlyn.dotplot" + std::to_string(query) + ".svg"),
               dotPlot(framework, query));
  }
}

}  // namespace vorlyn
