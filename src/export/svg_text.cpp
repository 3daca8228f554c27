/*
 * Makes the pieces an SVG drawing is put together from: rounded coordinates, path commands,
 * XML-ready text and whole elements. appendPoint and appendStep print their numbers through
 * appendCoordinate, to a tenth. escapeXml and shortened both step through text by
 * xmlCharacterLength, so neither splits a valid character. On an SvgText, open comes first, then
 * the elements, and finish last, as it closes the root and gives the buffer away.
 */
#include "export/svg_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "base/decimal.h"

namespace vorlyn {

// Works in whole tenths: 12.34 gives 12.3, 5.0 gives 5, and -0.04 gives 0 without a sign.
void appendCoordinate(std::string& out, double value) {
  long long tenths = std::llround(value * 10.0);
  // The sign is written apart because -0.5 has the whole part 0, which would lose it.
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

// The value as appendCoordinate prints it, for positions that must agree with the printed ones.
double roundedCoordinate(double value) { return static_cast<double>(std::llround(value * 10.0)) / 10.0; }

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
  // Checks no bounds: at must lie inside the text, and later bytes are read only after the length
  // test below.
  const auto byte = [&](std::size_t offset) { return static_cast<unsigned char>(text[at + offset]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') ? 1 : 0;
  std::size_t length = 0;
  // The range of the second byte, narrowed below to refuse overlong forms (E0, F0) and code points
  // above U+10FFFF (F4).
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
  // U+FFFE and U+FFFF are well-formed UTF-8, but XML does not allow them.
  if (lead == 0xEF && byte(1) == 0xBF && (byte(2) == 0xBE || byte(2) == 0xBF)) return 0;
  return length;
}

// Each refused byte becomes one question mark and the scan resumes at the next byte, so the bytes
// 41 FF 42 give A?B.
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

// The ellipsis counts towards the limit: at 5, abcdef becomes abcd and the ellipsis, while abcde
// stays whole. A limit of 0 never cuts.
std::string shortened(const std::string& name, std::size_t maxCharacters) {
  std::size_t characters = 0;
  std::size_t at = 0;
  while (at < name.size()) {
    // A refused byte counts as one character, as escapeXml prints it; a step of 0 would loop
    // forever.
    const std::size_t length = std::max<std::size_t>(1, xmlCharacterLength(name, at));
    if (characters + 1 == maxCharacters && at + length < name.size()) {
      return name.substr(0, at) + "\xE2\x80\xA6";
    }
    at += length;
    ++characters;
  }
  return name;
}

// An estimate that counts bytes, so a two-byte character is taken as two wide.
double textWidth(std::string_view text, double fontSize) {
  return static_cast<double>(text.size()) * fontSize * kCharacterWidth;
}

// Only the content is escaped; the attributes must already be valid XML.
void SvgText::text(double x, double y, std::string_view attributes, std::string_view content) {
  *this << "<text x=\"" << x << "\" y=\"" << y << "\"" << (attributes.empty() ? "" : " ")
        << attributes << ">" << escapeXml(content) << "</text>\n";
}

void SvgText::line(double x1, double y1, double x2, double y2, std::string_view attributes) {
  *this << "<line x1=\"" << x1 << "\" y1=\"" << y1 << "\" x2=\"" << x2 << "\" y2=\"" << y2
        << "\" " << attributes << "/>\n";
}

// The white rectangle comes first so that later elements are drawn over it.
void SvgText::open(double width, double height, std::string_view title) {
  *this << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
        << height << "\" viewBox=\"0 0 " << width << " " << height << "\" " << kFont
        << " font-size=\"12\">\n<title>" << escapeXml(title) << "</title>\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
}

std::string SvgText::finish() {
  out_ += "</svg>\n";
  return std::move(out_);
}

}  // namespace vorlyn
