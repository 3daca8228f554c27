// The collection form: which genomes a command line names, and the INI it stands for.
#include "driver/collection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "driver/settings.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

using testing::WorkingDirectory;

// The program name goes in at index 0 because parseCommandLine takes its input in the shape of
// main's argc and argv, where the user's arguments begin at index 1. The vector is taken by value,
// so the insertion leaves a table row's own list as it was. The returned action is not looked at
// here: a test that misspells an option would carry the outcome of a usage error on into the calls
// that follow.
CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "vorlyn");
  return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// The genome paths a command line collects, or the error it ends with.
std::vector<std::string> collected(std::vector<const char*> arguments, std::string* error) {
  // Stays empty when collectGenomes throws, since the loop that fills it runs over the finished
  // result. The error text is written only in the catch, so the caller has to pass in an empty
  // string to be able to tell success from failure.
  std::vector<std::string> paths;
  try {
    for (const auto& genome : collectGenomes(parse(std::move(arguments)))) {
      // The mark folds the reverse flag into the path, so one comparison of string lists checks
      // which genomes came, their order and their direction.
      paths.push_back(genome.path + (genome.reverse ? " (reversed)" : ""));
    }
  } catch (const FatalError& fatal) {
    *error = fatal.diagnostic;
  }
  return paths;
}

// Each test of the fixture gets a fresh object, and the member directory is constructed before
// SetUp runs. That order matters: SetUp and the table use relative paths throughout, so they have
// to resolve against the temporary folder and not against wherever the test binary was started.
class CollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Creates genomes as well as genomes/sub, and has to come before the files are written into
    // them.
    std::filesystem::create_directories("genomes/sub");
    std::filesystem::create_directories("empty");
    // Of the names directly under genomes, only a.fna.gz, b.fa and c.FASTA are expected from a
    // folder search: a compressed file and an upper-case ending count, while notes.txt and the dot
    // file do not. b.fa is written before a.fna.gz, so an order of creation would differ from the
    // expected name order.
    for (const char* name : {"genomes/b.fa", "genomes/a.fna.gz", "genomes/c.FASTA",
                             "genomes/notes.txt", "genomes/.hidden.fa", "genomes/sub/d.fa",
                             "ref.fa", "other.fas"}) {
      directory.write(name, ">x\nACGT\n");
    }
    // A link's target is resolved from the folder that holds the link, so "sub" here means
    // genomes/sub. The link's name ends like a FASTA file but it leads to a folder, and the folder
    // cases expect it to be passed over.
    std::filesystem::create_directory_symlink("sub", "genomes/link.fa");
    // The reverse situation: the target is a genome, but the link's own name ends in .txt. The
    // folder cases expect neither an extra entry nor a complaint that b.fa is named twice.
    std::filesystem::create_symlink("b.fa", "genomes/alias.fa.txt");
    directory.write("list.txt", "# comment\nref.fa\n\n  \nother.fas\r\n");
    directory.write("bad-list.txt", "other.fas\nmissing.fa\n");
  }
  WorkingDirectory directory;
};

