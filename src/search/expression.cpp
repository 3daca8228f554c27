#include "search/expression.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "base/fatal.h"
#include "base/setting_names.h"
#include "search/stack.h"

namespace vorlyn {
namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Pops operators into the postfix text until the top is one that stopKeeping says stays.
// Both an empty stack on entry and one emptied by the popping mean the operator had no
// opening bracket to its left.
template <typename KeepsTop>
void popOperatorsWhile(Stack<char>& operators, std::string& output, KeepsTop stopKeeping) {
  if (operators.empty()) throw ExpressionError("operator without an opening bracket");
  while (!stopKeeping(operators.top())) {
    output += operators.pop();
    if (operators.empty()) throw ExpressionError("operator without an opening bracket");
  }
}

constexpr double kNaturalLogOfTwo = 0.6931471805599453;

// The token before the one being read, which decides what may follow.
enum class Previous { start, openingBracket, binaryOperator, logarithm, operand };

bool isBinaryOperator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '^'; }

// Built by appending: GCC 12 warns falsely (-Wrestrict) about a literal added to a temporary.
std::string quoted(const std::string& text) {
  std::string result = "\"";
  result += text;
  result += '"';
  return result;
}

std::string atColumn(std::size_t column) { return " at character " + std::to_string(column); }

[[noreturn]] void refuse(const std::string& reason, std::size_t column) {
  throw ExpressionError(reason, column);
}

// A byte no expression holds, shown as the user typed it: a printable character in quotes, a
// whole UTF-8 character (a multiplication sign pasted from a document, say) likewise, anything
// else by its code.
std::string shownByte(const std::string& text, std::size_t i) {
  const auto byte = static_cast<unsigned char>(text[i]);
  if (byte >= 0x20 && byte < 0x7f) return quoted(std::string(1, text[i]));
  const std::size_t length = byte >= 0xc2 && byte <= 0xdf   ? 2
                             : byte >= 0xe0 && byte <= 0xef ? 3
                             : byte >= 0xf0 && byte <= 0xf4 ? 4
                                                            : 0;
  bool whole = length > 0 && i + length <= text.size();
  for (std::size_t k = 1; whole && k < length; ++k) {
    whole = (static_cast<unsigned char>(text[i + k]) & 0xc0) == 0x80;
  }
  if (whole) return quoted(text.substr(i, length));
  char code[8];
  std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned>(byte));
  return std::string("byte ") + code;
}

// A number is digits with at most one decimal point, and that one between digits: the
// evaluation reads ".5" as 0 and 5, and "1.5.5" as 1.5 and 5, keeping the last; "5." is held to
// the same form so that a number reads only one way.
void checkNumber(const std::string& number, std::size_t column) {
  const std::string named = "number " + quoted(number) + atColumn(column);
  const auto points = std::count(number.begin(), number.end(), '.');
  if (number == ".") refuse("decimal point without digits" + atColumn(column), column);
  if (points > 1) {
    refuse(named + " has " + (points == 2 ? std::string("two") : std::to_string(points)) +
               " decimal points",
           column);
  }
  if (number.front() == '.') {
    refuse(named + " starts with a decimal point; write " + quoted("0" + number), column);
  }
  if (number.back() == '.') {
    refuse(
        named + " ends with a decimal point; write " + quoted(number.substr(0, number.size() - 1)),
        column);
  }
}

}  // namespace

