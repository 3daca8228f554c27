/*
 * Parses the words of the command line into a CommandLine and holds the help, version and usage
 * texts. parseCommandLine goes over the words twice: first for --help and --version alone, then
 * option by option, with takesValue telling both passes which options use up a second word.
 * Options that stand for INI entries end in line.settings as section, key and text; the rest fill
 * fields of their own. Checks that involve several options wait until the last word is read. A
 * parsing fault comes back as the action usageError with a message, and the run is not ended here
 * except through failWithUsage.
 */
#include "driver/command_line.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "base/fatal.h"
#include "base/machine.h"
#include "base/setting_names.h"
#include "export/export.h"

#ifndef VORLYN_VERSION
// A build that defines VORLYN_VERSION must make it a quoted string, since versionText appends it
// to a std::string.
#define VORLYN_VERSION "unknown"
#endif

namespace vorlyn {
namespace {

// The line is taken by value, so the caller's half-filled line is copied and the copy returned
// with the fault. Its other fields hold what was read up to then, so action has to be looked at
// before them.
CommandLine usageError(CommandLine line, std::string error) {
  line.action = CommandLine::Action::usageError;
  line.error = std::move(error);
  return line;
}

// What kind of value an option takes.
enum class Kind { wholeNumber, realNumber, text, path };

// The kind of value of each option that stands for one INI entry (see kSettingOptions); the
// flags --anchors-only and --no-subsets and --align, whose values are words, are read apart.
Kind kindOf(std::string_view key) {
  // The keys are those of the INI, not the option names. A key not listed here counts as a whole
  // number, so a setting of another kind needs its own case; without one, valueFault would refuse
  // a text such as L(s)*1.5.
  if (key == "anchors" || key == "mums") return Kind::text;
  if (key == "factor") return Kind::realNumber;
  if (key == "anchorfile" || key == "mumfile") return Kind::path;
  return Kind::wholeNumber;
}

// The two flags take no value, and --align is checked against its own words and kept in
// line.align. Without the exclusion the first pass of parseCommandLine would skip the word after
// --anchors-only and miss a --help standing there.
bool isValueSetting(const SettingOption& option) {
  return std::string_view(option.option) != "--anchors-only" &&
         std::string_view(option.option) != "--no-subsets" &&
         std::string_view(option.option) != "--align";
}

// The other options that take a value.
constexpr const char* kOwnValueOptions[] = {
    "--threads", "--scan-memory", "-o",          "-r",           "-d",
    "--list",    "--reverse",     "--align",     "--export",     "--write-ini",
    "--max-distance", "--recombination", "--tree"};

// Both passes of parseCommandLine ask this, so they agree on which words are values. The whole
// name must match: --window=500 gives false in the first pass, which is right because its value
// sits in the same word. An option that takes a value but is in neither table is reported as
// unknown, even if a branch for it exists below.
bool takesValue(std::string_view name) {
  for (const auto& option : kSettingOptions) {
    if (isValueSetting(option) && name == option.option) return true;
  }
  for (const char* option : kOwnValueOptions) {
    if (name == option) return true;
  }
  return false;
}

// Returns the end of a sentence that starts with the option's name, or an empty string when the
// value is fine. Kind::text and Kind::path share one check and differ in the wording alone.
std::string valueFault(Kind kind, std::string_view value) {
  if (kind == Kind::wholeNumber) {
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    // from_chars skips no blanks and takes no plus sign, and the test of end refuses trailing
    // characters. So "10" passes, while "10x", "+10", "-1" and "2147483648" are refused, the last
    // one because it overflows 32 bits.
    if (value.empty() || error != std::errc() || end != value.data() + value.size() || number < 0) {
      return "takes a whole number from 0 to " +
             std::to_string(std::numeric_limits<std::int32_t>::max());
    }
  } else if (kind == Kind::realNumber) {
    // strtod needs a terminated string, which a string_view does not promise.
    const std::string text(value);
    char* end = nullptr;
    const double number = text.empty() ? 0 : std::strtod(text.c_str(), &end);
    // strtod also reads inf and nan, which isfinite turns away along with an overflow such as
    // 1e999. The float limit refuses 1e39, which is a valid double but too large for the single
    // precision that real entries are narrowed to.
    if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(number) ||
        number < 0 || number > std::numeric_limits<float>::max()) {
      return "takes a number of 0 or more";
    }
  } else if (value.empty() || value.find_first_of("\n\r") != std::string_view::npos) {
    return kind == Kind::path ? "takes a path without line breaks" : "takes a one-line text";
  }
  return {};
}

// --export: "none", or keys of section [Export] separated by commas.
std::string exportListFault(std::string_view list) {
  // The word none alone gives no names, so the loop does not run and the list is fine. Within a
  // longer list it is one more name to look up among the keys.
  for (const std::string& name : exportNames(list)) {
    if (std::find(std::begin(kExportKeys), std::end(kExportKeys), name) == std::end(kExportKeys)) {
      return "takes none or a list of xmfa, maf, core, recombination, vcf, snps, distances, "
             "summary, picture and report separated by commas";
    }
  }
  return {};
}

}  // namespace