TEST_F(CollectionTest, GenomesComeInTheirOrderAndEachOnce) {
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    std::vector<std::string> paths;
    // A part of the message is enough. When it is set, the row's paths are not compared, which is
    // why the error rows leave them as {}.
    std::string errorPart;  // empty: no error
  };
  const std::vector<Case> cases = {
      {"a folder in name order, hidden files, other names and folders passed over",
       {"-d", "genomes"},
       {"genomes/a.fna.gz", "genomes/b.fa", "genomes/c.FASTA"},
       ""},
      {"a slash at the folder's end is not doubled",
       {"-d", "genomes/"},
       {"genomes/a.fna.gz", "genomes/b.fa", "genomes/c.FASTA"},
       ""},
      {"-r first, then the line, the folders, the lists",
       {"--list", "list.txt", "-d", "genomes/sub", "-r", "other.fas", "genomes/b.fa"},
       {"other.fas", "genomes/b.fa", "genomes/sub/d.fa", "ref.fa"},
       ""},
      {"without -r the first genome is the reference",
       {"genomes/b.fa", "--list", "list.txt"},
       {"genomes/b.fa", "ref.fa", "other.fas"},
       ""},
      {"the reference found again in a folder is taken once",
       {"-r", "genomes/b.fa", "-d", "genomes"},
       {"genomes/b.fa", "genomes/a.fna.gz", "genomes/c.FASTA"},
       ""},
      {"the reference found again under another path in a list is taken once",
       {"-r", "./ref.fa", "--list", "list.txt"},
       {"./ref.fa", "other.fas"},
       ""},
      {"reversed genomes are marked",
       {"-r", "ref.fa", "other.fas", "--reverse", "./other.fas"},
       {"ref.fa", "other.fas (reversed)"},
       ""},
      {"a genome named twice", {"-r", "ref.fa", "other.fas", "./other.fas"}, {},
       "genome ./other.fas (the command line) is named twice: it is other.fas"},
      {"the reference named twice on the line", {"-r", "ref.fa", "ref.fa"}, {}, "named twice"},
      {"a folder and a list naming one genome", {"-r", "genomes/b.fa", "-d", "genomes/sub",
                                                 "--list", "list.txt", "--list", "list.txt"},
       {}, "list.txt line 2) is named twice"},
      {"a folder without a FASTA file", {"-d", "empty"}, {},
       "the folder empty (-d) holds no genome file"},
      {"a folder that is not there", {"-d", "absent"}, {}, "cannot read the folder absent (-d)"},
      {"a list that is not there", {"--list", "absent.txt"}, {},
       "cannot read the genome list absent.txt (--list): No such file or directory"},
      {"a list line that names no file", {"--list", "bad-list.txt"}, {},
       "genome missing.fa named in bad-list.txt line 2 is not a readable file (No such file"},
      {"a folder named as a genome", {"-r", "genomes"}, {}, "(a directory)"},
      {"a reverse that names no genome", {"-r", "ref.fa", "--reverse", "other.fas"}, {},
       "--reverse other.fas names no genome of the collection"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto paths = collected(c.arguments, &error);
    // A row without an error part must produce no error at all, and the text is compared first so
    // that an unexpected failure shows its message beside the missing paths.
    if (c.errorPart.empty()) {
      EXPECT_EQ(error, "");
      EXPECT_EQ(paths, c.paths);
    } else {
      EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    }
  }
}

