// Step 7: the MUM, anchor, framework, data, alignment and log files under "./output/".
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <sstream>

#include "base/console.h"
#include "base/fatal.h"
#include "base/side_by_side.h"
#include "align/cluster_alignment.h"
#include "genome/genome_text.h"
#include "output/output.h"
#include "base/output_file.h"
#include "refine/match_file.h"
#include "base/member_strands.h"
#include "base/strand.h"

namespace vorlyn {
namespace {

// A missing output directory is created, and said so. A run writes its new set into a staging
// directory of its own, which exists already unless "./output" did not exist before the run,
// so the line appears exactly when the output directory is new.
void ensureOutputDirectory(const std::string& directory, const std::string& shown) {
  std::error_code ignored;
  if (std::filesystem::is_directory(directory, ignored)) return;
  if (shown == "./output") {
    printLine("VORLYN:: \".\\output\" directory does not exist, creating...");
  } else {
    printLine(("VORLYN:: \"" + shown + "\" directory does not exist, creating...").c_str());
  }
  if (::mkdir(directory.c_str(), 0777) != 0) {
    fail("VORLYN:: error creating output directory, exiting..",
         "ERROR: cannot create directory " + directory + ": " + std::strerror(errno));
  }
}

// Every match with its text in every genome; the MUM file reads reverse matches on their
// strand, the anchor file always forward.
void writeMatches(OutputFile& out, const Framework& framework, const std::vector<Mum>& matches,
                  bool followStrands) {
  std::string group;
  for (const Mum& mum : matches) {
    group.clear();
    appendMatchGroup(group, mum, framework.sequences, followStrands);
    out << group;
  }
}

// Start and span of a cluster in every genome. On a reverse genome the start is negated and
// counted from the far end of the first member, and the span runs between the members' far
// ends.
std::string clusterLine(const Cluster& cluster, std::size_t genomeCount) {
  std::string line;
  for (std::size_t g = 0; g < genomeCount; ++g) {
    appendNumber(line, signedStart(clusterSpan(cluster, g), cluster.forwardIn(g)));
    line += ' ';
  }
  for (std::size_t g = 0; g < genomeCount; ++g) {
    const std::int64_t span = clusterSpan(cluster, g).length;
    appendNumber(line, cluster.forwardIn(g) ? span : -span);
    line += ' ';
  }
  line += '\n';
  return line;
}

// The stretch a cluster spans in a genome, read on the cluster's strand there.
std::string clusterText(const Framework& framework, const Cluster& cluster, std::size_t genome) {
  const Stretch span = clusterSpan(cluster, genome);
  if (cluster.forwardIn(genome)) return strandText(framework, genome, span.start, span.length, true);
  return strandText(framework, genome, span.start, std::abs(span.length), false);
}

// Start and length of the stretch between two consecutive members, on the cluster's strand.
// On the reverse strand the start is -member.start and the length member.start - next.end,
// negative when the members overlap.
void appendRegionLine(std::string& line, const Cluster& cluster, const Mum& member,
                      const Mum& next, std::size_t genomeCount) {
  for (std::size_t g = 0; g < genomeCount; ++g) {
    appendNumber(line, signedStart(stretchBetween(member, next, g, cluster.forwardIn(g)),
                                   cluster.forwardIn(g)));
    line += "  ";
  }
  for (std::size_t g = 0; g < genomeCount; ++g) {
    appendNumber(line, stretchBetween(member, next, g, cluster.forwardIn(g)).length);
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
                     std::vector<float>& coverageHistory, ClusterAlignmentHooks& alignment,
                     const std::function<void()>& alsoBeside) {
  if (framework.doalign != 0) printLine("Step 7: Writing output files & Aligning VORLYN clusters...");
  ensureOutputDirectory(framework.outputDirectory, framework.shownOutputDirectory);

  const std::string stem = framework.outputDirectory + "/" + name;
  OutputFile mumFile(stem + ".mums");
  OutputFile anchorFile(stem + ".anchors");
  OutputFile alignFile(stem + ".align");
  alignFile.close();
  OutputFile frameworkFile(stem + ".vorlyn");
  OutputFile dataFile(stem + ".data");
  OutputFile logFile(stem + ".log");

  std::string header;
  appendMatchFileHeader(header, framework.sequences);
  for (OutputFile* file : {&mumFile, &anchorFile, &frameworkFile, &dataFile}) *file << header;
  // The match files read only the matches and the genomes, the cluster files and the log only
  // the clusters, the genomes and the counts: the two are written side by side, and alsoBeside
  // follows the match files, the smaller of the two.
  std::exception_ptr besideFailure;
  sideBySide(
      [&] {
        writeMatches(mumFile, framework, framework.mums, true);
        writeMatches(anchorFile, framework, framework.anchors, false);
        mumFile.close();
        anchorFile.close();
        if (!alsoBeside) return;
        try {
          alsoBeside();
        } catch (...) {
          besideFailure = std::current_exception();
        }
      },
      [&] {
        alignment.beforeFirstCluster();
        for (const Cluster& cluster : framework.clusters) {
          writeCluster(framework, cluster, ClusterFiles{frameworkFile, dataFile}, alignment);
        }
        alignment.afterAllClusters();
        framework.alignedClusters = alignment.takeAlignedClusters();

        // The summary's columns come from stream settings; it is formatted in memory and
        // written like every other file.
        std::ostringstream log;
        writeRunStatistics(log, framework, coverageHistory);
        logFile << log.str();
        frameworkFile.close();
        dataFile.close();
        logFile.close();
      });
  if (besideFailure) std::rethrow_exception(besideFailure);
}

void writeOutput(Framework& framework, const std::string& name,
                 std::vector<float>& coverageHistory, const std::function<void()>& alsoBeside) {
  const auto alignment = makeClusterAlignment(framework);
  writeOutputWith(framework, name, coverageHistory, *alignment, alsoBeside);
}

}  // namespace vorlyn