// Empty names are kept, so that exportListFault gets to see a stray comma. For "vcf," the first
// turn ends at comma 3 and sets from to 4, which equals the size, so a second turn adds an empty
// name. For "vcf,maf" the second turn finds no comma, min turns npos into 7, and from becomes 8,
// which ends the loop.
std::vector<std::string> exportNames(std::string_view list) {
  std::vector<std::string> names;
  if (list == "none") return names;
  std::size_t from = 0;
  while (from <= list.size()) {
    const std::size_t comma = std::min(list.find(',', from), list.size());
    names.emplace_back(list.substr(from, comma - from));
    from = comma + 1;
  }
  return names;
}

// For a run, action keeps its initial value, and line.collection tells the two forms apart; -r, -d
// and --list alone set it. In the second pass the first fault is returned at once. Giving -d,
// --list or --reverse again adds to the earlier ones, a second -r is refused, and for the other
// options with a value the last one counts.
CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  line.threads = defaultThreadCount();
  line.words.assign(argv, argv + argc);

  // --help and --version are answered wherever they stand, before anything else is judged.
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    // Words after -- are paths, so a file called --help can still be given.
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::help;
      return line;
    }
    if (argument == "--version" || argument == "-V") {
      line.action = CommandLine::Action::version;
      return line;
    }
    // The value is jumped over so that it is not taken for an option: in "-o --help" the second
    // word is the folder's name, just as the second pass reads it.
    if (takesValue(argument)) ++k;
  }

  bool optionsEnded = false;
  std::vector<std::string> plain;
  std::string firstCollectionOption;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    // A lone "-" and an empty word count as plain arguments too.
    if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
      plain.emplace_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded = true;
      continue;
    }
    // "--name=value" and "--name value" are the same.
    std::string_view name = argument;
    std::string_view value;
    bool hasValue = false;
    // Long options alone are split, and at the first "=", so a later one stays in the value;
    // "-o=x" is an unknown option. In "--window=" hasValue is true with an empty value, so the
    // next word is not used up and the empty value is refused below.
    if (const auto equals = argument.find('='); argument.starts_with("--") &&
                                                equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
      hasValue = true;
    }
    // firstCollectionOption is left alone here because --force goes with an INI file too, as do
    // --threads, --scan-memory and -o.
    if (name == "--force" && !hasValue) {
      line.force = true;
      continue;
    }
    // Written with a value, as in --anchors-only=1, a flag fails this test and ends as an unknown
    // option, since takesValue leaves the flags out. The flag is stored like any other setting, so
    // collectionSettings finds it by section and key.
    if (name == "--anchors-only" && !hasValue) {
      line.settings.push_back({"MumParams", "anchorsonly", "1"});
      if (firstCollectionOption.empty()) firstCollectionOption = std::string(name);
      continue;
    }
    if (name == "--no-subsets" && !hasValue) {
      line.settings.push_back({"Export", kSubsetsKey, "0"});
      if (firstCollectionOption.empty()) firstCollectionOption = std::string(name);
      continue;
    }
    if (!takesValue(name)) return usageError(line, "unknown option " + std::string(argument));
    if (!hasValue) {
      if (k + 1 >= argc) {
        return usageError(line, std::string(name) + (name == "--threads"
                                                         ? " needs a number of threads"
                                                         : " needs a value"));
      }
      // The next word is taken even when it starts with a dash, in step with the first pass, which
      // skipped it.
      value = argv[++k];
    }
    const std::string text(value);
    if (name == "--threads") {
      unsigned long threads = 0;
      // The target is unsigned, so from_chars refuses a minus sign. The range is tested before the
      // number is narrowed to unsigned.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
      if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
          threads < 1 || threads > kMostThreads) {
        return usageError(line, "--threads takes a whole number from 1 to " +
                                    std::to_string(kMostThreads) + ", not \"" + text + "\"");
      }
      line.threads = static_cast<unsigned>(threads);
      // threads held a default from the start, so its value alone cannot tell whether the option
      // was given.
      line.threadsGiven = true;
      continue;
    }
    if (name == "--scan-memory") {
      std::uint64_t mebibytes = 0;
      const auto [end, error] =
          std::from_chars(value.data(), value.data() + value.size(), mebibytes);
      if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
          mebibytes < 1 || mebibytes > kMostScanMebibytes) {
        return usageError(line, "--scan-memory takes a whole number of MiB from 1 to " +
                                    std::to_string(kMostScanMebibytes) + ", not \"" + text +
                                    "\"");
      }
      // Turns MiB into bytes: 256 becomes 268435456. The range is tested first because a shift
      // drops high bits without notice.
      line.scanMemory = static_cast<std::size_t>(mebibytes) << 20;
      continue;
    }
    // Besides keeping line breaks out of one-line INI entries, this turns away empty values. Later
    // code relies on that: an empty reference, exports or tree means that the option was not
    // given.
    if (const std::string fault = valueFault(Kind::path, value); !fault.empty()) {
      // Every other value is at least a one-line text; the numbers are checked below.
      return usageError(line, std::string(name) + " " + fault + ", not \"" + text + "\"");
    }
    if (name == "-o") {
      line.outputDirectory = text;
      continue;
    }
    // The options from here on belong to a collection. The first one is remembered so that the
    // message after the loop can name it when none of -r, -d and --list was given.
    if (firstCollectionOption.empty()) firstCollectionOption = std::string(name);
    if (name == "-r") {
      if (!line.reference.empty()) return usageError(line, "-r names the reference once");
      line.reference = text;
      line.collection = true;
    } else if (name == "-d") {
      line.directories.push_back(text);
      line.collection = true;
    } else if (name == "--list") {
      line.lists.push_back(text);
      line.collection = true;
    } else if (name == "--reverse") {
      line.reversed.push_back(text);
    } else if (name == "--max-distance") {
      char* end = nullptr;
      const double distance = std::strtod(text.c_str(), &end);
      // The range is a negated test so that nan, which strtod reads and which fails both
      // comparisons, is refused.
      if (end != text.c_str() + text.size() || !(distance >= 0 && distance <= 1)) {
        return usageError(line, "--max-distance takes a share of bases from 0 to 1, not \"" +
                                    text + "\"");
      }
      line.maxDistance = distance;
    } else if (name == "--write-ini") {
      line.writeIni = text;
    } else if (name == "--align") {
      // collectionSettings turns a word it does not know into doalign=3, so a misspelling has to
      // be caught here.
      if (text != "none" && text != "builtin" && text != "muscle" && text != "mafft") {
        return usageError(line, "--align takes none, builtin, muscle or mafft, not \"" + text +
                                    "\"");
      }
      line.align = text;
    } else if (name == "--tree") {
      // The dereferences of treeProgramNamed further down and in collectionSettings rely on this
      // lookup having succeeded. The word 0 is refused by a test of its own, whatever the lookup
      // makes of it.
      if (!treeProgramNamed(text) || text == "0") {
        return usageError(line, "--tree takes fasttree, iqtree or none, not \"" + text + "\"");
      }
      line.tree = text;
    } else if (name == "--export") {
      if (const std::string fault = exportListFault(text); !fault.empty()) {
        return usageError(line, "--export " + fault + ", not \"" + text + "\"");
      }
      line.exports = text;
    } else if (name == "--recombination") {
      if (text != "none" && text != "gubbins") {
        return usageError(line, "--recombination takes none or gubbins, not \"" + text + "\"");
      }
      line.recombination = text;
    } else {
      // What arrives here is in the settings table, since takesValue let it through and the other
      // options have branches above. The value is checked by the kind of its INI key but stored as
      // typed, so --factor 2.50 stays "2.50" in the INI. A repeated option is stored again, and
      // collectionSettings takes the last one.
      for (const auto& option : kSettingOptions) {
        if (!isValueSetting(option) || name != option.option) continue;
        if (const std::string fault = valueFault(kindOf(option.key), value); !fault.empty()) {
          return usageError(line, std::string(name) + " " + fault + ", not \"" + text + "\"");
        }
        line.settings.push_back({option.section, option.key, text});
      }
    }
  }

  // These checks stand after the loop because options come in any order: --align none may follow
  // --recombination gubbins.
  if (line.collection) {
    if (line.recombination == "gubbins" && line.align == "none") {
      return usageError(line, "--recombination gubbins reads the aligned clusters "
                              "(vorlyn.recombination.fa), and --align none aligns none: give "
                              "--align builtin, muscle or mafft");
    }
    // --tree none passes, as it asks for nothing that needs an alignment.
    if (line.align == "none" && !line.tree.empty() && *treeProgramNamed(line.tree) != TreeProgram::none) {
      return usageError(line, "--tree " + line.tree + " builds the tree of the core alignment, "
                              "which --align none does not make");
    }
    // The list may be empty here, and reference too; collectGenomes joins all sources, takes the
    // first genome as the reference and refuses fewer than two.
    line.genomes = std::move(plain);
    return line;
  }
  // A collection setting beside an INI file is refused rather than ignored: with "--max-gap 300
  // config.ini" the run would otherwise use the file's d and the user would not notice.
  if (!firstCollectionOption.empty()) {
    return usageError(line, firstCollectionOption +
                                " belongs to the genomes given on the command line: name them "
                                "with -r, -d or --list (an INI file holds its own settings)");
  }
  // The first plain argument is the INI file; any further one is ignored.
  if (!plain.empty()) line.iniPath = plain.front();
  return line;
}

