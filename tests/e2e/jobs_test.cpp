// A run split into job commands against the same run in one process, through the binary: the
// same files for any batch size and part count, and every work file that is missing, damaged
// or of another run refused by name before anything is merged.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "support/run_binary.h"

namespace vorlyn {
namespace {

using testing::readFile;
using testing::runVorlynBinary;
using testing::TempDir;
using testing::withoutTimeLines;

// The path ends in a slash so that a file name can be appended directly.
const std::string kExample = std::string(VORLYN_SOURCE_DIR) + "/examples/klebsiella/";

// The example with windows of 40,000 bases (five over the reference), the built-in
// aligner and every export.
std::string exampleSettings(int q = 10) {
  return "[ClusterParams]\np=40000\nq=" + std::to_string(q) +
         "\nd=500\nc=100\ndoalign=3\n[MumParams]\nanchors=L(s)*1.5\nmums=L(s)\nfactor=3\n"
         "filter=15\n[Reference]\nfile=HS11286.fa\nreverse=0\n[Query]\nfile1=NTUH-K2044.fa\n"
         "reverse1=0\nfile2=MGH78578.fa\nreverse2=0\nfile3=Kp1084.fa\nreverse3=1\n[Export]\n"
         "xmfa=1\nmaf=1\ncore=1\nvcf=1\nsnps=1\ndistances=1\nsummary=1\npicture=1\n";
}

// The genomes go to the top of the scratch folder because the INI names them without a path.
void copyExample(const TempDir& directory) {
  for (const char* name : {"HS11286.fa", "NTUH-K2044.fa", "MGH78578.fa", "Kp1084.fa"}) {
    std::filesystem::copy_file(kExample + name, directory.path() / name);
  }
  directory.write("run.ini", exampleSettings());
}

std::map<std::string, std::string> filesOf(const std::filesystem::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    const std::string text = readFile(entry.path().string());
    files[name] = name.ends_with(".log") ? withoutTimeLines(text) : testing::runIndependent(name, text);
  }
  return files;
}

testing::RunResult job(const TempDir& directory, const std::string& arguments) {
  return runVorlynBinary(directory.path().string(), "job " + arguments);
}

// How the serial jobs are cut: the merges done by the anchors job (anchors --merge), the
// acceptance done by the finish (finish --parts), or all of Steps 2 and 3 done by the finish
// (finish --merge --parts 0, with neither merge nor anchors jobs); parts 0: no region jobs.
struct Shape {
  // parts is also the number of regions jobs, numbered from 0; with parts 0 the loop over them
  // does not run at all.
  int batch, parts, threads;
  bool anchorsMerge = false;
  bool finishAccepts = false;
  bool finishMerges = false;
};

// Every job of a split run in order; stops at the first that fails and returns it.
testing::RunResult runJobs(const TempDir& directory, const Shape& shape,
                           const std::string& settings = "run.ini") {
  // Every job gets the same work folder and settings. The settings come last because they may be
  // an INI name or a whole list of collection options.
  const std::string common =
      " --work work --threads " + std::to_string(shape.threads) + " " + settings;
  testing::RunResult result =
      job(directory, "plan --batch " + std::to_string(shape.batch) + common);
  if (result.status != 0) return result;
  // The plan job decides how many windows and batches there are, so the counts are read from its
  // file. Both labels, with their space, are 8 characters long, so adding 8 lands on the first
  // digit, and stoi stops after the number.
  const std::string plan = readFile(directory.file("work/plan"));
  const int windows = std::stoi(plan.substr(plan.find("windows ") + 8));
  const int batches = std::stoi(plan.substr(plan.find("batches ") + 8));
  for (int w = 0; w < windows; ++w) {
    for (int b = 0; b < batches; ++b) {
      result = job(directory, "scan --window " + std::to_string(w) + " --batch " +
                                  std::to_string(b) + common);
      if (result.status != 0) return result;
    }
    // The scans are still needed for each window; only the separate merge job is left out, as the
    // anchors or the finish job will do it.
    if (shape.anchorsMerge || shape.finishMerges) continue;
    result = job(directory, "merge --window " + std::to_string(w) + common);
    if (result.status != 0) return result;
  }
  const std::string partCount = " --parts " + std::to_string(shape.parts);
  // In this shape the finish follows the scans directly, so the anchors, regions and accept jobs
  // below are never run.
  if (shape.finishMerges) return job(directory, "finish -o split --merge" + partCount + common);
  result = job(directory, std::string("anchors") + (shape.anchorsMerge ? " --merge" : "") + common);
  if (result.status != 0) return result;
  for (int k = 0; k < shape.parts; ++k) {
    result = job(directory, "regions --part " + std::to_string(k) + partCount + common);
    if (result.status != 0) return result;
  }
  // The part count is passed here because this finish reads the candidate files of the parts
  // itself. After a separate accept job it is left out, as in the last line.
  if (shape.finishAccepts) return job(directory, "finish -o split" + partCount + common);
  result = job(directory, "accept" + partCount + common);
  if (result.status != 0) return result;
  return job(directory, "finish -o split" + common);
}

TEST(Jobs, SplitRunWritesTheFilesOfTheOneProcessRun) {
  TempDir directory;
  copyExample(directory);
  const testing::RunResult one =
      runVorlynBinary(directory.path().string(), "--threads 2 -o one run.ini");
  ASSERT_EQ(one.status, 0) << one.err;
  const auto expected = filesOf(directory.path() / "one");
  // Without this check, a one-process run that exported nothing could still match split runs that
  // exported nothing.
  ASSERT_TRUE(expected.count("vorlyn.xmfa")) << "the exports are part of the comparison";

  // With three query genomes, a batch size of 1 gives three batches, 2 gives two, and 16 puts them
  // all into one. The shapes also vary the threads, the part count and which job does the merging
  // and accepting.
  for (const Shape shape : {Shape{1, 1, 1}, Shape{2, 3, 2}, Shape{16, 5, 1},
                            Shape{2, 0, 2, true, true}, Shape{1, 2, 1, false, true},
                            Shape{16, 0, 1, true, false},
                            // a workstation's cut: the scans, then one job for the rest
                            Shape{2, 0, 2, false, false, true}}) {
    SCOPED_TRACE("batch " + std::to_string(shape.batch) + ", parts " +
                 std::to_string(shape.parts) + (shape.anchorsMerge ? ", anchors merge" : "") +
                 (shape.finishAccepts ? ", finish accepts" : "") +
                 (shape.finishMerges ? ", finish merges" : ""));
    // Work files and results of the shape before must go, or a job that wrote nothing could pass
    // on what was left there.
    std::filesystem::remove_all(directory.path() / "work");
    std::filesystem::remove_all(directory.path() / "split");
    const testing::RunResult last = runJobs(directory, shape);
    ASSERT_EQ(last.status, 0) << last.err;
    EXPECT_EQ(filesOf(directory.path() / "split"), expected);
    // Only finished work files are left: no partial file of any job.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(directory.path() / "work")) {
      EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
    }
  }
}

