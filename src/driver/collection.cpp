/*
 * Turns a parsed command line into the genomes of a collection run and then into the INI settings
 * of that run. collectGenomes gathers the names with their origin, tells files apart by device and
 * inode rather than by spelling, and marks the reversed ones. collectionSettings lays the options
 * over defaults and needs that list with the reference at index 0. setWholeReferenceWindow fills
 * an empty p once the reference length is known, and iniText writes the settings out. Faults go to
 * fail(), and the code after such calls counts on it not returning.
 */
#include "driver/collection.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <utility>

#include "base/fatal.h"
#include "export/export.h"
#include "genome/genome_file.h"

namespace vorlyn {
namespace {

// A file as the system knows it: two paths that lead to one file are one genome.
struct FileIdentity {
  // An inode number is unique only within its device, so both fields are compared. Hard links
  // share both, and stat follows symbolic links, so either kind of link counts as the file itself.
  dev_t device;
  ino_t inode;
  bool operator==(const FileIdentity&) const = default;
};

// The identity of a readable regular file, or why it is not one.
std::optional<FileIdentity> identify(const std::string& path, std::string& reason) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    reason = std::strerror(errno);
    return std::nullopt;
  }
  if (S_ISDIR(status.st_mode)) {
    reason = "a directory";
    return std::nullopt;
  }
  if (!S_ISREG(status.st_mode)) {
    reason = "not a regular file";
    return std::nullopt;
  }
  // stat succeeds without read permission on the file itself, so an open is tried as well. A
  // stream need not set errno when it fails; EACCES then gives the message a reason.
  if (std::ifstream probe(path, std::ios::binary); !probe) {
    reason = std::strerror(errno != 0 ? errno : EACCES);
    return std::nullopt;
  }
  return FileIdentity{status.st_dev, status.st_ino};
}

std::string joinPath(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// The FASTA files of a folder, in byte order of their names; hidden files are passed over.
std::vector<std::string> fastaFilesOf(const std::string& folder) {
  std::error_code error;
  std::filesystem::directory_iterator entries(folder, error);
  if (error) fail("", "ERROR: cannot read the folder " + folder + " (-d): " + error.message());
  std::vector<std::string> names;
  for (const auto& entry : entries) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !isGenomeFileName(name)) continue;
    // A dangling link is passed over here, while the same path named on the command line ends the
    // run.
    std::error_code ignored;
    if (!entry.is_regular_file(ignored)) continue;  // follows links
    names.push_back(name);
  }
  if (names.empty()) {
    fail("", "ERROR: the folder " + folder +
                 " (-d) holds no genome file (.fa, .fasta, .fna, .fas, .gb, .gbk, .gbff or .embl, "
                 "each also as .gz)");
  }
  // Directory order is unspecified, and this order decides the query numbers and, when no genome
  // was named before, the reference; sorting makes runs repeatable.
  std::sort(names.begin(), names.end());
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) paths.push_back(joinPath(folder, name));
  return paths;
}

// Where a genome was named, for the messages.
struct Named {
  std::string path;
  std::string where;
};

// Skipped lines are counted too, so a message gives the line an editor shows. A relative path is
// not resolved against the list's folder. identify comes first because some systems let a stream
// open a folder and fail at the first read.
std::vector<Named> linesOf(const std::string& listPath) {
  std::string reason;
  if (!identify(listPath, reason)) {
    fail("", "ERROR: cannot read the genome list " + listPath + " (--list): " + reason);
  }
  std::ifstream list(listPath, std::ios::binary);
  std::vector<Named> named;
  std::size_t lineNumber = 0;
  for (std::string text; std::getline(list, text);) {
    ++lineNumber;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // Blank lines and comments are passed over; a path is taken as written otherwise.
    if (text.find_first_not_of(" \t") == std::string::npos || text.starts_with('#')) continue;
    named.push_back({text, listPath + " line " + std::to_string(lineNumber)});
  }
  // A normal end of file sets eofbit and failbit. badbit means that reading broke off, and going
  // on would drop genomes silently.
  if (list.bad()) fail("", "ERROR: cannot read the genome list " + listPath + " (--list)");
  return named;
}

}  // namespace