void checkExpressionText(const std::string& expression) {
  std::vector<std::size_t> openBrackets;  // the columns of the brackets not yet closed
  Previous previous = Previous::start;
  std::size_t previousColumn = 0;
  char previousByte = '\0';

  // An operand was due but found is an operator, a closing bracket or '\0' for the end of the
  // text; the complaint names the token before when that one is the one left without an operand.
  auto operandMissing = [&](char found, std::size_t column) {
    const std::string previousOperator =
        "operator " + quoted(std::string(1, previousByte)) + atColumn(previousColumn);
    switch (previous) {
      case Previous::logarithm:
        refuse("logarithm" + atColumn(previousColumn) + " has no operand after it", previousColumn);
      case Previous::binaryOperator:
        if (isBinaryOperator(found)) {
          refuse("two operators without an operand between them" + atColumn(column), column);
        }
        refuse(previousOperator + " has no operand after it", previousColumn);
      case Previous::openingBracket:
        if (found == ')') refuse("empty brackets" + atColumn(previousColumn), previousColumn);
        if (found == '\0') {
          refuse("unmatched opening bracket" + atColumn(previousColumn), previousColumn);
        }
        break;
      case Previous::start:
        if (found == ')') refuse("unmatched closing bracket" + atColumn(column), column);
        if (found == '\0') throw ExpressionError("empty expression");
        break;
      case Previous::operand:
        break;
    }
    refuse("operator " + quoted(std::string(1, found)) + atColumn(column) +
               " has no operand before it",
           column);
  };

  for (std::size_t i = 0; i < expression.size(); ++i) {
    const char c = expression[i];
    const std::size_t column = i + 1;
    if (c == ' ' || c == '\t') continue;
    const bool operandDue = previous != Previous::operand;
    const bool opensOperand =
        isDigit(c) || c == '.' || c == 's' || c == 'S' || c == '(' || c == 'L';
    if (opensOperand && !operandDue) {
      refuse("two operands without an operator between them" + atColumn(column), column);
    }
    if (isDigit(c) || c == '.') {
      std::size_t end = i;
      while (end < expression.size() && (isDigit(expression[end]) || expression[end] == '.')) {
        ++end;
      }
      checkNumber(expression.substr(i, end - i), column);
      i = end - 1;
      previous = Previous::operand;
    } else if (c == 's' || c == 'S') {
      previous = Previous::operand;
    } else if (c == '(') {
      openBrackets.push_back(column);
      previous = Previous::openingBracket;
    } else if (c == 'L') {
      // The conversion only understands a logarithm where a bracket (or the text) opens.
      if (previous == Previous::logarithm) {
        refuse("logarithm after a logarithm" + atColumn(column) + "; bracket it, as in \"L(L(s))\"",
               column);
      }
      if (previous == Previous::binaryOperator) {
        refuse(
            "logarithm after an operator" + atColumn(column) + "; bracket it, as in \"2*(L(s))\"",
            column);
      }
      previous = Previous::logarithm;
    } else if (c == ')') {
      if (operandDue) operandMissing(c, column);
      if (openBrackets.empty()) refuse("unmatched closing bracket" + atColumn(column), column);
      openBrackets.pop_back();
      previous = Previous::operand;
    } else if (isBinaryOperator(c)) {
      if (operandDue) operandMissing(c, column);
      previous = Previous::binaryOperator;
    } else {
      refuse("unexpected " + shownByte(expression, i) + atColumn(column), column);
    }
    previousColumn = column;
    previousByte = c;
  }
  if (previous != Previous::operand) operandMissing('\0', expression.size() + 1);
  if (!openBrackets.empty()) {
    refuse("unmatched opening bracket" + atColumn(openBrackets.back()), openBrackets.back());
  }
}

