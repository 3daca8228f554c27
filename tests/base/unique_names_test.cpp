// uniqueNames: every name apart from all others, names already apart kept as they were.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/unique_names.h"

namespace vorlyn {
namespace {

// One call: the wishes in order and the name expected for each. A wish holds the name, whether it
// was given (true) or made up (false), and the number added after "_" when the name is taken.
struct NamesCase {
  const char* what;
  std::vector<NameWish> wishes;
  std::vector<std::string> names;
};

TEST(UniqueNames, Table) {
  // Given names go first, wherever they stand. A numbered name may be taken too: the second x,
  // with number 2, finds x_2 in use, then x_2_2, and ends as x_2_3.
  const std::vector<NamesCase> cases = {
      {"distinct given names stay", {{"a", true, "1"}, {"b", true, "2"}}, {"a", "b"}},
      {"a repeat gets its number", {{"a", true, "1"}, {"a", true, "2"}}, {"a", "a_2"}},
      {"a made-up name that is free stays", {{"a", true, "1"}, {"record2", false, "2"}},
       {"a", "record2"}},
      {"a made-up name keeps out of a given one",
       {{"record2", true, "1"}, {"record2", false, "2"}}, {"record2", "record2_2"}},
      {"and out of a later given one", {{"record1", false, "1"}, {"record1", true, "2"}},
       {"record1_2", "record1"}},
      {"a numbered repeat keeps out of a given one",
       {{"x", true, "1"}, {"x_3", true, "2"}, {"x", true, "3"}}, {"x", "x_3", "x_3_2"}},
      {"the smallest free m",
       {{"x", true, "1"}, {"x_2", true, "2"}, {"x_2_2", true, "3"}, {"x", true, "2"}},
       {"x", "x_2", "x_2_2", "x_2_3"}},
      {"two made-up names alike", {{"y", false, "1"}, {"y", false, "2"}}, {"y", "y_2"}},
  };
  for (const NamesCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(uniqueNames(c.wishes), c.names);
  }
}

}  // namespace
}  // namespace vorlyn
