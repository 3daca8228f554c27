/*
 * Turns INI text into sections held in memory and answers typed lookups on them. Load reads the
 * file line by line and passes each entry to SetEntry, which finds or creates the section and
 * keeps its name index in step with the stored names and values. IntValue and RealValue go through
 * StringValue, so a missing entry's default is converted just as a stored text is. The two free
 * functions judge a value's text separately; the lookups do not call them.
 */
#include "config/ini_file.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "base/console.h"

namespace vorlyn {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The longest prefix of text (after leading white space) that is a decimal real number:
// sign, digits with an optional point, an optional exponent. Hexadecimal forms, "inf" and
// "nan" are not numbers in a configuration file.
std::string decimalRealPrefix(const std::string& text) {
  // The result keeps the sign and drops the blanks: " 12.5e3x" gives "12.5e3", "1.5e" gives "1.5",
  // "0x10" gives "0", and "." gives an empty text.
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && isDigit(text[i])) ++i, ++digits;
  }
  if (digits == 0) return {};
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    // An exponent counts only with at least one digit; the scan runs on its own index, so "2e+"
    // leaves i just after the 2.
    std::size_t exponentEnd = i + 1;
    if (exponentEnd < text.size() && (text[exponentEnd] == '+' || text[exponentEnd] == '-')) {
      ++exponentEnd;
    }
    const std::size_t exponentDigits = exponentEnd;
    while (exponentEnd < text.size() && isDigit(text[exponentEnd])) ++exponentEnd;
    if (exponentEnd > exponentDigits) i = exponentEnd;
  }
  return text.substr(start, i - start);
}

}  // namespace

std::string integerTextFault(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t digitsStart = i;
  // The magnitude saturates just above the widest 32-bit value, so no text overflows it.
  constexpr std::int64_t kBeyond = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  while (i < text.size() && isDigit(text[i])) {
    // Capping at 4294967296 keeps the next step at most 42949672969, far inside 64 bits, and still
    // outside the range tested below.
    magnitude = std::min(kBeyond, magnitude * 10 + (text[i] - '0'));
    ++i;
  }
  if (i == digitsStart) return {};
  // "1e6" would read as 1 and "2.5" as 2: the number meant is not the one read.
  if (i < text.size() && (text[i] == '.' || text[i] == 'e' || text[i] == 'E')) {
    return "is not a whole number";
  }
  // The sign is applied before the range test because the range is lopsided: -2147483648 passes
  // while 2147483648 does not.
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) return "does not fit a signed 32-bit integer";
  return {};
}

std::string realTextFault(const std::string& text) {
  const std::string number = decimalRealPrefix(text);
  if (number.empty()) return {};
  // strtod gives infinity for a text such as "1e400", hence the test for a finite value; "1e39" is
  // finite as a double but above FLT_MAX.
  const double value = std::strtod(number.c_str(), nullptr);
  if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(FLT_MAX)) {
    return "does not fit a single-precision number";
  }
  return {};
}

CIniFile::CIniFile(std::string path) : foldCase(true), filePath(std::move(path)) {}

bool CIniFile::Load() {
  failingLine = 0;
  std::ifstream in(filePath);
  if (!in) return false;
  std::string currentSection;
  std::string line;
  std::size_t lineNumber = 0;
  while (std::getline(in, line)) {
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    const char first = line.front();
    // A byte above 127 is negative where char is signed and above 126 where it is unsigned, so
    // both comparisons are needed. A leading tab, 9, also stops the load.
    if (first < 32 || first > 126) {
      printWarning(
          "Failing on char " + std::to_string(static_cast<int>(static_cast<signed char>(first))),
          std::cout);
      failingLine = lineNumber;
      return false;
    }
    // The first of these characters alone decides what the line is: "file=a#b.fa" is an entry with
    // the value "a#b.fa", and "a;b=c" is a comment. A line with none of them is skipped.
    const std::size_t special = line.find_first_of(";#[=");
    if (special == std::string::npos) continue;
    switch (line[special]) {
      case ';':
      case '#': {
        const std::string text = line.substr(special + 1);
        if (sections.empty()) {
          AddHeaderComment(text);
        } else {
          AddSectionComment(currentSection, text);
        }
        break;
      }
      case '=':
        SetEntry(currentSection, line.substr(0, special), line.substr(special + 1));
        break;
      default: {  // '['
        // The last bracket closes the name, so "[a]b]" opens "a]b". Without a closing bracket
        // behind the opening one the line is ignored and later entries go on into the former
        // section.
        const std::size_t close = line.find_last_of(']');
        if (close == std::string::npos || close <= special) break;
        currentSection = line.substr(special + 1, close - special - 1);
        AddSection(currentSection);
        break;
      }
    }
  }
  // A file that opened but stored no section also gives false; FailingLine() is 0 then, as for a
  // file that did not open.
  return !sections.empty();
}

