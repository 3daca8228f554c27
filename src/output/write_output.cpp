// Step 7: the MUM, anchor, framework, data, alignment and log files under "./output/".
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "driver/console.h"
#include "driver/fatal.h"
#include "output/cluster_alignment.h"
#include "output/genome_text.h"
#include "output/output.h"
#include "output/output_file.h"

namespace vorlyn {
namespace {

// A missing output directory is created, and said so. A run writes its new set into a staging
// directory of its own, which exists already unless "./output" did not exist before the run,
// so the line appears exactly when the output directory is new.
void ensureOutputDirectory(const std::string& directory) {
  std::error_code ignored;
  if (std::filesystem::is_directory(directory, ignored)) return;
  printLine("VORLYN:: \".\\output\" directory does not exist, creating...");
  if (::mkdir(directory.c_str(), 0777) != 0) {
    fail("VORLYN:: error creating output directory, exiting..",
         "ERROR: cannot create directory " + directory + ": " + std::strerror(errno));
  }
}

// The two header lines of the MUM, anchor, framework and data files: the longest genome
// length, then every genome length followed by a comma.
std::string fileHeader(const Framework& framework) {
  std::int64_t longest = 0;
  std::string lengths;
  for (std::size_t g = 0; g < framework.genomeCount; ++g) {
    longest = std::max(longest, framework.genomeLength(g));
    appendNumber(lengths, static_cast<std::uint64_t>(framework.genomeLength(g)));
    lengths += ',';
  }
  std::string header;
  appendNumber(header, longest);
  header += '\n';
  header += lengths;
  header += '\n';
  return header;
}

// Starts and length of a match separated by two spaces, the layout a MUM or anchor file is
// read back by; a cluster member's line negates the start on a reverse strand.
void appendMatchLine(std::string& line, const Mum& mum, std::size_t genomeCount,
                     bool signByStrand) {
  for (std::size_t g = 0; g < genomeCount; ++g) {
    const std::int64_t start = mum.starts.at(g);
    appendNumber(line, signByStrand && mum.strands.at(g) == 0 ? -start : start);
    line += "  ";
  }
  appendNumber(line, mum.length);
  line += '\n';
}

// Every match with its text in every genome; the MUM file reads reverse matches on their
// strand, the anchor file always forward.
void writeMatches(OutputFile& out, const Framework& framework, const std::vector<Mum>& matches,
                  bool followStrands) {
  std::string line;
  for (const Mum& mum : matches) {
    line.clear();
    appendMatchLine(line, mum, framework.genomeCount, false);
    out << line;
    for (std::size_t g = 0; g < framework.genomeCount; ++g) {
      const bool forward = !followStrands || mum.strands.at(g) != 0;
      out << strandText(framework, g, mum.starts.at(g), mum.length, forward) << '\n';
    }
  }
}

// Start and span of a cluster in every genome. On a reverse genome the start is negated and
// counted from the far end of the first member, and the span runs between the members' far
// ends.
std::string clusterLine(const Cluster& cluster, std::size_t genomeCount) {
  const Mum& first = cluster.members.front();
  const Mum& last = cluster.members.back();
  std::string line;
  for (std::size_t g = 0; g < genomeCount; ++g) {
    const std::int64_t start = cluster.starts.at(g);
    appendNumber(line, cluster.forwardIn(g) ? start : -(start + first.length));
    line += ' ';
  }
  for (std::size_t g = 0; g < genomeCount; ++g) {
    const std::int64_t start = cluster.starts.at(g);
    const std::int64_t end = cluster.ends.at(g);
    appendNumber(line, cluster.forwardIn(g) ? end - start
                                                  : end - last.length - first.length - start);
    line += ' ';
  }
  line += '\n';
  return line;
}

// The stretch a cluster spans in a genome, read on the cluster's strand there.
std::string clusterText(const Framework& framework, const Cluster& cluster, std::size_t genome) {
  const std::int64_t start = cluster.starts.at(genome);
  const std::int64_t end = cluster.ends.at(genome);
  if (cluster.forwardIn(genome)) return strandText(framework, genome, start, end - start, true);
  const std::int64_t firstLength = cluster.members.front().length;
  const std::int64_t lastLength = cluster.members.back().length;
  return strandText(framework, genome, end - lastLength,
                    std::abs(firstLength + lastLength + start - end), false);
}

// Start and length of the stretch between two consecutive members, on the cluster's strand.
// On the reverse strand the start is -member.start and the length member.start - next.end,
// negative when the members overlap.
void appendRegionLine(std::string& line, const Cluster& cluster, const Mum& member,
                      const Mum& next, std::size_t genomeCount) {
  for (std::size_t g = 0; g < genomeCount; ++g) {
    const std::int64_t end = member.ends.at(g);
    appendNumber(line, cluster.forwardIn(g) ? end : member.length - end);
    line += "  ";
  }
  for (std::size_t g = 0; g < genomeCount; ++g) {
    const std::int64_t end = member.ends.at(g);
    appendNumber(line, cluster.forwardIn(g)
                           ? next.starts.at(g) - end
                           : end - member.length - next.length - next.starts.at(g));
    line += "  ";
  }
  line += '\n';
}

struct ClusterFiles {
  OutputFile& framework;
  OutputFile& data;
};

void writePlaceholders(OutputFile& out, std::size_t genomeCount) {
  for (std::size_t g = 0; g < genomeCount; ++g) out << "x\n";
}

void writeCluster(const Framework& framework, const Cluster& cluster, ClusterFiles files,
                  ClusterAlignmentHooks& alignment) {
  const std::size_t genomeCount = framework.genomeCount;
  const bool aligned = cluster.valid != 0;
  if (aligned) alignment.beforeCluster(cluster);

  const std::string line = clusterLine(cluster, genomeCount);
  files.framework << "CLUSTER \n" << line;
  files.data << "CLUSTER \n" << cluster.valid << ' ' << line;
  for (std::size_t g = 0; g < genomeCount; ++g) {
    files.data << framework.headers.at(g) << '\n';
    writeTextBlock(files.data, clusterText(framework, cluster, g));
  }
  writePlaceholders(files.framework, genomeCount);
  files.data << '\n' << "MUMS \n";
  files.framework << "{ \n";

  std::string regionLines;
  std::string scratch;
  const auto& members = cluster.members;
  for (std::size_t i = 0; i < members.size(); ++i) {
    scratch.clear();
    appendMatchLine(scratch, members[i], genomeCount, true);
    files.framework << "MUM \n" << scratch;
    files.data << scratch;
    writePlaceholders(files.framework, genomeCount);
    if (i + 1 < members.size()) {
      scratch.clear();
      appendRegionLine(scratch, cluster, members[i], members[i + 1], genomeCount);
      regionLines += scratch;
      files.framework << "REGION \n" << scratch;
      writePlaceholders(files.framework, genomeCount);
      if (aligned) alignment.afterRegion(cluster, members[i], members[i + 1]);
    } else if (aligned) {
      alignment.afterLastMember(cluster, members[i]);
    }
  }
  files.framework << "} \n";
  files.data << "REGIONS \n" << regionLines;
  if (aligned) alignment.afterCluster(cluster);
}

}  // namespace

void writeOutputWith(Framework& framework, const std::string& name,
                     std::vector<float>& coverageHistory, ClusterAlignmentHooks& alignment) {
  if (framework.doalign != 0) printLine("Step 7: Writing output files & Aligning VORLYN clusters...");
  ensureOutputDirectory(framework.outputDirectory);

  const std::string stem = framework.outputDirectory + "/" + name;
  OutputFile mumFile(stem + ".mums");
  OutputFile anchorFile(stem + ".anchors");
  OutputFile alignFile(stem + ".align");
  alignFile.close();
  OutputFile frameworkFile(stem + ".vorlyn");
  OutputFile dataFile(stem + ".data");
  OutputFile logFile(stem + ".log");

  const std::string header = fileHeader(framework);
  for (OutputFile* file : {&mumFile, &anchorFile, &frameworkFile, &dataFile}) *file << header;
  writeMatches(mumFile, framework, framework.mums, true);
  writeMatches(anchorFile, framework, framework.anchors, false);
  mumFile.close();
  anchorFile.close();

  for (const Cluster& cluster : framework.clusters) {
    writeCluster(framework, cluster, ClusterFiles{frameworkFile, dataFile}, alignment);
  }
  alignment.afterAllClusters();
  framework.alignedClusters = alignment.takeAlignedClusters();

  // The summary's columns come from stream settings; it is formatted in memory and written
  // like every other file.
  std::ostringstream log;
  writeRunStatistics(log, framework, coverageHistory);
  logFile << log.str();
  frameworkFile.close();
  dataFile.close();
  logFile.close();
}

void writeOutput(Framework& framework, const std::string& name,
                 std::vector<float>& coverageHistory) {
  const auto alignment = makeClusterAlignment(framework);
  writeOutputWith(framework, name, coverageHistory, *alignment);
}

}  // namespace vorlyn
