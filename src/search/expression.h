// Minimum-length expressions: an arithmetic expression in the length s of the region being
// searched (settings MumParams/anchors and MumParams/mums), turned into postfix form and
// evaluated. The result is rounded up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vorlyn {

// A malformed expression; minimumLength turns it into the run's fatal error. The text is the
// reason alone, without the setting's name, so that it reads well after the INI key or after the
// command-line option.
struct ExpressionError : std::runtime_error {
  using std::runtime_error::runtime_error;
  ExpressionError(const std::string& reason, std::size_t column)
      : std::runtime_error(reason), position(column) {}

  std::size_t position = 0;  // the 1-based character of the text at fault; 0: none in particular
};

// Refuses an expression text that does not follow the grammar, naming the character at fault:
// numbers are digits with at most one decimal point between digits; operands are numbers, s
// or S, and bracketed expressions; operands and the operators + - * / ^ alternate; L (the
// base-2 logarithm of the operand after it) may only open the expression or a bracket;
// brackets balance; blanks and tabs may stand between tokens, and no other byte anywhere.
// Every text it passes converts and evaluates as it always did.
void checkExpressionText(const std::string& expression);

// Appends the postfix form of expression to output; a ")" is appended to expression. Any text
// converts to something; only a text that checkExpressionText passes has a meaning.
void toPostfix(std::string& expression, std::string& output);

// Evaluates postfix[0..length) with the variable equal to x; the result rounded up.
float evaluatePostfix(const std::string& postfix, std::size_t length, float x);

// The minimum match length for a region whose minimum length is regionLength, from the
// expression text of the setting named settingName ("anchors" or "mums"). A malformed
// expression (checkExpressionText) or a division by zero ends the run with status 1, nothing
// on standard output and one line on standard error naming the setting, its text and the
// reason.
std::int32_t minimumLength(const std::string& expression, const std::string& settingName,
                           float regionLength);

}  // namespace vorlyn
