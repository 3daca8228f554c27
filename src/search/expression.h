// Minimum-length expressions: an arithmetic expression in the length s of the region being
// searched (settings MumParams/anchors and MumParams/mums), turned into postfix form and
// evaluated. The result is rounded up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vorlyn {

// A malformed expression; minimumLength turns it into the run's fatal error.
struct ExpressionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Appends the postfix form of expression to output; a ")" is appended to expression.
void toPostfix(std::string& expression, std::string& output);

// Evaluates postfix[0..length) with the variable equal to x; the result rounded up.
float evaluatePostfix(const std::string& postfix, std::size_t length, float x);

// The minimum match length for a region whose minimum length is regionLength, from the
// expression text of the setting named settingName ("anchors" or "mums"). A malformed
// expression ends the run with status 1, nothing on standard output and one line on standard
// error naming the setting and its text.
std::int32_t minimumLength(const std::string& expression, const std::string& settingName,
                           float regionLength);

}  // namespace vorlyn
