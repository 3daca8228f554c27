#include "search/expression.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/fatal.h"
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

}  // namespace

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
  const std::string where = "MumParams/" + settingName + ": \"" + expression + "\"";
  float value = 0;
  try {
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
