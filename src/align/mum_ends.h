// Short MUMs unpinned and the ends of the MUMs in a whole block aligned again. Between MUMs a
// dozen bases long or shorter, which the recursive search finds in short stretches, a chance
// match can stand in every genome; as a MUM it pins its columns, and the columns around it
// follow. So the stretch between two trusted MUMs (kTrustedMum bases or longer) that holds short
// ones is aligned again as a whole by the built-in aligner, and the new columns replace the old
// ones only when they score better.
// The ends of the MUMs, aligned again. A MUM is exact and ungapped, and it runs
// as far as every genome agrees: where one genome has an indel just past the true end of the
// homology, bases that match by chance carry the MUM on, and its last columns pin that genome
// shifted by the indel's length. Around every MUM end that lies next to a gap, a short window
// (the MUM's last or first bases and the aligned columns beside them up to a column without
// gaps) is aligned again by the built-in aligner, unpinned, and the new columns replace the old
// ones only when they score better.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "align/region_aligner.h"

namespace vorlyn {

// The rows of a whole block and, per column, whether it lies in a region the aligner left
// unaligned or holds text aligned to nothing; no window takes such a column.
struct BlockColumns {
  std::vector<std::string> rows;  // one per genome, all of one width
  std::vector<bool> unaligned;
  std::vector<bool> solitary;
};

// MUMs this long or longer stay pinned where they are. A match of 15 bases in every genome of a
// stretch a few hundred bases long arises by chance hardly ever; of the shorter MUMs in six
// genomes about 15 % apart, one in twenty is wrong.
inline constexpr std::size_t kTrustedMum = 15;

// Aligns again every stretch between trusted MUMs (or a block edge) that holds MUMs shorter
// than kTrustedMum and a gap, as long as it takes no column listed in unaligned or solitary; a
// stretch more than a few thousand columns wide is split at its longest short MUM. mums (columns [first, second), in column order) is brought
// up to date: the MUMs of a stretch aligned again leave it, the others move with their columns.
void unpinShortMums(const RegionAligner& aligner,
                    std::vector<std::pair<std::size_t, std::size_t>>& mums, BlockColumns& block);

// Realigns the windows at the ends of the MUMs, whose columns [first, second) in rows are given
// in column order. The rows depend only on the rows and MUMs given; the windows are aligned as
// many at once as the run has threads.
void realignMumEnds(const RegionAligner& aligner,
                    const std::vector<std::pair<std::size_t, std::size_t>>& mums,
                    BlockColumns& block);

// The columns past a block's outermost trusted MUMs, pinned there by short ones only: where a
// rearrangement ends the homology of some genomes with the others but not with each other, the
// rows of each such group still face the others' rows there by chance. Rows whose pair scores
// above chance over those columns are joined into groups, and with two groups or more each
// group's rows get columns of their own (marked solitary), aligned to no other group's.
void separateEdgeTails(const std::vector<std::pair<std::size_t, std::size_t>>& mums,
                       BlockColumns& block);

// The rows' groups over columns [from, to): rows whose pair scores above chance there (bases
// paired at the aligner's weights less kChancePairScore, a run of gaps at its opening weight)
// are joined, and so are the groups they join. Per
// row the number of its group (the lowest row in it), or rows.size() for a row without bases
// there.
std::vector<std::size_t> relatedGroups(const std::vector<std::string>& rows, std::size_t from,
                                       std::size_t to);

// The rows' columns [from, to) where some row of the group numbered root (as relatedGroups
// numbers them) holds a base: the group's rows as they stand there, every other row gaps.
std::vector<std::string> groupRows(const std::vector<std::string>& rows,
                                   const std::vector<std::size_t>& group, std::size_t root,
                                   std::size_t from, std::size_t to);

// A stretch at a block's edge this many columns wide or more is weighed for groups of rows
// (relatedGroups); a narrower one holds too few columns to tell chance from homology.
inline constexpr std::size_t kLeastTail = 20;

// The sum-of-pairs score of rows with the built-in aligner's weights (a gap run costs its
// opening and then its extension for every further column, in each pair of rows where one has
// bases and the other a gap).
long long sumOfPairsScore(const std::vector<std::string>& rows);

// What text aligned by chance scores in a pair of bases or a base against a gap: about half of
// such pairs match (5 * 0.5 - 4 * 0.5), while homologous text 75 % alike scores 5 * 0.75 - 4 *
// 0.25 a pair.
inline constexpr long long kChancePairScore = 2;

// One column's score over every two of the rows with the built-in aligner's weights (a base
// against a gap at the extension weight), less kChancePairScore for every pair that holds a
// base: above zero where the rows agree better than text aligned by chance.
long long columnAboveChance(const std::vector<const std::string*>& rows, std::size_t column);

}  // namespace vorlyn
