#include "driver/command_line.h"

#include <charconv>
#include <string_view>
#include <thread>

#ifndef VORLYN_VERSION
#define VORLYN_VERSION "unknown"
#endif

namespace vorlyn {
namespace {

CommandLine usageError(CommandLine line, std::string error) {
  line.action = CommandLine::Action::usageError;
  line.error = std::move(error);
  return line;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  const unsigned cores = std::thread::hardware_concurrency();
  line.threads = cores > 0 ? cores : 1;
  bool optionsEnded = false;
  bool pathSeen = false;
  for (int k = 1; k < argc; ++k) {
    const std::string_view argument = argv[k];
    if (optionsEnded || argument.size() < 2 || argument.front() != '-') {
      // The first plain argument is the ini file; any further one is ignored.
      if (!pathSeen) line.iniPath = std::string(argument);
      pathSeen = true;
      continue;
    }
    std::string_view value;
    if (argument == "--") {
      optionsEnded = true;
      continue;
    } else if (argument == "--help" || argument == "-h") {
      line.action = CommandLine::Action::help;
      return line;
    } else if (argument == "--version" || argument == "-V") {
      line.action = CommandLine::Action::version;
      return line;
    } else if (argument == "--threads") {
      if (k + 1 >= argc) return usageError(line, "--threads needs a number of threads");
      value = argv[++k];
    } else if (argument.starts_with("--threads=")) {
      value = argument.substr(10);
    } else {
      return usageError(line, "unknown option " + std::string(argument));
    }
    unsigned long threads = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), threads);
    if (value.empty() || error != std::errc() || end != value.data() + value.size() ||
        threads < 1 || threads > kMostThreads) {
      return usageError(line, "--threads takes a whole number from 1 to " +
                                  std::to_string(kMostThreads) + ", not \"" +
                                  std::string(value) + "\"");
    }
    line.threads = static_cast<unsigned>(threads);
  }
  return line;
}

const char* helpText() {
  return R"(Usage: vorlyn [options] config.ini

VORLYN compares a reference genome with N query genomes: it finds the maximal unique
matches shared by all of them, clusters them into a global alignment framework and writes
it under ./output/ in the working directory.

Options:
  -h, --help       show this text and exit
  -V, --version    show the version and exit
  --threads N      worker threads (default: all cores); the results never depend on N

The INI file (section and key names in any letter case; key=value, no blank before "=";
lines starting with ; or # are comments; a missing entry takes its default):
  [ClusterParams]
    p=0              window length over the reference (at least 50 when a search runs)
    q=0              a stretch between matches is searched again only when longer than q
    d=0              largest gap between consecutive MUMs of one cluster
    c=0              clusters of c matched bases or fewer are dropped
    doalign=0        0: no alignment; 1: align clusters with ./mafft; other: with ./muscle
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
  [Export]           (0 or 1; need doalign, except picture)
    xmfa=0           output/vorlyn.xmfa, the aligned clusters as XMFA
    maf=0            output/vorlyn.maf, the aligned clusters as MAF
    core=0           output/vorlyn.core.fa, the core-genome alignment (FASTA)
    vcf=0            output/vorlyn.vcf, the SNPs of the core alignment (VCF 4.2)
    picture=0        output/vorlyn.svg and output/vorlyn.dotplot<k>.svg

Exit status:
  0  the run is complete, or no MUM was found (the log says NO MUMS FOUND)
  1  a usage error, an unreadable INI or genome file, bad settings, or a failure
     to write the output

The README.md of the source distribution describes every setting, file and message.
)";
}

std::string versionText() { return std::string("vorlyn ") + VORLYN_VERSION + "\n"; }

std::string usageErrorText(const std::string& error) {
  return "ERROR: " + error +
         "\nusage: vorlyn [--threads N] [--help] [--version] config.ini (vorlyn --help explains)\n";
}

}  // namespace vorlyn