TEST(Collection, SettingsHaveTheDefaultsTheOptionsAndTheWholeReferenceWindow) {
  // Built by hand rather than collected, so neither file has to exist. The first entry becomes the
  // [Reference] section, the second becomes file1 and reverse1 in [Query].
  const std::vector<CollectionGenome> genomes = {{"r.fa", false}, {"q.fa", true}};
  CIniFile ini = collectionSettings(parse({"-r", "r.fa", "--max-gap", "900"}), genomes);
  // Has to run before the text is taken, since it settles p. The call with 12 ends in p=50, so the
  // number is not simply copied into the window.
  setWholeReferenceWindow(ini, 12);
  // The complete text is compared, so a new key, a changed default or another order of sections
  // breaks this check on purpose. Only d=900 comes from an option; the other cluster and MUM
  // values are defaults.
  EXPECT_EQ(iniText(ini),
            "[ClusterParams]\np=50\nq=10\nd=900\nc=100\ndoalign=3\n\n"
            "[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\nfilter=15\n\n"
            "[Reference]\nfile=r.fa\nreverse=0\n\n"
            "[Query]\nfile1=q.fa\nreverse1=1\n\n"
            "[Export]\nxmfa=1\nmaf=1\ncore=1\nrecombination=1\nvcf=1\nsnps=1\ndistances=1\n"
            "summary=1\npicture=1\nreport=1\ntree=fasttree\n");

  CIniFile given = collectionSettings(
      parse({"-r", "r.fa", "--window", "700", "--align", "none", "--mum-file", "m.mums"}), genomes);
  // The large number must not replace a window the user chose: p stays 700.
  setWholeReferenceWindow(given, 5000000);
  const std::string text = iniText(given);
  EXPECT_NE(text.find("p=700\n"), std::string::npos) << text;
  EXPECT_NE(text.find("doalign=0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("mumfile=m.mums\n"), std::string::npos) << text;
  // Without alignment the exports from xmfa to distances go to 0 by default, while summary,
  // picture and report stay on.
  EXPECT_NE(text.find("xmfa=0\nmaf=0\ncore=0\nrecombination=0\nvcf=0\nsnps=0\ndistances=0\n"
                      "summary=1\npicture=1\nreport=1\n"),
            std::string::npos)
      << text;

  // An explicit none goes further than --align none: summary, picture and report are switched off
  // too.
  const std::string none =
      iniText(collectionSettings(parse({"-r", "r.fa", "--export", "none"}), genomes));
  EXPECT_NE(none.find("xmfa=0\nmaf=0\ncore=0\nrecombination=0\nvcf=0\nsnps=0\ndistances=0\n"
                      "summary=0\npicture=0\nreport=0\n"),
            std::string::npos)
      << none;
  const std::string some = iniText(
      collectionSettings(parse({"-r", "r.fa", "--export", "vcf,xmfa,distances,report"}), genomes));
  // The list is given as vcf first and xmfa second, yet the INI keeps its own fixed order. Naming
  // exports replaces the defaults, so summary and picture drop to 0.
  EXPECT_NE(some.find("xmfa=1\nmaf=0\ncore=0\nrecombination=0\nvcf=1\nsnps=0\ndistances=1\n"
                      "summary=0\npicture=0\nreport=1\n"),
            std::string::npos)
      << some;
  // The tree comes with the default exports of an aligned run, or when --tree asks for it.
  struct Tree {
    std::vector<const char*> arguments;
    TreeProgram tree;
  };
  // Each row goes through the INI and back through readSettings, so writer and reader are checked
  // together. An --export list without --tree turns the tree off, even though the clusters are
  // still aligned.
  for (const Tree& one : std::vector<Tree>{
           {{"-r", "r.fa"}, TreeProgram::fasttree},
           {{"-r", "r.fa", "--align", "none"}, TreeProgram::none},
           {{"-r", "r.fa", "--export", "core"}, TreeProgram::none},
           {{"-r", "r.fa", "--export", "core", "--tree", "iqtree"}, TreeProgram::iqtree},
           {{"-r", "r.fa", "--tree", "none"}, TreeProgram::none}}) {
    EXPECT_EQ(readSettings(collectionSettings(parse(one.arguments), genomes)).exports.tree,
              one.tree)
        << one.arguments.size();
  }
  // Gubbins reads the recombination alignment: --recombination gubbins writes it whatever
  // --export leaves out.
  const Settings gubbins = readSettings(collectionSettings(
      parse({"-r", "r.fa", "--export", "vcf", "--recombination", "gubbins"}), genomes));
  EXPECT_TRUE(gubbins.exports.recombination);
  EXPECT_TRUE(gubbins.exports.vcf);
  // Only the recombination export is added to the list; core, which was not named either, stays
  // off.
  EXPECT_FALSE(gubbins.exports.core);
  // The subset search is on unless --no-subsets: the INI names it only then.
  const std::string off = iniText(collectionSettings(parse({"-r", "r.fa", "--no-subsets"}), genomes));
  // The key sits directly after report, ahead of any tree line, and the search text depends on
  // that place.
  EXPECT_NE(off.find("picture=1\nreport=1\nsubsets=0\n"), std::string::npos) << off;
  EXPECT_EQ(readSettings(collectionSettings(parse({"-r", "r.fa", "--no-subsets"}), genomes))
                .exports.subsets,
            false);
  // No subsets key is written in this case, so the true value comes from how readSettings treats a
  // missing key.
  EXPECT_EQ(readSettings(collectionSettings(parse({"-r", "r.fa"}), genomes)).exports.subsets, true);
}

}  // namespace
}  // namespace vorlyn
