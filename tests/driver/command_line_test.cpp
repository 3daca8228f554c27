// The command line: options, the INI path and usage errors.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <vector>

namespace vorlyn {
namespace {

// Stands in for main: index 0 holds the program name, and the pointers refer to string literals,
// which outlive the call. The line comes back as a value even for bad input, with the problem held
// in action and error, so no test here needs to catch anything.
CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "vorlyn");
  return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// Each row is parsed by itself and judged on action, INI path and error text. Values such as the
// thread count are not part of a row and are checked after the loop.
TEST(CommandLine, Table) {
  using Action = CommandLine::Action;
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    Action action;
    // Expected to be empty for help, version and usage errors even when run.ini stands on the line
    // before the deciding option, as in "run.ini -x". Callers can therefore not rely on the path
    // unless the action is run.
    std::string iniPath;
    // Searched for inside the message. An empty part is found in any text, so rows without one are
    // decided by action and path alone.
    std::string errorPart;
  };
  // The rows fix which rule wins when several apply. An option that takes a value swallows the
  // next argument whatever it looks like, so in "-o --help run.ini" the word --help is a folder
  // name and the run goes ahead. After "--" nothing is an option any more. Otherwise help or
  // version beats an error found earlier on the line. With an INI file, -o, --threads and --force
  // are still accepted, while settings that the INI itself holds are refused. A trailing comma in
  // --export counts as an empty name and is an error.
  const std::vector<Case> cases = {
      {"nothing", {}, Action::run, "", ""},
      {"an ini file", {"run.ini"}, Action::run, "run.ini", ""},
      {"further arguments ignored", {"run.ini", "more", "args"}, Action::run, "run.ini", ""},
      {"help", {"--help"}, Action::help, "", ""},
      {"short help after the path", {"run.ini", "-h"}, Action::help, "", ""},
      {"version", {"--version"}, Action::version, "", ""},
      {"short version", {"-V"}, Action::version, "", ""},
      {"unknown long option", {"--frobnicate", "run.ini"}, Action::usageError, "", "--frobnicate"},
      {"unknown short option", {"run.ini", "-x"}, Action::usageError, "", "-x"},
      {"a lone dash is a path", {"-"}, Action::run, "-", ""},
      {"-- ends the options", {"--", "--odd.ini"}, Action::run, "--odd.ini", ""},
      {"threads", {"--threads", "3", "run.ini"}, Action::run, "run.ini", ""},
      {"threads with =", {"--threads=2", "run.ini"}, Action::run, "run.ini", ""},
      {"threads without a number", {"run.ini", "--threads"}, Action::usageError, "",
       "needs a number"},
      {"threads zero", {"--threads=0", "run.ini"}, Action::usageError, "", "from 1 to"},
      {"threads not a number", {"--threads", "many"}, Action::usageError, "", "\"many\""},
      // --help and --version win wherever they stand; nothing else on the line is judged.
      {"help after an unknown option", {"--bogus", "--help"}, Action::help, "", ""},
      {"help before an unknown option", {"--help", "--bogus"}, Action::help, "", ""},
      {"version after a bad thread count", {"--threads=0", "-V"}, Action::version, "", ""},
      {"help as the value of -o is a folder name", {"-o", "--help", "run.ini"}, Action::run,
       "run.ini", ""},
      {"help after -- is a path", {"--", "--help"}, Action::run, "--help", ""},
      // The collection form.
      {"output folder with an ini file", {"-o", "results", "run.ini"}, Action::run, "run.ini",
       ""},
      {"a collection setting with an ini file", {"--min-cluster", "50", "run.ini"},
       Action::usageError, "", "--min-cluster belongs to the genomes given on the command line"},
      {"write-ini with an ini file", {"--write-ini", "x.ini", "run.ini"}, Action::usageError, "",
       "--write-ini belongs"},
      {"a value option at the end", {"-r", "a.fa", "--max-gap"}, Action::usageError, "",
       "--max-gap needs a value"},
      {"a whole number that is not one", {"-r", "a.fa", "--max-gap", "5.5"}, Action::usageError,
       "", "--max-gap takes a whole number from 0 to 2147483647, not \"5.5\""},
      {"a negative number", {"-r", "a.fa", "--min-cluster=-1"}, Action::usageError, "",
       "not \"-1\""},
      {"a factor that is no number", {"-r", "a.fa", "--factor", "x"}, Action::usageError, "",
       "--factor takes a number"},
      {"a distance beyond one", {"-r", "a.fa", "--max-distance", "2"}, Action::usageError, "",
       "--max-distance takes a share of bases from 0 to 1, not \"2\""},
      {"a distance with an ini file", {"--max-distance", "0.1", "run.ini"}, Action::usageError,
       "", "--max-distance belongs to the genomes given on the command line"},
      {"force with an ini file", {"--force", "run.ini"}, Action::run, "run.ini", ""},
      {"an aligner not known", {"-r", "a.fa", "--align", "clustal"}, Action::usageError, "",
       "--align takes none, builtin, muscle or mafft"},
      {"an export not known", {"-r", "a.fa", "--export", "xmfa,gff"}, Action::usageError, "",
       "--export takes none or a list"},
      {"an empty export name", {"-r", "a.fa", "--export", "xmfa,"}, Action::usageError, "",
       "--export takes"},
      {"every export",
       {"-r", "a.fa", "--export", "xmfa,maf,core,recombination,vcf,snps,distances,picture"},
       Action::run, "", ""},
      {"gubbins", {"-r", "a.fa", "--recombination", "gubbins"}, Action::run, "", ""},
      {"a recombination tool not known", {"-r", "a.fa", "--recombination=clonalframeml"},
       Action::usageError, "", "--recombination takes none or gubbins, not \"clonalframeml\""},
      {"gubbins without aligned clusters",
       {"-r", "a.fa", "--align", "none", "--recombination", "gubbins"}, Action::usageError, "",
       "--recombination gubbins reads the aligned clusters"},
      {"gubbins with an ini file", {"--recombination", "gubbins", "run.ini"}, Action::usageError,
       "", "--recombination belongs to the genomes given on the command line"},
      {"two references", {"-r", "a.fa", "-r", "b.fa"}, Action::usageError, "", "once"},
      {"an empty path", {"-d", ""}, Action::usageError, "", "-d takes a path"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandLine line = parse(c.arguments);
    // These are EXPECT checks, so one wrong row reports all its differences and the remaining rows
    // still run.
    EXPECT_EQ(line.action, c.action);
    EXPECT_EQ(line.iniPath, c.iniPath);
    EXPECT_NE(line.error.find(c.errorPart), std::string::npos) << line.error;
  }
  // The table only shows that the option is accepted; this shows that the number arrives.
  EXPECT_EQ(parse({"--threads", "3", "run.ini"}).threads, 3u);
  // The default depends on the machine, so only its lower bound can be tested: the count must
  // never be 0.
  EXPECT_GE(parse({"run.ini"}).threads, 1u);
}

TEST(CommandLine, CollectionFormKeepsGenomesOptionsAndSettingsInOrder) {
  // Options and genomes are mixed on purpose, and both spellings of a value appear,
  // "--align=mafft" and "--export vcf,picture". The setting --min-cluster is given twice, with 50
  // at the start and 60 at the end, to show what happens to a repeat.
  const CommandLine line =
      parse({"--min-cluster", "50", "a.fa", "-d", "dir", "b.fa", "--list", "l.txt", "-o", "out",
             "--align=mafft", "--export", "vcf,picture", "--anchors-only", "--reverse", "b.fa",
             "--write-ini", "w.ini", "--min-cluster=60"});
  EXPECT_EQ(line.action, CommandLine::Action::run);
  // No -r is given, so the genomes and folders alone must be enough to select this form.
  EXPECT_TRUE(line.collection);
  // Stays empty instead of being filled with a.fa: the parser does not choose a reference, and the
  // first genome takes that role later, when the genomes are collected.
  EXPECT_EQ(line.reference, "");
  // Only the free-standing arguments land here. The values dir, l.txt and out belong to their
  // options, and the b.fa after --reverse goes into reversed, not in here a second time.
  EXPECT_EQ(line.genomes, (std::vector<std::string>{"a.fa", "b.fa"}));
  EXPECT_EQ(line.directories, std::vector<std::string>{"dir"});
  EXPECT_EQ(line.lists, std::vector<std::string>{"l.txt"});
  EXPECT_EQ(line.reversed, std::vector<std::string>{"b.fa"});
  EXPECT_EQ(line.outputDirectory, "out");
  EXPECT_EQ(line.align, "mafft");
  EXPECT_EQ(line.exports, "vcf,picture");
  EXPECT_EQ(line.writeIni, "w.ini");
  // An ASSERT, because the lines below index into the vector and would read past its end if it
  // were shorter. The three entries are c=50, anchorsonly and c=60: a repeated option adds an
  // entry and does not overwrite the earlier one, while --align and --export have fields of their
  // own and add nothing.
  ASSERT_EQ(line.settings.size(), 3u);
  // The key is the INI's short name, not the option's: --min-cluster is kept as c.
  EXPECT_EQ(line.settings[0].key, "c");
  EXPECT_EQ(line.settings[1].key, "anchorsonly");
  EXPECT_EQ(line.settings[2].value, "60");
  // The default folder also holds for the INI form, which shares the -o option.
  EXPECT_EQ(parse({"run.ini"}).outputDirectory, "./output");
  // Not given on the line above, so this is the default; it is the word "none" and not an empty
  // string.
  EXPECT_EQ(line.recombination, "none");
  EXPECT_EQ(parse({"-r", "a.fa", "--recombination", "gubbins"}).recombination, "gubbins");
}

TEST(CommandLine, HelpNamesEverySectionAndKey) {
  const std::string help = helpText();
  // Sections, INI keys and options are listed by hand, so a new one is covered only once it is
  // added here. Keys are written with the value the help shows, such as "p=0", and changing that
  // value in the help text means changing it here as well.
  for (const char* word :
       {"[ClusterParams]", "p=0", "q=0", "d=0", "c=0", "doalign=0", "[MumParams]", "anchors=",
        "mums=", "factor=0", "filter=0", "anchorfile=", "anchorsonly=0", "mumfile=",
        "[Reference]", "file=", "reverse=0", "[Query]", "file1=", "reverse1=0", "[Export]",
        "xmfa=0", "maf=0", "core=0", "recombination=0", "vcf=0", "snps=0", "distances=0",
        "picture=0", "report=0", "--recombination R",
        "Exit status", "README",
        "--threads N", "default: all cores", "--version", "gzip", "-r FILE", "-d DIR",
        "--list FILE", "-o DIR", "--window N", "--min-stretch N", "--max-gap N",
        "--min-cluster N", "--anchor-length E", "--mum-length E", "--factor X", "--filter N",
        "--anchor-file F", "--anchors-only", "--mum-file F", "--align A", "--export LIST",
        "--no-subsets", "--write-ini FILE", "--reverse FILE", "3: with the built-in"}) {
    // A plain substring search: neither the order of the words nor the section they stand in is
    // checked. Every missing word is reported by name, since a failed EXPECT does not end the
    // loop.
    EXPECT_NE(help.find(word), std::string::npos) << word;
  }
}

}  // namespace
}  // namespace vorlyn