TEST(Jobs, SplitRunOfACollectionWritesTheFilesOfItsOneProcessRun) {
  TempDir directory;
  copyExample(directory);
  const std::string collection = "--export xmfa,vcf -r HS11286.fa NTUH-K2044.fa MGH78578.fa";
  const testing::RunResult one =
      runVorlynBinary(directory.path().string(), "-o one " + collection);
  ASSERT_EQ(one.status, 0) << one.err;
  const testing::RunResult last = runJobs(directory, {1, 2, 1}, collection);
  ASSERT_EQ(last.status, 0) << last.err;
  EXPECT_EQ(filesOf(directory.path() / "split"), filesOf(directory.path() / "one"));
  // --write-ini would write the settings and stop in place of the job's work.
  for (const std::string name : {"plan --batch 1", "finish -o again --parts 2"}) {
    SCOPED_TRACE(name);
    const testing::RunResult result =
        job(directory, name + " --work work --write-ini written.ini " + collection);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("ERROR: job " + name.substr(0, name.find(' ')) +
                              " takes no --write-ini"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "written.ini"));
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "again"));
  }
}

// Cuts the last 3 bytes off. The file must hold at least 3, since the size is unsigned and the
// subtraction would wrap.
void truncate(const std::string& path) {
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 3);
}