void toPostfix(std::string& expression, std::string& output) {
  expression += ')';
  Stack<char> operators;
  operators.push('(');
  const std::size_t length = expression.size();
  for (std::size_t i = 0; !operators.empty() && i < length; ++i) {
    const char c = expression[i];
    switch (c) {
      case ' ':
      case '\t':
        break;
      case '(':
        operators.push(c);
        break;
      case ')':
        for (;;) {
          if (operators.empty()) throw ExpressionError("unmatched closing bracket");
          const char popped = operators.pop();
          if (popped == '(') break;
          output += popped;
        }
        break;
      case '*':
      case '/':
        popOperatorsWhile(operators, output,
                          [](char top) { return top == '(' || top == '+' || top == '-'; });
        operators.push(c);
        break;
      case '-':
        // A leading minus is handed to the evaluation, which refuses it.
        if (i == 0) {
          output += '-';
          break;
        }
        [[fallthrough]];
      case '+':
        popOperatorsWhile(operators, output, [](char top) { return top == '('; });
        operators.push(c);
        break;
      case '^':
        popOperatorsWhile(operators, output, [](char top) { return top != '^'; });
        operators.push(c);
        break;
      case 'L':
        // The logarithm is only understood at the start of a bracket; elsewhere the two
        // entries above the bracket are thrown away, operands already written stay behind.
        while (operators.top() != '(') {
          if (operators.size() < 3) throw ExpressionError("logarithm after an operator");
          operators.pop();
          operators.pop();
        }
        operators.push('L');
        break;
      default:
        if (isDigit(c) || isLetter(c)) {
          output += c;
          const char next = i + 1 < length ? expression[i + 1] : '\0';
          if (next != '.' && !isDigit(next)) output += ' ';
        } else if (c == '.') {
          output += '.';
        }
        break;
    }
  }
}

float evaluatePostfix(const std::string& postfix, std::size_t length, float x) {
  const std::size_t end = std::min(length, postfix.size());
  auto byteAt = [&](std::size_t i) { return i < end ? postfix[i] : '\0'; };
  Stack<float> values;
  auto needValues = [&](std::int32_t wanted) {
    if (values.size() < wanted) throw ExpressionError("operator without its operands");
  };

  for (std::size_t i = 0; i <= end; ++i) {
    const char c = byteAt(i);
    if (i == 0 && c == '-') throw ExpressionError("leading minus sign");
    if (isDigit(c) || c == '.') {
      // A number is digits, each optionally followed by one point; a point cannot open it,
      // so ".5" reads as an empty number followed by 5.
      std::size_t tokenEnd = i;
      while (isDigit(byteAt(tokenEnd))) {
        ++tokenEnd;
        if (byteAt(tokenEnd) == '.') ++tokenEnd;
      }
      const std::string token = postfix.substr(i, tokenEnd - i);
      values.push(static_cast<float>(std::strtod(token.c_str(), nullptr)));
      i = tokenEnd;  // the loop step passes over the separator after the number
      continue;
    }
    switch (c) {
      case 's':
      case 'S':
        values.push(x);
        break;
      case '+':
      case '-':
      case '*':
      case '/': {
        needValues(2);
        const float b = values.pop();
        const float a = values.pop();
        float result = 0;
        if (c == '+') {
          result = a + b;
        } else if (c == '-') {
          result = a - b;
        } else if (c == '*') {
          result = a * b;
        } else {
          if (b == 0) throw ExpressionError("division by zero");
          result = a / b;
        }
        values.push(result);
        break;
      }
      case '^': {
        needValues(2);
        const float b = values.pop();
        const float a = values.pop();
        values.push(static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b))));
        break;
      }
      case 'L': {
        needValues(1);
        const float t = values.pop();
        values.push(static_cast<float>(std::log(static_cast<double>(t)) / kNaturalLogOfTwo));
        break;
      }
      default:
        break;
    }
  }
  if (values.empty()) throw ExpressionError("no value");
  return std::ceil(values.top());
}

std::int32_t minimumLength(const std::string& expression, const std::string& settingName,
                           float regionLength) {
  const std::string where = settingPath("MumParams", settingName) + ": \"" + expression + "\"";
  float value = 0;
  try {
    checkExpressionText(expression);
    std::string text = expression;
    std::string postfix;
    toPostfix(text, postfix);
    value = evaluatePostfix(postfix, postfix.size(), regionLength);
  } catch (const ExpressionError& error) {
    fail("", "ERROR: malformed expression in " + where + " (" + error.what() + ")");
  }
  // A minimum length beyond the 32-bit range means "longer than any match" (or shorter), so it
  // saturates; a result that is no number at all has no sensible reading.
  if (std::isnan(value)) {
    fail("", "ERROR: expression in " + where + " gives no number for a region of length " +
                 std::to_string(regionLength));
  }
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value < -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

}  // namespace vorlyn