// The names are gathered in order of precedence, then checked one by one. identities, firstNamed
// and genomes grow together, so one index fits all three; it parts from the index in named once a
// repeated reference is passed over.
std::vector<CollectionGenome> collectGenomes(const CommandLine& line) {
  std::vector<Named> named;
  if (!line.reference.empty()) named.push_back({line.reference, "-r"});
  for (const std::string& path : line.genomes) named.push_back({path, "the command line"});
  for (const std::string& folder : line.directories) {
    for (std::string& path : fastaFilesOf(folder)) {
      named.push_back({std::move(path), "the folder " + folder});
    }
  }
  for (const std::string& list : line.lists) {
    for (Named& entry : linesOf(list)) named.push_back(std::move(entry));
  }
  if (named.empty()) fail("", "ERROR: no genome given: name them after -r, or with -d or --list");

  std::vector<CollectionGenome> genomes;
  std::vector<FileIdentity> identities;
  std::vector<std::size_t> firstNamed;  // index into named, per genome
  for (std::size_t k = 0; k < named.size(); ++k) {
    const Named& entry = named[k];
    // iniText writes one entry a line, so a line break in a path would split the entry. File names
    // found in a folder can hold one.
    if (entry.path.find_first_of("\n\r") != std::string::npos) {
      fail("", "ERROR: the genome path named in " + entry.where + " holds a line break");
    }
    std::string reason;
    const std::optional<FileIdentity> identity = identify(entry.path, reason);
    if (!identity) {
      fail("", "ERROR: genome " + entry.path + " named in " + entry.where +
                   " is not a readable file (" + reason + ")");
    }
    const auto seen = std::find(identities.begin(), identities.end(), *identity);
    if (seen != identities.end()) {
      // With -r a.fa and a folder holding that a.fa and b.fa, a.fa gives 0 here and is passed
      // over. If a list then names b.fa again, it gives 1 and the run ends.
      const std::size_t genome = static_cast<std::size_t>(seen - identities.begin());
      // The reference found again in a folder or a list is the reference; nothing else may be
      // named twice.
      const bool referenceAgain = genome == 0 && entry.where != "-r" &&
                                  entry.where != "the command line";
      if (referenceAgain) continue;
      const Named& first = named[firstNamed[genome]];
      fail("", "ERROR: genome " + entry.path + " (" + entry.where + ") is named twice: it is " +
                   first.path + " (" + first.where + ")");
    }
    identities.push_back(*identity);
    firstNamed.push_back(k);
    genomes.push_back({entry.path, false});
  }

  // This waits until the collection is complete, so --reverse may stand anywhere on the line.
  // Matching by identity lets the path be spelled differently.
  for (const std::string& path : line.reversed) {
    std::string reason;
    const std::optional<FileIdentity> identity = identify(path, reason);
    const auto found = identity ? std::find(identities.begin(), identities.end(), *identity)
                                : identities.end();
    if (found == identities.end()) {
      fail("", "ERROR: --reverse " + path + " names no genome of the collection");
    }
    genomes[static_cast<std::size_t>(found - identities.begin())].reverse = true;
  }
  // front() is valid: named was not empty, and its first entry either became a genome or ended the
  // run.
  if (genomes.size() < 2) {
    fail("", "ERROR: a comparison needs two genomes at least, and only " + genomes.front().path +
                 " was given: name the others after -r, or with -d or --list");
  }
  return genomes;
}

