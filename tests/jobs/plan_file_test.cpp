// The plan file: read back as written, and refused by name when it is not exactly what the plan
// job wrote: damaged, cut short, edited (even with its checksum made to fit), or of numbers that
// disagree with each other.
#include "jobs/plan_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "base/fatal.h"
#include "support/temp_dir.h"

namespace vorlyn {
namespace {

// Genome 0 is the reference, so three genomes are left to share out, and at batch size 2 they make
// 2 batches. The counts have to agree with each other, because the reader checks one against
// another and the cases below upset them one at a time. Each genome has a length and two digests,
// the second of which goes on its own "records" line.
Plan examplePlan() {
  Plan plan;
  plan.batchSize = 2;
  plan.windows = 5;
  plan.batches = 2;
  plan.fingerprint = 0x0123456789abcdefULL;
  plan.genomes = {{200000, 0x11, 0x21}, {190000, 0x12, 0x22}, {210000, 0x13, 0x23},
                  {205000, 0x14, 0x24}};
  return plan;
}

// Gives the diagnostic of a refusal, or "read" when the file was accepted. That word contains none
// of the expected messages, so a file accepted by mistake fails the searches in the tests.
std::string refusal(const std::string& path) {
  try {
    readPlanFile(path);
  } catch (const FatalError& error) {
    return error.diagnostic;
  }
  return "read";
}

// The text with its checksum line made to fit again, as a careful edit would.
std::string withChecksum(std::string text) {
  // Cuts from the last "checksum " to the end, so that the sum is taken over the body alone. The
  // new line needs 9 + 16 + 1 characters and a closing null, 27 in all, which fit the 32-byte
  // buffer.
  text.erase(text.rfind("checksum "));
  char line[32];
  std::snprintf(line, sizeof line, "checksum %016llx\n",
                static_cast<unsigned long long>(workChecksum(0, text)));
  return text + line;
}

// Changes the first occurrence only. A text that is not found fails the test, since an edit that
// changes nothing would prove nothing. ASSERT_NE needs a function returning void and leaves only
// this one, so the caller goes on with the text unedited.
void replace(std::string& text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(PlanFile, ReadsBackWhatWasWritten) {
  testing::TempDir dir;
  for (const std::uint64_t windows : {0, 5}) {
    Plan plan = examplePlan();
    plan.windows = windows;
    // Worked out anew for each window count, because the reader refuses a batch count that
    // disagrees with the rest: 0 windows give 0 batches, 5 windows give 2.
    plan.batches = planBatches(4, 2, windows);
    const std::string path = dir.write("plan", planText(plan));
    const Plan read = readPlanFile(path);
    EXPECT_EQ(read.batchSize, plan.batchSize);
    EXPECT_EQ(read.windows, plan.windows);
    EXPECT_EQ(read.batches, plan.batches);
    EXPECT_EQ(read.fingerprint, plan.fingerprint);
    EXPECT_EQ(read.genomes, plan.genomes);
  }
  EXPECT_EQ(planBatches(4, 2, 5), 2u);
  EXPECT_EQ(planBatches(4, 3, 5), 1u);
  // Rounding up by first adding the batch size less one would wrap here: 3 + UINT64_MAX - 1
  // becomes 1, and the division then gives 0 batches instead of 1.
  EXPECT_EQ(planBatches(4, UINT64_MAX, 5), 1u);
  EXPECT_EQ(planBatches(4, 2, 0), 0u);
}

TEST(PlanFile, RefusesAPlanThatIsNotWhatThePlanJobWrote) {
  struct Case {
    const char* name;
    std::function<void(std::string&)> edit;
    bool fitChecksum;  // the checksum line made to fit the edit
    const char* says;
  };
  // The strings are captured by copy, because the returned function is kept in a case and runs
  // after these arguments are gone.
  const auto edit = [](const std::string& from, const std::string& to) {
    return [from, to](std::string& text) { replace(text, from, to); };
  };
  const char* damaged = "is damaged: its checksum does not match its body; run the plan job again";
  // With a stale checksum the edit must be caught by the checksum; with a fitted one it gets past
  // that and must be caught by the check on the line or number itself. The checksum line is 26
  // bytes long, so cutting 30 takes the "end" line too. 18446744073709551621 is 2^64 + 5, which
  // would pass as the valid 5 if it wrapped. The limit of 200000 windows is the length of genome
  // 0.
  const std::vector<Case> cases = {
      {"a count edited", edit("batches 2", "batches 1"), false, damaged},
      {"a count made negative", edit("batches 2", "batches -3"), false, damaged},
      {"a digest edited", edit("records 2 0000000000000023", "records 2 0000000000000024"), false,
       damaged},
      {"cut short", [](std::string& t) { t.resize(t.size() - 30); }, false,
       "is truncated: its checksum line is missing"},
      {"its last newline lost", [](std::string& t) { t.pop_back(); }, false,
       "is truncated: its checksum line is missing"},
      {"empty", [](std::string& t) { t.clear(); }, false, "is not a plan of this vorlyn"},
      {"of the format before", edit("vorlyn-plan 2", "vorlyn-plan 1"), false,
       "is not a plan of this vorlyn"},
      {"a negative count that fits its checksum", edit("batches 2", "batches -3"), true,
       "is damaged (batches \"-3\" is not a whole number); run its job again"},
      {"a count that disagrees", edit("batches 2", "batches 3"), true,
       "is damaged (batches 3 is outside 2 to 2)"},
      {"no batch size", edit("batch-size 2", "batch-size 0"), true,
       "is damaged (batch-size 0 is outside 1 to"},
      {"more windows than reference bases", edit("windows 5", "windows 200001"), true,
       "is damaged (windows 200001 is outside 0 to 200000)"},
      {"a count beyond 64 bits", edit("windows 5", "windows 18446744073709551621"), true,
       "is damaged (windows \"18446744073709551621\" is not a whole number)"},
      {"a genome more than listed", edit("genomes 4", "genomes 5"), true,
       "is damaged (\"end\" where its line \"genome\" belongs)"},
      {"a genome fewer", edit("genomes 4", "genomes 3"), true,
       "is damaged (\"genome 3 205000 0000000000000014\" where its line \"end\" belongs)"},
      {"genomes out of order", edit("genome 1 ", "genome 2 "), true,
       "is damaged (genome 2 where genome 1 belongs)"},
      {"an empty genome", edit("genome 1 190000", "genome 1 0"), true,
       "is damaged (genome 1 length 0 is outside 1 to 500000000)"},
      {"no digest of records", edit("records 1 0000000000000022\n", ""), true,
       "is damaged (\"genome 2 210000 0000000000000013\" where its line \"records\" belongs)"},
      {"a fingerprint that is not one", edit("fingerprint 0123456789abcdef", "fingerprint 12"),
       true, "is damaged (fingerprint \"12\" is not 16 hexadecimal digits)"},
      {"a line more", edit("end\n", "end\nwindows 5\n"), true, "is damaged (lines after its end)"},
      {"a word more", edit("windows 5", "windows 5 6"), true,
       "is damaged (\"windows 5 6\" where its line \"windows\" belongs)"},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = planText(examplePlan());
    c.edit(text);
    // Must follow the edit, since the sum covers the edited body.
    if (c.fitChecksum) text = withChecksum(text);
    const std::string path = dir.write("plan", text);
    const std::string said = refusal(path);
    EXPECT_NE(said.find("ERROR: work file " + path + " "), std::string::npos) << said;
    EXPECT_NE(said.find(c.says), std::string::npos) << said;
  }
  EXPECT_NE(refusal(dir.file("none")).find("cannot be read (No such file or directory): run the "
                                           "plan job first"),
            std::string::npos);
}

}  // namespace
}  // namespace vorlyn