bool CIniFile::NamesEqual(const std::string& left, const std::string& right) const {
  if (left.size() != right.size()) return false;
  if (!foldCase) return left == right;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (lowerAscii(left[i]) != lowerAscii(right[i])) return false;
  }
  return true;
}

// The search runs from the front, so a repeated name yields the first section's index; the later
// ones are reached only by index through Sections().
long CIniFile::FindSection(const std::string& name) const {
  for (std::size_t i = 0; i < sectionNames.size(); ++i) {
    if (NamesEqual(sectionNames[i], name)) return static_cast<long>(i);
  }
  return -1;
}

// Must fold just as NamesEqual does, since entries are matched by this key alone and sections by
// NamesEqual.
std::string CIniFile::IndexKey(const std::string& name) const {
  if (!foldCase) return name;
  std::string key = name;
  for (char& c : key) c = lowerAscii(c);
  return key;
}

long CIniFile::FindEntry(long section, const std::string& name) const {
  if (section < 0 || static_cast<std::size_t>(section) >= sections.size()) return -1;
  const auto& index = sections[static_cast<std::size_t>(section)].entryIndex;
  const auto found = index.find(IndexKey(name));
  return found == index.end() ? -1 : found->second;
}

std::string CIniFile::StringValue(const std::string& section, const std::string& entry,
                                  const std::string& defaultValue) const {
  const long sectionIndex = FindSection(section);
  const long entryIndex = FindEntry(sectionIndex, entry);
  if (entryIndex < 0) return defaultValue;
  return sections[static_cast<std::size_t>(sectionIndex)]
      .entryValues[static_cast<std::size_t>(entryIndex)];
}

std::int32_t CIniFile::IntValue(const std::string& section, const std::string& entry,
                                std::int32_t defaultValue) const {
  // The default goes through its decimal text ("%d") like a stored value.
  const std::string text = StringValue(section, entry, std::to_string(defaultValue));
  // The 64-bit conversion saturates, the narrowing then keeps the low 32 bits.
  return static_cast<std::int32_t>(std::strtoll(text.c_str(), nullptr, 10));
}

double CIniFile::RealValue(const std::string& section, const std::string& entry,
                           double defaultValue) const {
  // The default goes through its "%f" text, six decimals, like a stored value.
  const std::string text = StringValue(section, entry, std::to_string(defaultValue));
  // A stored text without a leading number gives 0, not defaultValue, which serves only a missing
  // section or entry.
  const std::string number = decimalRealPrefix(text);
  return number.empty() ? 0.0 : std::strtod(number.c_str(), nullptr);
}

std::size_t CIniFile::EntryCount(const std::string& section) const {
  const long index = FindSection(section);
  return index < 0 ? 0 : sections[static_cast<std::size_t>(index)].entryNames.size();
}

// sections and sectionNames grow together, so one index serves both.
long CIniFile::AddSection(const std::string& name) {
  sections.emplace_back();
  sectionNames.push_back(name);
  return static_cast<long>(sections.size()) - 1;
}

// Entries always land in the first section of their name, so a repeated section line merges
// into the first one and a later value of the same name replaces the earlier.
void CIniFile::SetEntry(const std::string& section, const std::string& entry,
                        const std::string& value) {
  long sectionIndex = FindSection(section);
  if (sectionIndex < 0) sectionIndex = AddSection(section);
  // Taken after AddSection, since growing the vector may move the sections and leave an earlier
  // reference dangling.
  Section& target = sections[static_cast<std::size_t>(sectionIndex)];
  const long entryIndex = FindEntry(sectionIndex, entry);
  if (entryIndex >= 0) {
    target.entryValues[static_cast<std::size_t>(entryIndex)] = value;
    return;
  }
  // The size before the push_back is the new entry's index, so this step comes first.
  target.entryIndex.emplace(IndexKey(entry), static_cast<long>(target.entryNames.size()));
  target.entryNames.push_back(entry);
  target.entryValues.push_back(value);
}

void CIniFile::AddHeaderComment(const std::string& text) { headerComments.push_back(text); }

void CIniFile::AddSectionComment(const std::string& section, const std::string& text) {
  const long index = FindSection(section);
  if (index >= 0) sections[static_cast<std::size_t>(index)].comments.push_back(text);
}

}  // namespace vorlyn
