// CIniFile: the run's configuration file, a line-oriented INI text of "[Section]" lines and
// "name=value" entries, loaded once and then answered by section and entry name. Names are
// compared case-folded (ASCII); stored names and values are kept exactly as written, blanks
// included. A repeated section name opens an empty section of its own, but its entries are
// stored in the first section of that name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorlyn {

class CIniFile {
 public:
  struct Section {
    std::vector<std::string> entryNames;   // as written before the "=", first spelling kept
    std::vector<std::string> entryValues;  // everything after the first "="
    std::vector<std::string> comments;
    // Entry name (lower-cased when names fold case) to its index, so that a lookup does not
    // walk a section of thousands of query entries.
    std::unordered_map<std::string, long> entryIndex;
  };

  explicit CIniFile(std::string path);
  virtual ~CIniFile() = default;

  // True when the whole file was read and it holds at least one section. A line that starts
  // with a byte outside 32..126 prints "Failing on char %d" and stops the loading; what was
  // stored before it stays.
  bool Load();
  // The 1-based number of the line that stopped the last Load, 0 when none did.
  std::size_t FailingLine() const { return failingLine; }

  long FindSection(const std::string& name) const;
  long FindEntry(long section, const std::string& name) const;
  std::string StringValue(const std::string& section, const std::string& entry,
                          const std::string& defaultValue) const;
  std::int32_t IntValue(const std::string& section, const std::string& entry,
                        std::int32_t defaultValue) const;
  double RealValue(const std::string& section, const std::string& entry,
                   double defaultValue) const;
  std::size_t EntryCount(const std::string& section) const;

  // Used while loading.
  long AddSection(const std::string& name);
  void SetEntry(const std::string& section, const std::string& entry, const std::string& value);
  void AddHeaderComment(const std::string& text);
  void AddSectionComment(const std::string& section, const std::string& text);

  const std::vector<std::string>& SectionNames() const { return sectionNames; }
  const std::vector<Section>& Sections() const { return sections; }
  const std::vector<std::string>& HeaderComments() const { return headerComments; }

 private:
  bool NamesEqual(const std::string& left, const std::string& right) const;
  std::string IndexKey(const std::string& name) const;

  bool foldCase;
  std::string filePath;
  std::vector<Section> sections;
  std::vector<std::string> sectionNames;
  std::vector<std::string> headerComments;
  std::size_t failingLine = 0;
};

// Why the text of an integer entry does not stand for the signed 32-bit value a run would read
// from it: "is not a whole number" for a real-number spelling ("1e6", "2.5"), "does not fit a
// signed 32-bit integer" for a number outside -2147483648..2147483647. Empty when the text is
// fine, and also when it holds no leading number at all (that reads as 0, as every missing
// entry does).
std::string integerTextFault(const std::string& text);

// The same for a real entry narrowed to single precision: "does not fit a single-precision
// number" when its number is too large for one. Empty otherwise.
std::string realTextFault(const std::string& text);

}  // namespace vorlyn
