// Names that stay apart: the records of a genome file, the genomes of a run and the names an
// export format allows must each name one thing, or a reader of the files would take two for
// one (two VCF samples of one name, two records whose rows are placed in the same one).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace vorlyn {

struct NameWish {
  std::string name;    // the name wanted
  bool given = true;   // the thing's own name, kept as it is unless an earlier thing has it
  std::string number;  // the thing's number, appended as "_<number>" to a given name taken before
};

// One name per wish, all different. A given name is kept when no earlier wish has it; otherwise
// it becomes "<name>_<number>". A name that is not given (made up by the caller) and a renamed
// one also keep out of every given name, later ones included, and of the names handed out
// before; where they would meet one, "_<m>" is appended with the smallest m from 2 that sets it
// apart. Names that were distinct among the given ones stay exactly as they were.
// When lookups is given, the set lookups made are added to it: a few per wish, however the
// names repeat.
std::vector<std::string> uniqueNames(const std::vector<NameWish>& wishes,
                                     std::size_t* lookups = nullptr);

}  // namespace vorlyn
