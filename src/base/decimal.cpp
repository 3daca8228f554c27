/*
 * Appends integers to a string in decimal, both overloads sharing one template.
 */
#include "base/decimal.h"

#include <charconv>

namespace vorlyn {
namespace {

template <typename Number>
void appendDecimal(std::string& out, Number value) {
  // Room enough: the longest 64-bit values, sign included, take 20 characters.
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, result.ptr);
}

}  // namespace

void appendNumber(std::string& out, std::int64_t value) { appendDecimal(out, value); }
void appendNumber(std::string& out, std::uint64_t value) { appendDecimal(out, value); }

}  // namespace vorlyn