// Changes one bit at offset 80 and keeps the length, so the damage can show only in the contents.
// The file must be longer than 80 bytes for there to be a byte to change.
void flipByte(const std::string& path) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(80);
  const char byte = static_cast<char>(file.get() ^ 0x10);
  // Reading moved the position on to 81, so it is set back to overwrite the same byte; a file
  // stream also needs a seek between reading and writing.
  file.seekp(80);
  file.put(byte);
}

void replaceInFile(const std::string& path, const std::string& from, const std::string& to) {
  std::string text = readFile(path);
  const std::size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

TEST(Jobs, RefuseWorkFilesThatAreMissingDamagedOrOfAnotherRun) {
  TempDir directory;
  copyExample(directory);
  ASSERT_EQ(runJobs(directory, {2, 2, 1}).status, 0);
  const std::string work = directory.file("work");
  // Another run of the same settings and bases, one genome's record named otherwise.
  TempDir other;
  copyExample(other);
  replaceInFile(other.file("NTUH-K2044.fa"), ">AP006725.1:1-260000", ">AP006725.2:1-260000");
  ASSERT_EQ(job(other, "plan --batch 2 --work work run.ini").status, 0);
  const auto otherPack = [&](const std::string& name) {
    return [&, name] {
      std::filesystem::copy_file(other.file("work/genomes/" + name), work + "/genomes/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    };
  };
  struct Case {
    const char* name;
    std::function<void()> spoil;  // done before the job, undone by restoring the work folder
    std::string job;
    std::string says;
  };
  const std::string common = " --work work run.ini";
  const std::vector<Case> cases = {
      {"truncated scans", [&] { truncate(work + "/step2/window-1.batch-0.scan"); },
       "merge --window 1" + common,
       "ERROR: work file work/step2/window-1.batch-0.scan is truncated"},
      {"altered state", [&] { flipByte(work + "/step2.state"); },
       "regions --part 0 --parts 2" + common,
       "ERROR: work file work/step2.state is damaged: its checksum does not match"},
      {"missing part", [&] { std::filesystem::remove(work + "/step3/part-1-of-2.candidates"); },
       "accept --parts 2" + common,
       "ERROR: work file work/step3/part-1-of-2.candidates cannot be read"},
      {"parts of another split", [] {}, "accept --parts 3" + common,
       "ERROR: work file work/step3/part-0-of-3.candidates cannot be read"},
      {"altered part read by the finish",
       [&] { flipByte(work + "/step3/part-0-of-2.candidates"); }, "finish -o out --parts 2" + common,
       "ERROR: work file work/step3/part-0-of-2.candidates is damaged: its checksum does not match"},
      {"truncated scans read by the anchors",
       [&] { truncate(work + "/step2/window-3.batch-1.scan"); }, "anchors --merge" + common,
       "ERROR: work file work/step2/window-3.batch-1.scan is truncated"},
      {"another run's files",
       [&] { directory.write("run.ini", exampleSettings(11)); }, "anchors" + common,
       "ERROR: work file work/plan belongs to another run"},
      {"another run's state",
       [&] { directory.write("run.ini", exampleSettings(11)); }, "finish -o out" + common,
       "ERROR: work file work/step3.state belongs to another run"},
      {"scans swapped between windows",
       [&] {
         std::filesystem::copy_file(work + "/step2/window-0.batch-0.scan",
                                    work + "/step2/window-1.batch-0.scan",
                                    std::filesystem::copy_options::overwrite_existing);
       },
       "merge --window 1" + common,
       "ERROR: work file work/step2/window-1.batch-0.scan holds window 0, genomes 1 to 3, not "
       "window 1, genomes 1 to 3"},
      {"altered genome pack", [&] { flipByte(work + "/genomes/batch-0.pack"); },
       "scan --window 2 --batch 0" + common,
       "ERROR: work file work/genomes/batch-0.pack is damaged: its checksum does not match"},
      {"missing reference pack",
       [&] { std::filesystem::remove(work + "/genomes/reference.pack"); }, "finish -o out" + common,
       "ERROR: work file work/genomes/reference.pack cannot be read"},
      {"packs swapped between batches",
       [&] {
         std::filesystem::copy_file(work + "/genomes/batch-0.pack", work + "/genomes/batch-1.pack",
                                    std::filesystem::copy_options::overwrite_existing);
       },
       "anchors" + common,
       "ERROR: work file work/genomes/batch-1.pack holds genomes 1 to 3, not genomes 3 to 4"},
      {"window past the plan", [] {}, "scan --window 60 --batch 0" + common,
       "ERROR: job scan: the plan has 5 windows, counted from 0; there is no window 60"},
      {"no such job", [] {}, "fold" + common, "ERROR: job: no job is called fold"},
      {"region jobs of no parts", [] {}, "regions --part 0 --parts 0" + common,
       "ERROR: job regions: --parts must be 1 or more"},
      {"a finish that merges but does not accept", [] {}, "finish -o out --merge" + common,
       "ERROR: job finish: --merge needs --parts"},
      {"truncated scans read by the finish",
       [&] { truncate(work + "/step2/window-0.batch-1.scan"); },
       "finish -o out --merge --parts 0" + common,
       "ERROR: work file work/step2/window-0.batch-1.scan is truncated"},
      {"no work folder", [] {}, "plan --batch 2 run.ini", "ERROR: job plan: --work DIR is needed"},
      {"an edited plan", [&] { replaceInFile(work + "/plan", "batches 2", "batches -3"); },
       "merge --window 1" + common,
       "ERROR: work file work/plan is damaged: its checksum does not match its body; run the "
       "plan job again"},
      {"a plan cut short", [&] { truncate(work + "/plan"); }, "scan --window 0 --batch 0" + common,
       "ERROR: work file work/plan is truncated: its checksum line is missing"},
      {"a pack of the same bases in other records", otherPack("batch-0.pack"),
       "scan --window 2 --batch 0" + common,
       "ERROR: work file work/genomes/batch-0.pack belongs to another run"},
      {"the finish given a pack of other records", otherPack("batch-0.pack"),
       "finish -o out" + common, "ERROR: work file work/genomes/batch-0.pack belongs to another run"},
      {"an output folder given to a scan", [] {}, "scan --window 0 --batch 0 -o out" + common,
       "ERROR: job scan takes no -o"},
      {"a window given to the anchors", [] {}, "anchors --window 2" + common,
       "ERROR: job anchors takes no --window"},
      {"the run's help given to a job", [] {}, "accept --parts 2 --help" + common,
       "ERROR: job accept takes no --help"},
  };
  const std::string kept = directory.file("kept");
  std::filesystem::copy(work, kept, std::filesystem::copy_options::recursive);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(work);
    std::filesystem::copy(kept, work, std::filesystem::copy_options::recursive);
    directory.write("run.ini", exampleSettings());
    std::filesystem::copy_file(kExample + "MGH78578.fa", directory.file("MGH78578.fa"),
                               std::filesystem::copy_options::overwrite_existing);
    c.spoil();
    const testing::RunResult result = job(directory, c.job);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "out"));
  }
}

}  // namespace
}  // namespace vorlyn
