#include "export/picture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include "base/fatal.h"
#include "align/block_rows.h"
#include "export/picture_order.h"
#include "export/picture_tree.h"
#include "export/svg_text.h"

namespace vorlyn {
namespace {

constexpr double kPictureWidth = 1200;
constexpr double kDotPlotSide = 760;     // the longer axis of a dot plot
constexpr const char* kForwardColour = "#1f5fbf";
constexpr const char* kReverseColour = "#d6402b";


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

// Vertical placement of the tracks: tall tracks with room between them for a few genomes,
// denser for many, so that 64 genomes still read as separate lines; from kCompactGenomes on a
// thin track each, so that hundreds of genomes still fit a screen or two.
constexpr std::size_t kCompactGenomes = 100;

struct TrackLayout {
  double top = 0;
  double pitch = 0;
  double blockHeight = 0;
  double nameSize = 0;
  double endReach = 0;       // how far a track's end marks stand out of its blocks
  double boundaryReach = 0;  // and its record boundaries
  bool compact = false;
  // Room under a genome's name for its length and records.
  bool details() const { return pitch >= 44; }
  double centre(std::size_t row) const {
    return top + pitch * static_cast<double>(row) + blockHeight / 2;
  }
  double blockTop(std::size_t row) const { return centre(row) - blockHeight / 2; }
  double blockBottom(std::size_t row) const { return centre(row) + blockHeight / 2; }
};

TrackLayout trackLayout(std::size_t genomes) {
  TrackLayout layout;
  layout.top = 78;
  if (genomes >= kCompactGenomes) {
    layout.pitch = 7;
    layout.blockHeight = 4;
    layout.nameSize = 5;
    layout.endReach = 1;
    layout.boundaryReach = 1;
    layout.compact = true;
    return layout;
  }
  layout.pitch = std::clamp(720.0 / static_cast<double>(std::max<std::size_t>(genomes, 1)), 28.0, 96.0);
  layout.blockHeight = std::clamp(std::round(layout.pitch * 0.3), 9.0, 24.0);
  layout.nameSize = std::clamp(std::round(layout.pitch * 0.42), 9.0, 14.0);
  layout.endReach = 3;
  layout.boundaryReach = 4;
  return layout;
}

constexpr std::size_t kLongestName = 28;
constexpr double kTreeLeft = 20;    // the root of the tree drawn beside compact tracks
constexpr double kTreeRight = 200;  // its deepest leaf, where the names begin

// "270 kb, 30 records, 12 flipped": what a track says under its name where there is room.
std::string trackDetails(const Framework& framework, std::size_t genome,
                         const std::vector<bool>& flipped) {
  std::string details = lengthText(framework.genomeLength(genome));
  if (flipped.size() > 1) details += ", " + std::to_string(flipped.size()) + " records";
  const auto turned = std::count(flipped.begin(), flipped.end(), true);
  if (turned > 0) details += ", " + std::to_string(turned) + " flipped";
  if (genome == 0) details = "reference, " + details;
  return details;
}

// The width the genomes' names take beside the tracks, with the details of a genome of several
// records where they stand under its name.
double widestName(const Framework& framework, const TrackLayout& layout,
                  const TrackContents& contents) {
  double widest = 0;
  for (std::size_t genome = 0; genome < framework.sequences.size(); ++genome) {
    // Bold names run wider than the average glyph.
    widest = std::max(widest, 1.12 * textWidth(shortened(genomeName(framework, genome), kLongestName),
                                               layout.nameSize));
    if (layout.details() && contents.records[genome].size() > 1) {
      widest = std::max(widest, textWidth(trackDetails(framework, genome, contents.flipped[genome]), 10));
    }
  }
  return widest;
}

// What the cluster picture is placed by: the tracks' heights and scale, the genomes top to
// bottom, where the names stand, and the tree where it is drawn beside the tracks (compact
// tracks, and a tree of the genomes).
struct PictureFrame {
  TrackLayout layout;
  TrackScale scale;
  std::vector<std::size_t> order;  // genomes top to bottom
  std::optional<PictureTree> tree;
  double nameX = 0;              // where the names end; beside a tree, where they begin
  bool namesAfterTree = false;
};

PictureFrame pictureFrame(const Framework& framework, std::string_view newick,
                          const TrackContents& contents) {
  const std::size_t genomeCount = framework.sequences.size();
  PictureFrame frame;
  frame.layout = trackLayout(genomeCount);
  frame.tree = pictureTree(framework, newick);
  frame.order = frame.tree ? frame.tree->order : trackOrder(framework, {});
  if (!frame.layout.compact) frame.tree.reset();
  const double widest = widestName(framework, frame.layout, contents);
  if (frame.tree) {
    // The names go on from the leaders of the tree's leaves.
    frame.namesAfterTree = true;
    frame.nameX = kTreeRight + 3;
    frame.scale.left = frame.nameX + widest + 12;
  } else {
    frame.scale.left = std::clamp(widest + 24, 96.0, 260.0) + 12;
    frame.nameX = frame.scale.left - 12;
  }
  frame.scale.width = kPictureWidth - frame.scale.left - 28;
  for (std::size_t genome = 0; genome < genomeCount; ++genome) {
    frame.scale.longest = std::max(frame.scale.longest, framework.genomeLength(genome));
  }
  return frame;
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

// arrowheads: whether narrow reverse blocks get them (compact tracks have no room above).
void writeLegend(SvgText& svg, double x, double y, bool arrowheads) {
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
  if (arrowheads) {
    for (const char* fill : {"#7fa7d9", "url(#reverse-hatch)"}) {
      svg << "<rect x=\"" << x + 8 << "\" y=\"" << y - 8 << "\" width=\"2\" height=\"9\" fill=\""
          << fill << "\"/>\n";
    }
    svg << "<path d=\"";
    std::string mark;
    appendReverseMark(mark, x + 9, y - 8);
    svg << mark << "\" fill=\"" << kReverseMarkColour << "\"/>\n";
    svg.text(x + 20, y, "", "narrow block, reverse complement");
  }
  svg << "</g>\n";
}

void writeTitle(SvgText& svg, const Framework& framework, const TrackContents& contents) {
  const std::size_t genomeCount = framework.sequences.size();
  const std::size_t clusters = contents.clusters;
  const std::size_t blocks = contents.blocks.size();
  svg.text(16, 28, "font-size=\"17\" font-weight=\"bold\" fill=\"#222222\"",
           "VORLYN framework: " + std::to_string(genomeCount) + (genomeCount == 1 ? " genome, " : " genomes, ") +
               std::to_string(clusters) + (clusters == 1 ? " cluster" : " clusters") +
               (blocks < clusters
                    ? " in " + std::to_string(blocks) + (blocks == 1 ? " whole block" : " whole blocks")
                    : "") +
               (contents.hidden > 0 ? " (" + std::to_string(contents.hidden) + " of c=" +
                                          std::to_string(framework.c) +
                                          " matched bases or fewer not drawn)"
                                    : ""));
}

// Bands first, so the blocks lie on top of them; a band joins a block in one track to the same
// block in the next and crosses over itself where the two read on opposite strands.
void writeBands(SvgText& svg, const PictureFrame& frame, const std::vector<DrawnBlock>& blocks) {
  const TrackLayout& layout = frame.layout;
  const TrackScale& scale = frame.scale;
  svg << "<g class=\"bands\" fill-opacity=\"0.32\">\n";
  for (std::size_t index = 0; index < blocks.size() && frame.order.size() >= 2; ++index) {
    const DrawnBlock& drawn = blocks[index];
    svg << "<path class=\"band\" fill=\"" << clusterColour(index) << "\" d=\"";
    for (std::size_t row = 0; row + 1 < frame.order.size(); ++row) {
      const std::size_t above = frame.order[row];
      const std::size_t below = frame.order[row + 1];
      const Extent upper = drawn.extents[above];
      const Extent lower = drawn.extents[below];
      const bool crossed = drawn.forward[above] != drawn.forward[below];
      const double upperY = layout.blockBottom(row);
      const double lowerY = layout.blockTop(row + 1);
      const double lowerLeft = scale.x(crossed ? lower.end : lower.start);
      const double lowerRight = scale.x(crossed ? lower.start : lower.end);
      svg << "M" << scale.x(upper.start) << " " << upperY << "L" << scale.x(upper.end) << " "
          << upperY << "L" << lowerRight << " " << lowerY << "L" << lowerLeft << " " << lowerY
          << "Z";
    }
    svg << "\"/>\n";
  }
  svg << "</g>\n";
}

void writeTracks(SvgText& svg, const Framework& framework, const PictureFrame& frame,
                 const TrackContents& contents) {
  const TrackLayout& layout = frame.layout;
  const TrackScale& scale = frame.scale;
  const std::string anchor = frame.namesAfterTree ? "" : "text-anchor=\"end\" ";
  for (std::size_t row = 0; row < frame.order.size(); ++row) {
    const std::size_t genome = frame.order[row];
    const double centre = layout.centre(row);
    const double end = scale.x(framework.genomeLength(genome));
    const double reach = layout.blockHeight / 2 + layout.endReach;
    svg << "<g class=\"track\">\n";
    svg.line(scale.left, centre, end, centre,
             layout.compact ? "stroke=\"#9a9a9a\" stroke-width=\"0.8\"" : "stroke=\"#9a9a9a\" stroke-width=\"1.5\"");
    svg.line(scale.left, centre - reach, scale.left, centre + reach, "stroke=\"#9a9a9a\" stroke-width=\"1\"");
    svg.line(end, centre - reach, end, centre + reach, "stroke=\"#9a9a9a\" stroke-width=\"1\"");
    const double nameY = layout.details() ? centre - 1 : centre + layout.nameSize * 0.35;
    svg.text(frame.nameX, nameY,
             anchor + "font-size=\"" + formatCoordinate(layout.nameSize) + "\" font-weight=\"bold\" fill=\"#222222\"",
             shortened(genomeName(framework, genome), kLongestName));
    if (layout.details()) {
      svg.text(frame.nameX, centre + 13, anchor + "font-size=\"10\" fill=\"#666666\"",
               trackDetails(framework, genome, contents.flipped[genome]));
    }
    svg << "</g>\n";
  }
}

// Blocks in one colour each; a block read on the reverse strand of its genome (against
// the reference) is hatched and outlined as well, so that it shows without colour too. A dark
// outline round a block a few units wide would read as a record boundary, so a narrow reverse
// block is hatched without one and gets a small arrowhead pointing left above its track (not
// over compact tracks, which leave no room for it).
void writeBlock(SvgText& svg, const PictureFrame& frame, const DrawnBlock& drawn, std::size_t index) {
  const TrackLayout& layout = frame.layout;
  std::string reversed;
  std::string narrowReversed;
  std::string marks;
  svg << "<path class=\"block\" fill=\"" << clusterColour(index) << "\" d=\"";
  for (std::size_t row = 0; row < frame.order.size(); ++row) {
    const std::size_t genome = frame.order[row];
    const Extent extent = drawn.extents[genome];
    // Both edges rounded as they are written, so that the right edge lands where it belongs.
    double left = roundedCoordinate(frame.scale.x(extent.start));
    double width = roundedCoordinate(frame.scale.x(extent.end)) - left;
    if (width < 0.8) {  // a block narrower than a line still shows as one
      left -= (0.8 - width) / 2;
      width = 0.8;
    }
    std::string block;
    appendPoint(block, 'M', left, layout.blockTop(row));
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
    if (!layout.compact) appendReverseMark(marks, left + width / 2, layout.blockTop(row));
  }
  svg << "\"/>\n";
  if (!reversed.empty()) {
    svg << "<path class=\"reverse\" fill=\"url(#reverse-hatch)\" stroke=\"#222222\" "
           "stroke-width=\""
        << (layout.compact ? "0.4" : "0.8") << "\" d=\"" << reversed << "\"/>\n";
  }
  if (!narrowReversed.empty()) {
    svg << "<path class=\"reverse-narrow\" fill=\"url(#reverse-hatch)\" d=\"" << narrowReversed << "\"/>\n";
  }
  if (!marks.empty()) {
    svg << "<path class=\"reverse-mark\" fill=\"" << kReverseMarkColour << "\" d=\"" << marks << "\"/>\n";
  }
}

// A record's name where it fits inside the record beside its track; a flipped record says so
// where that fits too.
void writeRecordName(SvgText& svg, const SequenceRecord& record, bool flipped, double x, double room,
                     double y) {
  const std::string turned = record.name + " (flipped)";
  if (flipped && textWidth(turned, 9) + 4 <= room) {
    svg.text(x + 2, y, "class=\"record-name\"", turned);
  } else if (textWidth(record.name, 9) + 4 <= room) {
    svg.text(x + 2, y, "class=\"record-name\"", record.name);
  }
}

// Record boundaries over the blocks, with the record's name where it fits beside the track.
void writeRecords(SvgText& svg, const PictureFrame& frame, const TrackContents& contents) {
  const TrackLayout& layout = frame.layout;
  const TrackScale& scale = frame.scale;
  svg << "<g class=\"records\" font-size=\"9\" fill=\"#444444\">\n";
  for (std::size_t row = 0; row < frame.order.size(); ++row) {
    const std::size_t genome = frame.order[row];
    const std::vector<SequenceRecord>& records = contents.records[genome];
    if (records.size() < 2) continue;
    const double top = layout.blockTop(row) - layout.boundaryReach;
    const double bottom = layout.blockBottom(row) + layout.boundaryReach;
    for (const double x : boundaryMarks(records, [&](std::int64_t at) { return scale.x(at); })) {
      svg << "<line class=\"record-boundary\" x1=\"" << x << "\" y1=\"" << top << "\" x2=\"" << x
          << "\" y2=\"" << bottom << "\" stroke=\"#111111\" stroke-width=\""
          << (layout.compact ? "0.6" : "1") << "\"/>\n";
    }
    if (layout.pitch < 40) continue;
    for (std::size_t record = 0; record < records.size(); ++record) {
      const double x = scale.x(records[record].start);
      const double room = scale.x(records[record].start + records[record].length) - x;
      writeRecordName(svg, records[record], contents.flipped[genome][record], x, room, bottom + 8);
    }
  }
  svg << "</g>\n";
}

void writeScaleBar(SvgText& svg, const TrackScale& scale, double y) {
  const std::int64_t barLength = roundLength(static_cast<double>(scale.longest) / 5);
  const double barEnd = scale.x(barLength);
  svg << "<g class=\"scale-bar\" stroke=\"#333333\" stroke-width=\"1.5\">\n";
  svg.line(scale.left, y, barEnd, y, "");
  svg.line(scale.left, y - 5, scale.left, y + 5, "");
  svg.line(barEnd, y - 5, barEnd, y + 5, "");
  svg.text(barEnd + 8, y + 4, "stroke=\"none\" fill=\"#333333\" font-size=\"12\"", lengthText(barLength));
  svg << "</g>\n";
}

}  // namespace

std::string formatCoordinate(double value) {
  std::string out;
  appendCoordinate(out, value);
  return out;
}

TrackScale clusterPictureScale(const Framework& framework, std::string_view tree) {
  return pictureFrame(framework, tree, trackContents(framework)).scale;
}

std::string clusterPicture(const Framework& framework, std::string_view tree) {
  const TrackContents contents = trackContents(framework);
  const PictureFrame frame = pictureFrame(framework, tree, contents);
  const std::size_t rows = frame.order.size();
  const double scaleBarY = frame.layout.blockBottom(rows == 0 ? 0 : rows - 1) + 40;

  SvgText svg;
  svg.open(kPictureWidth, scaleBarY + 30, "VORLYN framework");
  svg << "<defs><pattern id=\"reverse-hatch\" width=\"5\" height=\"5\" "
         "patternUnits=\"userSpaceOnUse\" patternTransform=\"rotate(45)\">"
         "<rect width=\"2.2\" height=\"5\" fill=\"#ffffff\" fill-opacity=\"0.7\"/>"
         "</pattern></defs>\n";
  writeTitle(svg, framework, contents);
  writeLegend(svg, 16, 54, !frame.layout.compact);
  if (frame.tree) {
    drawTree(svg, *frame.tree, {kTreeLeft, kTreeRight, frame.layout.centre(0), frame.layout.pitch, scaleBarY});
  }
  writeBands(svg, frame, contents.blocks);
  writeTracks(svg, framework, frame, contents);
  svg << "<g class=\"blocks\">\n";
  for (std::size_t index = 0; index < contents.blocks.size(); ++index) {
    writeBlock(svg, frame, contents.blocks[index], index);
  }
  svg << "</g>\n";
  writeRecords(svg, frame, contents);
  writeScaleBar(svg, frame.scale, scaleBarY);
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

void writePictures(const Framework& framework, std::string_view tree) {
  const std::filesystem::path directory(framework.outputDirectory);
  std::error_code ignored;
  std::filesystem::create_directories(directory, ignored);
  writeWhole(directory / "vorlyn.svg", clusterPicture(framework, tree));
  for (std::size_t query = 1; query < framework.sequences.size(); ++query) {
    writeWhole(directory / ("vorlyn.dotplot" + std::to_string(query) + ".svg"),
               dotPlot(framework, query));
  }
}

}  // namespace vorlyn