CIniFile collectionSettings(const CommandLine& line,
                            const std::vector<CollectionGenome>& genomes) {
  CIniFile ini("");
  // The example's settings suit bacterial genomes of a few megabases at a few per cent of
  // divergence.
  const std::pair<const char*, const char*> clusterDefaults[] = {{"q", "10"}, {"d", "500"},
                                                                 {"c", "100"}};
  const std::pair<const char*, const char*> mumDefaults[] = {
      {"anchors", "L(s)*1.5"}, {"mums", "L(s)"}, {"factor", "3"}, {"filter", "15"}};
  const auto given = [&line](const char* section, const char* key) -> const std::string* {
    const std::string* value = nullptr;
    for (const auto& setting : line.settings) {
      if (setting.section == section && setting.key == key) value = &setting.value;
    }
    return value;  // the last one given wins
  };
  // With neither an option nor a fallback no entry is written, so anchorfile, for one, is absent
  // rather than empty.
  const auto set = [&](const char* section, const char* key, const std::string& fallback) {
    const std::string* value = given(section, key);
    if (value != nullptr || !fallback.empty()) {
      ini.SetEntry(section, key, value != nullptr ? *value : fallback);
    }
  };

  ini.AddSection("ClusterParams");
  // An empty p stands for the whole reference until its length is known.
  ini.SetEntry("ClusterParams", "p", given("ClusterParams", "p") ? *given("ClusterParams", "p") : "");
  for (const auto& [key, value] : clusterDefaults) set("ClusterParams", key, value);
  // parseCommandLine has checked the words, so the last branch serves builtin: muscle gives
  // doalign=2, builtin gives 3.
  const char* doalign = line.align == "none"    ? "0"
                        : line.align == "mafft" ? "1"
                        : line.align == "muscle" ? "2"
                                                 : "3";
  ini.SetEntry("ClusterParams", "doalign", doalign);

  ini.AddSection("MumParams");
  for (const auto& [key, value] : mumDefaults) set("MumParams", key, value);
  for (const char* key : {"anchorfile", "anchorsonly", "mumfile"}) set("MumParams", key, "");

  ini.AddSection("Reference");
  ini.SetEntry("Reference", "file", genomes.front().path);
  ini.SetEntry("Reference", "reverse", genomes.front().reverse ? "1" : "0");

  ini.AddSection("Query");
  for (std::size_t k = 1; k < genomes.size(); ++k) {
    ini.SetEntry("Query", "file" + std::to_string(k), genomes[k].path);
    ini.SetEntry("Query", "reverse" + std::to_string(k), genomes[k].reverse ? "1" : "0");
  }

  // Without alignment only the summary, the pictures and the report page can be made.
  std::vector<std::string> wanted;
  // A given --export list replaces the defaults instead of adding to them.
  if (line.exports.empty()) {
    if (line.align != "none") {
      wanted = {"xmfa", "maf", "core", "recombination", "vcf", "snps", "distances"};
    }
    for (const char* key : {"summary", "picture", "report"}) wanted.push_back(key);
  } else {
    wanted = exportNames(line.exports);
  }
  // Gubbins reads the recombination alignment, whatever --export leaves out.
  if (line.recombination == "gubbins") wanted.push_back("recombination");
  ini.AddSection("Export");
  // Keys that are off are written as 0, so the INI states the whole choice. A name twice in wanted
  // does no harm.
  for (const char* key : kExportKeys) {
    const bool on = std::find(wanted.begin(), wanted.end(), key) != wanted.end();
    ini.SetEntry("Export", key, on ? "1" : "0");
  }
  set("Export", kSubsetsKey, "");
  // The tree comes by default with the default exports of an aligned run.
  const std::string tree = !line.tree.empty()                             ? line.tree
                           : line.align == "none" || !line.exports.empty() ? "none"
                                                                           : "fasttree";
  // The dereference needs a known word; a given --tree passed the same lookup in parseCommandLine.
  // With --export vcf and no --tree the word is none.
  ini.SetEntry("Export", kTreeKey, treeProgramWord(*treeProgramNamed(tree)));
  return ini;
}

// A given p stays, even "0", since that is not an empty text. Otherwise 30 bases give p=50 and
// 4000000 give p=4000000.
void setWholeReferenceWindow(CIniFile& ini, std::size_t referenceLength) {
  if (!ini.StringValue("ClusterParams", "p", "").empty()) return;
  ini.SetEntry("ClusterParams", "p", std::to_string(std::max<std::size_t>(referenceLength, 50)));
}

// Names and sections are read in step by index, and comments held by the CIniFile are left out.
// Values go out unescaped, which works because line breaks were refused earlier.
std::string iniText(const CIniFile& ini) {
  std::string text;
  const auto& names = ini.SectionNames();
  const auto& sections = ini.Sections();
  for (std::size_t s = 0; s < sections.size(); ++s) {
    if (s > 0) text += '\n';
    text += "[" + names[s] + "]\n";
    for (std::size_t e = 0; e < sections[s].entryNames.size(); ++e) {
      text += sections[s].entryNames[e] + "=" + sections[s].entryValues[e] + "\n";
    }
  }
  return text;
}

}  // namespace vorlyn
