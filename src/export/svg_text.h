// The SVG writing the pictures share: numbers written one way whatever the locale, text escaped
// for XML, names cut to a length, and a builder that puts them together.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorlyn {

inline constexpr double kCharacterWidth = 0.6;  // average glyph width of the sans-serif font, in ems
inline constexpr const char* kFont = "font-family=\"DejaVu Sans,Helvetica,Arial,sans-serif\"";

// A picture coordinate: one decimal at most, a point as separator, "-0" never.
void appendCoordinate(std::string& out, double value);
// The value a coordinate is written as.
double roundedCoordinate(double value);

// Path commands: a letter and its coordinates ("M12 3.5"), or a letter and one length ("h-4").
void appendPoint(std::string& out, char command, double x, double y);
void appendStep(std::string& out, char command, double length);

// Length of the well-formed UTF-8 character XML accepts at text[at], 0 for anything else.
std::size_t xmlCharacterLength(std::string_view text, std::size_t at);

// Character data or an attribute value: markup characters escaped, bytes XML cannot carry
// shown as "?".
std::string escapeXml(std::string_view text);

// Cuts a name to at most maxCharacters, marking the cut with an ellipsis; never inside a
// multi-byte character.
std::string shortened(const std::string& name, std::size_t maxCharacters);

double textWidth(std::string_view text, double fontSize);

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

  // <text x="x" y="y" attributes>escaped content</text>
  void text(double x, double y, std::string_view attributes, std::string_view content);
  void line(double x1, double y1, double x2, double y2, std::string_view attributes);
  // The XML declaration, the svg element, its title and a white background.
  void open(double width, double height, std::string_view title);
  std::string finish();

 private:
  std::string out_;
};

}  // namespace vorlyn
