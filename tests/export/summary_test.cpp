// The run's summary over a hand-made framework and alignment: each genome's facts, the bases it
// pairs with the reference (text aligned to nothing and regions left unaligned pair none), the
// core's columns and its SNPs against the reference (lower case alike, N no base), the genomes
// left out with their reason, and the same rows as JSON that a JSON reader takes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "align/alignment.h"
#include "export/summary.h"
#include "support/framework_builder.h"

namespace vorlyn {
namespace {

using testing::frameworkOf;
using testing::readFile;

// Builds one block with a row per text. A text of gaps alone, or an empty one, marks its genome
// absent. Every interval stays 0 to 0, so the base counts the tests expect have to come from the
// row texts.
AlignmentBlock block(std::vector<std::string> texts, bool core, bool aligned = true) {
  AlignmentBlock made;
  for (std::string& text : texts) {
    const bool present = text.find_first_not_of('-') != std::string::npos;
    // Presence is worked out before this line because the text is moved into the row here.
    made.rows.push_back({present, 0, 0, 0, true, std::move(text)});
  }
  made.core = core;
  made.aligned = aligned;
  return made;
}

Framework summarised() {
  Framework framework = frameworkOf({"ACGTACGTAC", "ACGAACGTAC", "ACGTACGTACGT"});
  // The expected n50 of 9 rests on this contig: its 6 kept letters and 3 dropped ones make lengths
  // of 4, 9 and 2, and 9 alone covers half of 15. Counting kept letters only would give 6. The
  // bases column still says 12.
  SequenceRecord contig("c2", 4, 6);
  contig.noteDropped(2, 3);  // three letters N of the file that the loader dropped
  // The empty lists of the first two genomes are still expected as one record each, with the whole
  // length of 10 as n50.
  framework.records = {{}, {}, {{"c1", 0, 4}, contig, {"c3", 10, 2}}};
  // A distance not estimated becomes an empty field in the table and null in the JSON.
  framework.run.distances = {kNotEstimated, 0.00125, kNotEstimated};
  LeftOutFacts far;
  // This file shares its stem with the second genome, so its row is expected under the name
  // genome2_3.
  far.genome.path = "elsewhere/genome2.fa";
  far.genome.records = 2;
  far.genome.bases = 5000;
  far.genome.n50 = 3000;
  far.distance = 0.31;
  // The tab would split the table's row, so a space is expected there, while the JSON keeps the
  // tab.
  far.reason = "too far\tfrom it";
  framework.run.leftOut = {far};
  return framework;
}

// Genome 2 pairs 5 bases in the core block and 3 in the subset block, 8 in all. Genome 3 pairs 6,
// its N included, and is absent from the subset. The core has 5 columns, since the sixth has a gap
// in genome 2.
Alignment aligned() {
  AlignmentBlock subset = block({"AC-GT", "ACTGT", "-----"}, false);
  subset.subset = true;
  // Takes one of the four paired columns out of the count, which leaves 3.
  subset.solitary = {{3, 4}};
  return Alignment{{block({"ACGTAC", "ACcTA-", "AGGTNC"}, true), subset,
                    block({"AAA", "AAA", "AAA"}, false, false)}};
}

struct Summary {
  std::string table;
  std::string json;
};

// A null alignment leaves the three alignment columns empty in each row.
Summary summary(const Framework& framework, const Alignment* alignment) {
  testing::TempDir directory;
  writeSummary(framework, alignment, directory.file("s.tsv"), directory.file("s.json"));
  return {readFile(directory.file("s.tsv")), readFile(directory.file("s.json"))};
}

constexpr const char* kHeader =
    "genome\tfile\trecords\tbases\tn50\tdistance\taligned_with_reference\tcore_columns\t"
    "snps_to_reference\tstatus\treason\n";

TEST(Summary, OneRowPerGenomeWithWhatTheAlignmentGivesIt) {
  struct Case {
    const char* name;
    bool withAlignment;
    std::string rows;
  };
  const std::vector<Case> cases = {
      {"aligned", true,
       "genome1\tgenome1.fa\t1\t10\t10\t\t9\t5\t0\treference\t\n"
       "genome2\tgenome2.fa\t1\t10\t10\t0.001250\t8\t5\t1\tcompared\t\n"
       "genome3\tgenome3.fa\t3\t12\t9\t\t6\t5\t1\tcompared\t\n"
       "genome2_3\telsewhere/genome2.fa\t2\t5000\t3000\t0.310000\t\t\t\tleft out\ttoo far from it\n"},
      {"no alignment", false,
       "genome1\tgenome1.fa\t1\t10\t10\t\t\t\t\treference\t\n"
       "genome2\tgenome2.fa\t1\t10\t10\t0.001250\t\t\t\tcompared\t\n"
       "genome3\tgenome3.fa\t3\t12\t9\t\t\t\t\tcompared\t\n"
       "genome2_3\telsewhere/genome2.fa\t2\t5000\t3000\t0.310000\t\t\t\tleft out\ttoo far from it\n"},
  };
  const Framework framework = summarised();
  const Alignment alignment = aligned();
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    EXPECT_EQ(summary(framework, one.withAlignment ? &alignment : nullptr).table,
              kHeader + one.rows);
  }
}

TEST(Summary, TheJsonHoldsTheRunAndTheSameRows) {
  Framework framework = summarised();
  framework.run.command = {"vorlyn", "-r", "a \"quoted\".fa", "b.fa"};
  // Two keys of one section must end up in a single JSON object, with their values still strings.
  framework.run.settings = {{"ClusterParams", "c", "100"}, {"ClusterParams", "d", "500"},
                            {"Export", "core", "1"}};
  framework.run.threads = 4;
  framework.run.date = "2027-01-04T08:30:00Z";
  const Alignment alignment = aligned();
  testing::TempDir directory;
  writeSummary(framework, &alignment, directory.file("s.tsv"), directory.file("s.json"));
  const std::string check =
      "import json, sys\n"
      "s = json.load(open(sys.argv[1]))\n"
      "r = s['run']\n"
      "assert r['program'] == 'vorlyn' and r['threads'] == 4, r\n"
      "assert r['command'] == ['vorlyn', '-r', 'a \"quoted\".fa', 'b.fa'], r\n"
      "assert r['date'] == '2027-01-04T08:30:00Z', r\n"
      "assert r['settings'] == {'ClusterParams': {'c': '100', 'd': '500'}, "
      "'Export': {'core': '1'}}, r\n"
      "g = s['genomes']\n"
      "assert [x['genome'] for x in g] == ['genome1', 'genome2', 'genome3', 'genome2_3'], g\n"
      "assert g[0]['distance'] is None and g[1]['distance'] == 0.00125, g\n"
      "assert [x['snps_to_reference'] for x in g] == [0, 1, 1, None], g\n"
      "assert g[2]['n50'] == 9 and g[3]['reason'] == 'too far\\tfrom it', g\n";
  const std::string script = directory.write("check.py", check);
  // A failed assert or a JSON parse error ends Python with a non-zero status, which fails the
  // test.
  EXPECT_EQ(std::system(("/usr/bin/python3 " + script + " " + directory.file("s.json")).c_str()), 0);
}

}  // namespace
}  // namespace vorlyn
