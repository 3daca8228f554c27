/*
 * Rewrites names byte by byte for an export format: the public functions differ only in the test
 * they hand to one shared template, which puts '_' for refused bytes and leaves clashes between
 * the results to uniqueNames.
 */
#include "export/format_names.h"

#include <cctype>
#include <string_view>

#include "base/unique_names.h"

namespace vorlyn {
namespace {

// allowed(byte, first) says whether a format takes byte in a name (first: at its start).
template <typename Allowed>
std::vector<std::string> allowedNames(const std::vector<std::string>& names, Allowed allowed) {
  std::vector<NameWish> wishes;
  wishes.reserve(names.size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    std::string name = names[k];
    for (std::size_t at = 0; at < name.size(); ++at) {
      if (!allowed(static_cast<unsigned char>(name[at]), at == 0)) name[at] = '_';
    }
    // Settled before the push, which moves name away. As the second sample label, "a b" gives the
    // wish {"a_b", false, "2"}.
    const bool kept = name == names[k];
    wishes.push_back({std::move(name), kept, std::to_string(k + 1)});
  }
  return uniqueNames(wishes);
}

bool blankOrControl(unsigned char byte) { return byte <= ' ' || byte == 0x7f; }

}  // namespace

std::vector<std::string> vcfContigNames(const std::vector<std::string>& names) {
  return allowedNames(names, [](unsigned char byte, bool) {
    // isalnum follows the C locale in force, which may count bytes from 0x80 up as letters; the
    // second test refuses those.
    if (std::isalnum(byte) && byte < 0x80) return true;
    return std::string_view("!#$%&+./:;?@^_|~-").find(static_cast<char>(byte)) !=
           std::string_view::npos;
  });
}

std::vector<std::string> sampleNames(const std::vector<std::string>& labels) {
  return allowedNames(labels, [](unsigned char byte, bool) { return !blankOrControl(byte); });
}

std::vector<std::string> mafLabels(const std::vector<std::string>& labels) {
  return allowedNames(labels,
                      [](unsigned char byte, bool) { return !blankOrControl(byte) && byte != '.'; });
}

}  // namespace vorlyn
