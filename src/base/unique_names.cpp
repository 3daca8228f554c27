/*
 * Gives each wish a name of its own in two passes: the first gathers every given name, the second
 * hands names out in wish order, so earlier wishes win.
 */
#include "base/unique_names.h"

#include <unordered_set>

namespace vorlyn {

std::vector<std::string> uniqueNames(const std::vector<NameWish>& wishes, std::size_t* lookups) {
  std::size_t counted = 0;
  std::unordered_set<std::string> given;
  given.reserve(wishes.size());
  for (const NameWish& wish : wishes) {
    if (wish.given) given.insert(wish.name);
  }
  std::unordered_set<std::string> handedOut;
  handedOut.reserve(wishes.size());
  std::vector<std::string> names;
  names.reserve(wishes.size());
  for (const NameWish& wish : wishes) {
    std::string name = wish.name;
    ++counted;
    if (!wish.given || handedOut.contains(name)) {
      // A second "a" with number 2 becomes a_2, or a_2_2 when a_2 is itself a given name.
      if (wish.given) name += "_" + wish.number;
      counted += 2;
      if (given.contains(name) || handedOut.contains(name)) {
        std::string apart;
        for (unsigned m = 2;; ++m) {
          apart = name + "_" + std::to_string(m);
          counted += 2;
          if (!given.contains(apart) && !handedOut.contains(apart)) break;
        }
        name = std::move(apart);
      }
    }
    handedOut.insert(name);
    names.push_back(std::move(name));
  }
  // Added rather than assigned, so one counter can sum several calls.
  if (lookups != nullptr) *lookups += counted;
  return names;
}

}  // namespace vorlyn
