// Gubbins on the recombination alignment, after the exports (--recombination gubbins of the
// collection form): Debian's run_gubbins reads vorlyn.recombination.fa in a scratch folder inside
// the output set's staging directory, with its tree builder named (RAxML, which Gubbins 2.4
// always starts from the fixed seed 1) on the fewest threads RAxML takes, two, whatever the
// run's --threads: a run gives the same files every time. Three of its files are kept beside the
// exports under fixed names; the scratch folder goes when Gubbins ends. When it fails, none of
// them is kept: its log is, in their place.
#pragma once

#include <cstddef>
#include <string>

namespace vorlyn {

// The files kept of a Gubbins run, in the output folder.
inline constexpr const char* kGubbinsFiles[] = {
    "vorlyn.gubbins.filtered_polymorphic_sites.fasta", "vorlyn.gubbins.final_tree.tre",
    "vorlyn.gubbins.recombination_predictions.gff"};
// What Gubbins said, kept in the output folder only when it failed: on success it holds run
// times and paths, which differ from run to run.
inline constexpr const char* kGubbinsLog = "vorlyn.gubbins.log";
// The threads Gubbins is given for RAxML, the fewest Debian's threaded builds of it take.
inline constexpr unsigned kGubbinsThreads = 2;
// Gubbins refuses an alignment of fewer genomes ("you need more than 3 sequences to build a
// meaningful tree").
inline constexpr std::size_t kGubbinsLeastGenomes = 4;

// The Gubbins program on the PATH, absolute: run_gubbins as Debian installs it, else
// run_gubbins.py as the upstream scripts name it; empty when there is neither.
std::string findGubbins();

// Why a run with --recombination gubbins cannot run Gubbins from the given folder (where the
// output set is staged), in the words of the error; empty when it can. Gubbins 2.4 hands its
// files' absolute paths to the shell unquoted, so a blank or a quote in them would break its
// commands after minutes of work.
std::string gubbinsFolderFault(const std::string& directory);

// Runs program on directory/vorlyn.recombination.fa and moves its kept files into directory.
// Returns an empty text when Gubbins ended well; otherwise directory holds none of its files but
// its log (kGubbinsLog), and the text is the run's error, naming the log under shownDirectory.
std::string runGubbins(const std::string& program, const std::string& directory,
                       const std::string& shownDirectory);

}  // namespace vorlyn
