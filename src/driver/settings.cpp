#include "driver/settings.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "base/console.h"
#include "base/fatal.h"
#include "base/setting_names.h"
#include "driver/collection.h"

namespace vorlyn {
namespace {

// An ini file that cannot be read leaves every setting at its default, so the run would stop
// at the empty reference path; it stops here with that same console line and the real cause.
// A line the reader refuses would silently drop every setting after it: that ends the run too.
void loadConfiguration(CIniFile& ini, const std::string& path) {
  std::error_code ignored;
  if (std::filesystem::is_directory(path, ignored)) {
    fail(" Cannot open reference file ! ", "ERROR: Cannot open ini file: " + path +
                                               " (Is a directory)");
  }
  errno = 0;
  if (!std::ifstream(path)) {
    const int reason = errno;
    failWithUsage(" Cannot open reference file ! ",
                  "Cannot open ini file: " + path + " (" +
                      (reason != 0 ? std::strerror(reason) : "cannot be read") + ")");
  }
  ini.Load();
  if (ini.FailingLine() != 0) {
    fail("", "ERROR: " + path + " line " + std::to_string(ini.FailingLine()) +
                 " starts with a byte that is not a printable character (a tab, a byte order "
                 "mark or binary data); the settings from there on would be lost");
  }
  // A file with no section at all is no settings file: most often a genome given as the one
  // argument, which would run with every setting at its default and no genome.
  if (ini.SectionNames().empty()) {
    std::ifstream file(path, std::ios::binary);
    std::string first;
    std::getline(file, first);
    const bool genome = first.starts_with('>') || first.starts_with("LOCUS") ||
                        first.starts_with("ID   ") || first.starts_with("\x1f\x8b");
    failWithUsage(" Cannot open reference file ! ",
                  path + (genome ? " is a genome file, not an INI file: name the genomes with -r, "
                                   "as in vorlyn -r REF.fa GENOME..."
                                 : " holds no [section]: it is not an INI file of settings"));
  }
}

// ASCII letters in lower case, as the INI reader compares names.
std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Whether an entry name of section [Query] (lower case) is "file<k>" or "reverse<k>" for some
// k in 1..queryCount, spelled the way the loader looks it up: decimal, no sign, no leading zero.
bool namesQuery(const std::string& name, std::size_t queryCount) {
  std::string_view digits(name);
  if (digits.starts_with("file")) {
    digits.remove_prefix(4);
  } else if (digits.starts_with("reverse")) {
    digits.remove_prefix(7);
  } else {
    return false;
  }
  if (digits.empty() || digits.size() > 18 || digits.front() == '0') return false;
  std::size_t k = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
    k = k * 10 + static_cast<std::size_t>(c - '0');
  }
  return k <= queryCount;
}

// The number of queries is half the entries of section [Query]: an entry beyond that count,
// typically a query file given without its reverse flag, would otherwise be passed over
// without a word. One pass over the entries: only the first of equal names (case aside) is
// ever looked up by the loader.
void warnAboutUnreadQueries(const CIniFile& ini, std::size_t queryCount) {
  const long section = ini.FindSection("Query");
  if (section >= 0) {
    const auto& names = ini.Sections().at(static_cast<std::size_t>(section)).entryNames;
    std::unordered_set<std::string> seen;
    seen.reserve(names.size());
    for (const std::string& name : names) {
      const std::string lower = lowerCase(name);
      const bool read = namesQuery(lower, queryCount) && seen.insert(lower).second;
      if (!read) {
        const std::string count = std::to_string(queryCount);
        printWarning("WARNING: entry " + name + " of section [Query] is not read: the "
                     "section holds " + std::to_string(names.size()) + " entries, so only "
                     "file1..file" + count + " with reverse1..reverse" + count + " are");
      }
    }
  }
  if (queryCount == 0) {
    printWarning("WARNING: no query genome: section [Query] needs a file<k> and a reverse<k> "
                 "entry for every query");
  }
}

// A number that does not fit the type a setting is held in would be read as another number
// (2147483648 as a negative one, 4294967396 as 100, 1e6 as 1): such a setting is refused with
// what is wrong with it, before anything is loaded.
void checkSettingTexts(const CIniFile& ini, std::size_t queryCount) {
  const auto check = [&ini](const std::string& section, const std::string& key, bool real) {
    const long sectionIndex = ini.FindSection(section);
    if (ini.FindEntry(sectionIndex, key) < 0) return;
    const std::string text = ini.StringValue(section, key, "");
    const std::string fault = real ? realTextFault(text) : integerTextFault(text);
    if (!fault.empty()) {
      fail("", "ERROR: " + section + "/" + key + " = \"" + text + "\" " + fault);
    }
  };
  for (const char* key : {"c", "d", "q", "p", "doalign"}) check("ClusterParams", key, false);
  for (const char* key : {"anchorsonly", "filter"}) check("MumParams", key, false);
  check("MumParams", "factor", true);
  check("Reference", "reverse", false);
  for (std::size_t k = 1; k <= queryCount; ++k) {
    check("Query", "reverse" + std::to_string(k), false);
  }
}

// An [Export] value as a switch: 1, yes, true, on (any whole number but 0 counts as 1) or 0,
// no, false, off, in any letter case and with blanks around; nothing when it is none of these.
std::optional<bool> exportSwitch(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  const std::string word =
      lowerCase(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
  if (word == "1" || word == "yes" || word == "true" || word == "on") return true;
  if (word == "0" || word == "no" || word == "false" || word == "off") return false;
  std::int32_t number = 0;
  const char* begin = word.data() + (word.front() == '+' ? 1 : 0);
  const auto [end, error] = std::from_chars(begin, word.data() + word.size(), number);
  if (error != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return number != 0;
}

// The tree program an [Export] tree value names, blanks around it aside.
std::optional<TreeProgram> treeProgram(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::nullopt;
  return treeProgramNamed(text.substr(first, text.find_last_not_of(" \t") + 1 - first));
}

// Every [Export] value must say on or off (the tree's names its program): a value read as off would leave out a file the user
// asked for without a word. Keys the run does not know are named, as a misspelt key is the
// likeliest cause.
void checkExportEntries(const CIniFile& ini) {
  const long section = ini.FindSection("Export");
  if (section < 0) return;
  const auto& entries = ini.Sections().at(static_cast<std::size_t>(section));
  for (std::size_t e = 0; e < entries.entryNames.size(); ++e) {
    const std::string& name = entries.entryNames[e];
    const std::string lower = lowerCase(name);
    const bool known = std::find(std::begin(kExportKeys), std::end(kExportKeys), lower) !=
                           std::end(kExportKeys) ||
                       lower == kSubsetsKey || lower == kTreeKey;
    if (!known) {
      printWarning("WARNING: entry " + name + " of section [Export] is not read: the keys are "
                   "xmfa, maf, core, recombination, vcf, snps, distances, summary, picture, "
                   "report, tree and subsets");
    } else if (lower == kTreeKey) {
      if (!treeProgram(entries.entryValues[e])) {
        fail("", "ERROR: Export/" + name + " = \"" + entries.entryValues[e] +
                     "\" names no tree program: write fasttree (FastTree), iqtree (IQ-TREE) or "
                     "none");
      }
    } else if (!exportSwitch(entries.entryValues[e])) {
      fail("", "ERROR: Export/" + name + " = \"" + entries.entryValues[e] +
                   "\" is not a switch: write 1 (or yes, true, on) to write the file, 0 (or no, "
                   "false, off) not to");
    }
  }
}

// A tree program that is not installed is said before any work: an error where it was asked
// for, and where the collection form chose it by default a warning, the run going on without
// the tree.
void checkTreeProgram(RunSettings& run) {
  ExportSettings& exports = run.settings.exports;
  if (exports.tree == TreeProgram::none || run.settings.doalign == 0) return;
  const std::string missing = missingTreeProgram(exports.tree);
  if (missing.empty()) return;
  const std::string word = treeProgramWord(exports.tree);
  const std::string install = missing.ends_with(" are") ? "install them" : "install it";
  if (run.collection && run.commandLine.tree.empty()) {
    printWarning("WARNING: no tree (vorlyn.tree.nwk): " + missing + " not on the PATH; " +
                 install + ", or give --tree none");
    exports.tree = TreeProgram::none;
    run.ini.SetEntry("Export", kTreeKey, "none");
    return;
  }
  fail("", "ERROR: " +
               (run.collection ? "--tree " + word : "tree=" + word + " in section [Export]") +
               " builds the tree with " +
               (exports.tree == TreeProgram::fasttree ? "FastTree and IQ-TREE" : "IQ-TREE") +
               ", and " + missing + " not on the PATH: " + install + ", or " +
               (run.collection ? "give --tree none" : "set tree=none"));
}

// The genome files the settings name, the reference first.
std::vector<std::string> genomePaths(const CIniFile& ini, std::size_t queryCount) {
  std::vector<std::string> paths = {ini.StringValue("Reference", "file", "")};
  for (std::size_t k = 1; k <= queryCount; ++k) {
    paths.push_back(ini.StringValue("Query", "file" + std::to_string(k), ""));
  }
  return paths;
}

}  // namespace

RunInputs runInputs(const CommandLine& commandLine, const CIniFile& ini,
                    const Settings& settings) {
  RunInputs inputs;
  inputs.files = genomePaths(ini, settings.queryCount);
  if (!commandLine.collection) inputs.files.push_back(commandLine.iniPath);
  inputs.files.insert(inputs.files.end(), commandLine.lists.begin(), commandLine.lists.end());
  for (const std::string& file : {settings.anchorfile, settings.mumfile}) {
    if (!file.empty()) inputs.matchFiles.push_back(file);
  }
  return inputs;
}

RunSettings loadRunSettings(const CommandLine& commandLine) {
  // The INI file, or the same settings made from the collection's command line.
  RunSettings run{CIniFile(commandLine.iniPath), {}, commandLine.collection, commandLine,
                  commandLine.maxDistance, {}, {}};
  nameSettingsByOption(commandLine.collection);
  CIniFile& ini = run.ini;
  if (commandLine.collection) {
    ini = collectionSettings(commandLine, collectGenomes(commandLine));
  } else {
    loadConfiguration(ini, commandLine.iniPath);
  }
  run.settings = readSettings(ini);
  Settings& settings = run.settings;
  checkSettingTexts(ini, settings.queryCount);
  checkExportEntries(ini);
  warnAboutUnreadQueries(ini, settings.queryCount);
  warnExportsWithoutAlignment(settings.exports, settings.doalign);
  checkTreeProgram(run);
  return run;
}

Settings readSettings(const CIniFile& ini) {
  Settings settings;
  settings.c = ini.IntValue("ClusterParams", "c", 0);
  settings.d = ini.IntValue("ClusterParams", "d", 0);
  settings.q = ini.IntValue("ClusterParams", "q", 0);
  settings.p = ini.IntValue("ClusterParams", "p", 0);
  settings.doalign = ini.IntValue("ClusterParams", "doalign", 0);
  settings.anchors = ini.StringValue("MumParams", "anchors", "");
  settings.mums = ini.StringValue("MumParams", "mums", "");
  settings.anchorfile = ini.StringValue("MumParams", "anchorfile", "");
  settings.anchorsonly = ini.IntValue("MumParams", "anchorsonly", 0);
  settings.mumfile = ini.StringValue("MumParams", "mumfile", "");
  settings.filter = ini.IntValue("MumParams", "filter", 0);
  settings.factor = static_cast<float>(ini.RealValue("MumParams", "factor", 0.0));
  settings.referenceReverse = ini.IntValue("Reference", "reverse", 0);
  settings.queryCount = ini.EntryCount("Query") / 2;
  const auto exported = [&ini](const char* key, const char* fallback = "0") {
    return exportSwitch(ini.StringValue("Export", key, fallback)).value_or(false);
  };
  settings.exports.xmfa = exported("xmfa");
  settings.exports.maf = exported("maf");
  settings.exports.core = exported("core");
  settings.exports.recombination = exported("recombination");
  settings.exports.vcf = exported("vcf");
  settings.exports.snps = exported("snps");
  settings.exports.distances = exported("distances");
  settings.exports.summary = exported("summary");
  settings.exports.picture = exported("picture");
  settings.exports.report = exported("report");
  settings.exports.subsets = exported(kSubsetsKey, "1");
  settings.exports.tree =
      treeProgram(ini.StringValue("Export", kTreeKey, "none")).value_or(TreeProgram::none);
  return settings;
}

}  // namespace vorlyn