// The text is one raw string literal, so the pointer stays valid for the whole run, and blanks and
// line ends appear as typed. The defaults are written out by hand: a change to clusterDefaults or
// mumDefaults in collectionSettings, or to the words an option accepts, has to be repeated here.
const char* helpText() {
  return R"(Usage: vorlyn [options] -r REF.fa [GENOME...] [-d DIR] [--list FILE]
       vorlyn [--threads N] [-o DIR] [--force] config.ini

VORLYN compares a reference genome with N query genomes: it finds the maximal unique
matches shared by all of them, clusters them into a global alignment framework and writes
it under ./output/ (or -o DIR).

Genomes on the command line (FASTA, plain or gzip-compressed):
  -r FILE          the reference (default: the first genome named)
  GENOME...        query genomes, in order
  -d DIR           every .fa .fasta .fna .fas file of DIR (each also as .gz), in name order
  --list FILE      the genomes named in FILE, one path a line
  --reverse FILE   read this genome reverse-complemented (repeat for more)
  A genome named twice, a folder with no FASTA file or a list line that names no readable
  file is refused before any work. Without -r, -d and --list the first argument that is not
  an option is an INI file, and the options below marked * cannot be used.

Settings of a collection (default in brackets; the INI key after the colon):
* --window N         window length over the reference [the reference's length]: p
* --min-stretch N    search again between matches only where longer than N [10]: q
* --max-gap N        largest gap between consecutive MUMs of one cluster [500]: d
* --min-cluster N    drop clusters of N matched bases or fewer [100]: c
* --anchor-length E  minimum anchor length, an expression in s [L(s)*1.5]: anchors
* --mum-length E     the same for the recursive search [L(s)]: mums
* --factor X         suffix graph nodes per window base [3]: factor
* --filter N         MUMs this long or shorter must fit their neighbours [15]: filter
* --anchor-file F    read the anchors from F instead of searching: anchorfile
* --anchors-only     skip the recursive search: anchorsonly
* --mum-file F       read the MUMs from F; no search, no filtering: mumfile
* --align A          align the clusters: none, builtin, muscle or mafft (the one
                     on the PATH) [builtin]: doalign 0, 3, 2 or 1
* --export LIST      files to export, from xmfa,maf,core,recombination,vcf,snps,
                     distances,summary,picture,report, or none [all ten; summary, picture
                     and report only with --align none]: section [Export]
* --tree P           the tree of the core alignment, vorlyn.tree.nwk: fasttree,
                     iqtree or none [fasttree (its lengths by IQ-TREE) with the default
                     exports of an aligned run, when both are installed]: tree in
                     section [Export]
* --recombination R  none, or gubbins: run Gubbins (Debian's run_gubbins) on
                     vorlyn.recombination.fa after the exports, on two threads, and keep
                     its SNP sites, tree and recombination predictions as vorlyn.gubbins.*
                     [none]; needs 4 genomes at least. No INI entry holds it
* --no-subsets       no search for the homology of some genomes among the bases outside
                     every cluster (it holds memory in proportion to those bases): subsets=0
* --max-distance D   leave out, before the search, every genome estimated to differ
                     from the reference in more than this share of bases [0.05, about a
                     species]; 1 keeps all
* --write-ini FILE   write these settings as an INI file and stop; vorlyn FILE then
                     writes the same files
  -o DIR           the output folder [./output]; folders above it are made. A folder that
                   holds anything a run does not write is refused
  --force          replace the output folder even so, with all it holds
  --threads N      worker threads (default: all cores this process may use, fewer under
                   a cpuset, taskset or cgroup CPU quota); the results never depend on N
  --scan-memory M  MiB the scans of genomes in flight may hold (default: a quarter of
                   the memory this process may use: the machine's, or less under a
                   cgroup memory limit or ulimit -v); the results never depend on M
  -h, --help       show this text and exit
  -V, --version    show the version and exit
  --help and --version are answered wherever they stand on the line, and nothing else is
  done; other options may stand before or after the paths; -- ends the options.
  A default of --threads or --scan-memory cut below the machine's is said once on
  standard error, before Step 1.

The INI file (section and key names in any letter case; key=value, no blank before "=";
lines starting with ; or # are comments; a missing entry takes its default):
  [ClusterParams]
    p=0              window length over the reference (at least 50 when a search runs)
    q=0              a stretch between matches is searched again only when longer than q
    d=0              largest gap between consecutive MUMs of one cluster
    c=0              clusters of c matched bases or fewer are dropped
    doalign=0        0: no alignment; 1: align clusters with ./mafft (else mafft on the
                     PATH); 3: with the built-in aligner; any other value: with ./muscle
                     (else muscle on the PATH)
  [MumParams]
    anchors=         minimum anchor length, an expression in s, e.g. L(s)*1.5
    mums=            the same for the recursive search, e.g. L(s)
    factor=0         suffix graph nodes per window base (at least 1; 3 is ample for DNA)
    filter=0         0: no filter; else MUMs this long or shorter must fit their neighbours
    anchorfile=      read the anchors from this .anchors file instead of searching
    anchorsonly=0    non-zero: skip the recursive search
    mumfile=         read the MUMs from this .mums file; no search, no filtering
  [Reference]
    file=            the reference genome (FASTA, plain or gzip-compressed)
    reverse=0        non-zero: use its reverse complement
  [Query]
    file1=, file2=, ...        query genome k (plain or gzip-compressed)
    reverse1=0, reverse2=0, ...  non-zero: use query k's reverse complement
  [Export]           (1, yes, true or on writes the file; 0, no, false or off does not;
                      all but summary, picture and report need doalign)
    xmfa=0           vorlyn.xmfa, the aligned clusters as XMFA
    maf=0            vorlyn.maf, the aligned clusters as MAF
    core=0           vorlyn.core.fa, the core-genome alignment (FASTA)
    recombination=0  vorlyn.recombination.fa, every genome's row over the reference's
                     bases (FASTA), for Gubbins and ClonalFrameML
    vcf=0            vorlyn.vcf, the SNPs of the core alignment (VCF 4.2)
    snps=0           vorlyn.snps.fa, the core alignment's SNP columns (FASTA), and
                     vorlyn.constant-sites.txt, its constant columns by base (A,C,G,T:
                     IQ-TREE's -fconst)
    distances=0      vorlyn.distances.tsv, the pairwise SNP distances over the core
    summary=0        vorlyn.summary.tsv and .json, a row per genome (needs no doalign)
    tree=none        vorlyn.tree.nwk, the tree of the core: fasttree or iqtree
    picture=0        vorlyn.svg and vorlyn.dotplot<k>.svg
    report=0         vorlyn.html, one page of the run for a browser: the summary,
                     the tree, the picture of the clusters, the SNPs along the
                     reference, the settings and links to the files (needs no doalign)

Exit status:
  0  the run is complete, or no MUM was found (the log says NO MUMS FOUND)
  1  a usage error, an unreadable INI or genome file, bad settings, a failure to
     write the output, or Gubbins failing (its log is kept as vorlyn.gubbins.log)

The README.md of the source distribution describes every setting, file and message.
)";
}

// The first operand is made a std::string because + cannot join two string literals.
std::string versionText() { return std::string("vorlyn ") + VORLYN_VERSION + "\n"; }

// The closing newline must stay: failWithUsage removes the last character without looking at it.
std::string usageErrorText(const std::string& error) {
  return "ERROR: " + error +
         "\nusage: vorlyn [options] config.ini, or vorlyn [options] -r REF.fa GENOME... "
         "(vorlyn --help explains)\n";
}

void failWithUsage(const std::string& consoleLine, const std::string& error) {
  std::string usage = usageErrorText(error);
  usage.pop_back();  // the diagnostic gets its newline from fail()
  fail(consoleLine, usage);
}

}  // namespace vorlyn
