// One region of a cluster aligned: the texts of every genome between two consecutive members
// go in, one gapped row per genome comes out, all of one width, each row without its gaps the
// genome's own text. doalign 1 runs "./mafft", 3 the built-in partial-order aligner, any other
// non-zero value "./muscle". An outside aligner gets an exchange directory of its own for every
// region ("temp.seq" in, "temp.aln" out, under one private directory of the run), so that any
// number of them can run at once and none can read another's or an older file.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "align/gapped_rows.h"

namespace vorlyn {

inline constexpr std::int32_t kMafftAligner = 1;
inline constexpr std::int32_t kBuiltInAligner = 3;

// Scores of the built-in aligner: global alignment with affine gaps, so that both ends of a
// region stay pinned to the members around it. A gap of i columns costs kGapOpenScore + (i - 1)
// * kGapExtendScore: an indel is one event whatever its length, so opening costs much and
// extending little; with a dear extension the aligner spreads an indel over mismatches instead.
inline constexpr std::int8_t kMatchScore = 5;
inline constexpr std::int8_t kMismatchScore = -4;
inline constexpr std::int8_t kGapOpenScore = -12;
inline constexpr std::int8_t kGapExtendScore = -1;

struct RegionRows {
  std::vector<std::string> rows;  // one per genome, all of one width
  // Empty when the rows are aligned (or needed no aligner); otherwise why the aligner gave
  // nothing usable, the text of the run's warning, and the rows hold each genome's text
  // gap-filled to the longest.
  std::string fault;
};

// The outside aligner doalign names: a run of an INI file takes "./mafft" or "./muscle" of the
// working directory, and the program of that name on the PATH when there is none; a run of the
// collection form the one on the PATH.
struct AlignerProgram {
  std::string path;     // absolute; empty when none was found, or none is needed
  std::string missing;  // why none was found, in the settings' terms; empty otherwise
};
AlignerProgram findAligner(std::int32_t doalign);

// Why the outside aligner doalign names cannot be found (findAligner), in the settings' terms;
// empty when it is there, or when doalign runs no outside program. Every region that aligner
// would get is then written unaligned.
std::string missingAligner(std::int32_t doalign);

// Moves every indel of aligned rows to the middle of the columns it could take at the same
// score. An indel stands in equally well wherever its gap can slide along a repeat of the
// letters beside it ("CCTT-----CAT" and "CC-----TTCAT" where other rows read "CCTTTTCTTCAT");
// the aligner puts it at one end of that range, while the event took place anywhere in it,
// and the middle misplaces fewest bases on average. Only an indel standing alone is moved: one
// run of gap columns with the same rows gapped and every other row holding bases there, slid
// through columns where every row holds a base and the rows without the gap repeat their
// letters. Each row keeps its text, and the columns stay the same ones in another order.
// Columns marked in fixed (when given, one flag per column) keep their place: no indel moves
// into them, and one holding such a column stays.
void centreIndels(std::vector<std::string>& rows, const std::vector<bool>& fixed = {});

class RegionAligner {
 public:
  // The outside aligner is the one findAligner finds now; headers are the genomes' header
  // lines, which the classic aligner layout carries.
  RegionAligner(std::int32_t doalign, std::vector<std::string> headers);
  ~RegionAligner();  // removes the exchange directory
  RegionAligner(const RegionAligner&) = delete;
  RegionAligner& operator=(const RegionAligner&) = delete;

  // texts holds one region text per genome; an empty text is a genome with nothing here, which
  // gets gaps as wide as the others' rows. Safe to call from many threads at once; the rows
  // depend only on the texts.
  RegionRows align(const std::vector<std::string>& texts) const;

  // missingAligner as this aligner found it when it was made: no region is handed to a
  // program that is not there.
  const std::string& missingAligner() const { return missing_; }

 private:
  struct BuiltInEngines;
  enum class MuscleKind { classic, modern };

  // Rows of the genomes in sent (one per entry, of one width), or false.
  bool alignOutside(const std::vector<std::string>& texts, const std::vector<std::size_t>& sent,
                    std::vector<std::string>& aligned, std::string& fault) const;
  bool alignBuiltIn(const std::vector<std::string>& texts, const std::vector<std::size_t>& sent,
                    std::vector<std::string>& aligned, std::string& fault) const;
  const std::filesystem::path& exchangeRoot() const;
  MuscleKind muscleKind() const;

  std::int32_t doalign_;
  std::vector<std::string> headers_;
  std::string program_;  // the outside aligner, absolute; empty when there is none
  std::string missing_;
  std::unique_ptr<BuiltInEngines> engines_;

  mutable std::once_flag exchangeOnce_;
  mutable std::filesystem::path exchangeRoot_;  // empty when it could not be made
  mutable std::once_flag muscleOnce_;
  mutable MuscleKind muscle_ = MuscleKind::classic;
  mutable std::atomic<std::uint64_t> nextExchange_{0};
};

}  // namespace vorlyn
