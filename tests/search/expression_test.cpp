/*
 * Tests the small formula language that sets minimum match lengths from a region's length s.
 * toPostfix rewrites an expression, evaluatePostfix computes it on a Stack and rounds up, and
 * minimumLength joins the two, limits the value to 32 bits and reports malformed input under the
 * setting's name. Tables fix the exact behaviour, including odd input that is accepted. A
 * generator and a recursive-descent evaluator then compare thousands of random expressions with
 * the postfix route.
 */
#include "search/expression.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "search/stack.h"

namespace vorlyn {
namespace {

// Takes its argument by value because toPostfix appends a closing bracket to the string it is
// given.
std::string postfixOf(std::string expression) {
  std::string output;
  toPostfix(expression, output);
  return output;
}

float evaluate(const std::string& expression, float x) {
  const std::string postfix = postfixOf(expression);
  return evaluatePostfix(postfix, postfix.size(), x);
}

TEST(Stack, GrowsByFiveAndKeepsItsEntries) {
  Stack<float> stack;
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(stack.capacity(), 80);
  for (int i = 0; i < 80; ++i) stack.push(static_cast<float>(i));
  // The 80th entry still fits; growth comes with the push that finds the stack full. From 85,
  // steps of five reach 200 exactly when 200 entries are held.
  EXPECT_EQ(stack.capacity(), 80);
  stack.push(80);
  EXPECT_EQ(stack.capacity(), 85);
  for (int i = 81; i < 200; ++i) stack.push(static_cast<float>(i));
  EXPECT_EQ(stack.size(), 200);
  EXPECT_EQ(stack.capacity(), 200);
  for (int i = 199; i >= 0; --i) ASSERT_EQ(stack.pop(), static_cast<float>(i));
  EXPECT_TRUE(stack.empty());
  EXPECT_THROW(stack.top(), FatalError);
}

// Numbers and letters are followed by a space, operators are not. L binds tighter than * but
// looser than ^, so L(s)^2 squares first ("s 2 ^L"), while L(s)*2 takes the logarithm first ("s L2
// *"). Equal operators group from the left. In "s)+5" the extra bracket ends the reading, and a
// missing closing bracket is tolerated.
TEST(ToPostfix, Forms) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2*s+10", "2 s *10 +"},
      {"s*s/2-1", "s s *2 /1 -"},
      {"L(s)^2", "s 2 ^L"},
      {"L(s)*2", "s L2 *"},
      {"2*(L(s))", "2 s L*"},
      {"2^3^2", "2 3 ^2 ^"},
      {"3.5", "3.5 "},
      {".5", ".5 "},
      {"-s", "-s "},
      {"(s+1", "s 1 +"},
      {"s)+5", "s "},
      {"1 2", "1 2 "},
      {" s\t+ 12 ", "s 12 +"},
      {"s?#+1", "s 1 +"},
      {"ab", "a b "},
      {"1+2*L(s)", "1 2 s L"},  // the logarithm drops the two operators above the bracket
  };
  for (const auto& [expression, expected] : cases) {
    SCOPED_TRACE(expression);
    std::string text = expression;
    // The prefix shows that toPostfix appends to the output and does not clear it; a caller
    // reusing a string must empty it first.
    std::string output = "kept:";
    toPostfix(text, output);
    EXPECT_EQ(output, "kept:" + expected);
    EXPECT_EQ(text, expression + ")");
  }
}

struct ValueCase {
  const char* expression;
  float x;
  float expected;
};

// Rounding up happens at the end and not on operands: 0.5*s with s = 7 is 3.5 and gives 4, whereas
// a rounded 0.5 would have given 7. The result is the topmost value, so "s s" gives one s. An
// unknown letter adds no value, which is why "2a" is 2.
TEST(EvaluatePostfix, Values) {
  const std::vector<ValueCase> cases = {
      {"L(s)", 1000, 10},     {"L(s)*2", 1000, 20},  {"L(s)^2", 8, 6},
      {"2*s+10", 5, 20},      {"s*s/2-1", 10, 49},   {"3.5", 0, 4},
      {"0.5*s", 7, 4},        {".5", 0, 5},          {"2*(L(s))", 1000, 20},
      {"(s+1", 5, 6},         {"s)+5", 5, 5},        {"2^3^2", 0, 64},
      {"s - 3 - 2", 10, 5},   {"8/2/2", 0, 2},       {"2+3*4", 0, 14},
      {"(2+3)*4", 0, 20},     {"L(s)+1", 1024, 11},  {"S*2", 3, 6},
      {"2a", 0, 2},           {"s s", 7, 7},         {"s-20", 5, -15},
      {"10/4", 0, 3},         {"7.9", 0, 8},         {"L(L(s))", 65536, 4},
      {"s^0.5", 16, 4},       {"1+2*L(s)", 1024, 10}, {"1.", 0, 1},
      {"s/3", 10, 4},         {"L(s)", 1, 0},        {"s))", 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(evaluate(c.expression, c.x), c.expected);
  }
}

TEST(EvaluatePostfix, OnlyTheGivenLengthIsRead) {
  const std::string postfix = "2 s *10 +";
  EXPECT_EQ(evaluatePostfix(postfix, postfix.size(), 5), 20);
  // The first five characters are "2 s *", which is 2 * 5.
  EXPECT_EQ(evaluatePostfix(postfix, 5, 5), 10);
  EXPECT_EQ(evaluatePostfix(postfix, 6, 5), 1);  // "2 s *1": the number ends the text
}

// Brackets load the operator stack and bare operands the value stack, so 300 brackets and 200
// operands take both beyond the initial 80 entries.
TEST(Expressions, DeepNestingGrowsTheStacks) {
  const std::string expression = std::string(300, '(') + "s" + std::string(300, ')');
  EXPECT_EQ(evaluate(expression, 42), 42);
  std::string sum = "1";
  for (int i = 0; i < 150; ++i) sum = "1+(" + sum + ")";
  EXPECT_EQ(evaluate(sum, 0), 151);
  std::string values;
  for (int i = 0; i < 200; ++i) values += "s ";
  EXPECT_EQ(evaluate(values, 3), 3);
}

// Covers missing operands, division by zero and expressions without any value. 2*L(s) is refused
// too, although 2*(L(s)) is accepted: the logarithm needs its own bracket there.
TEST(Expressions, MalformedExpressionsStopTheRun) {
  const std::vector<std::string> cases = {
      "", "-s", "-1", "s/0", "s/(1-1)", "0/0", "2*L(s)", "2+L(s)", "+s", "*", "L", "()",
      "abc", "s+", "s+*2", "s*-1",
  };
  for (const auto& expression : cases) {
    SCOPED_TRACE(expression);
    try {
      minimumLength(expression, "anchors", 100);
      ADD_FAILURE() << "accepted";
    } catch (const FatalError& error) {
      EXPECT_EQ(error.consoleLine, "");
      EXPECT_EQ(error.status, 1);
      // rfind with position 0 succeeds only at the very start, so this is a starts-with test; text
      // may follow the quoted expression.
      EXPECT_EQ(error.diagnostic.rfind("ERROR: malformed expression in MumParams/anchors: \"" +
                                           expression + "\"",
                                       0),
                0u)
          << error.diagnostic;
      EXPECT_EQ(error.diagnostic.find('\n'), std::string::npos);
    }
  }
}

// Values outside the 32-bit range are clamped, not wrapped: 10000 * 1000000 gives INT32_MAX, and
// the logarithm of 0 gives INT32_MIN. Not-a-number has no place in that order, so it is refused
// like a malformed expression.
TEST(MinimumLength, RoundsUpToA32BitInteger) {
  struct Case {
    const char* expression;
    float regionLength;
    std::int32_t expected;
  };
  const std::vector<Case> cases = {
      {"L(s)", 1000, 10},
      {"2*s+10", 5, 20},
      {"s/3", 10, 4},
      {"s-20", 5, -15},
      {"s*1000000", 10000, INT32_MAX},  // beyond 32 bits: no match is that long
      {"s^40", 1000, INT32_MAX},        // infinite
      {"L(s)", 0, INT32_MIN},           // minus infinity: every match is long enough
      {"1-s", 3, -2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(minimumLength(c.expression, "mums", c.regionLength), c.expected);
  }
  // The logarithm of a negative length is no number at all.
  try {
    minimumLength("L(s)", "mums", -4);
    ADD_FAILURE() << "accepted";
  } catch (const FatalError& error) {
    EXPECT_EQ(error.consoleLine, "");
    EXPECT_NE(error.diagnostic.find("MumParams/mums"), std::string::npos) << error.diagnostic;
  }
}

// Random well-formed expressions, evaluated a second way by recursive descent with the same
// binding strengths and the same single-precision steps.
class ExpressionOracle {
 public:
  // Keeps a reference to the text, so the string must outlive the oracle.
  ExpressionOracle(const std::string& text, float x) : text(text), x(x) {}

  // The rounded-up value, or nothing when the expression divides by zero.
  std::optional<float> value() {
    try {
      const float result = expression();
      return std::ceil(result);
    } catch (const ExpressionError&) {
      return std::nullopt;
    }
  }

 private:
  // Moves past blanks as it looks, so after the call pos stands on the character returned. The end
  // of the text gives '\0', which matches no operator and ends every loop.
  char peek() {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    return pos < text.size() ? text[pos] : '\0';
  }

  float expression() {
    float value = term();
    for (char op = peek(); op == '+' || op == '-'; op = peek()) {
      ++pos;
      const float right = term();
      // Folding into value as it goes groups from the left: 10 - 3 - 2 is 5.
      value = op == '+' ? value + right : value - right;
    }
    return value;
  }

  float term() {
    float value = logarithm();
    for (char op = peek(); op == '*' || op == '/'; op = peek()) {
      ++pos;
      const float right = logarithm();
      if (op == '/' && right == 0) throw ExpressionError("division by zero");
      value = op == '*' ? value * right : value / right;
    }
    return value;
  }

  float logarithm() {
    if (peek() != 'L') return power();
    ++pos;
    // Computed in double and narrowed to float at once. The steps have to match those of
    // evaluatePostfix, because the results are compared for exact equality.
    return static_cast<float>(std::log(static_cast<double>(power())) / 0.6931471805599453);
  }

  float power() {
    float value = primary();
    // Also grouped from the left: 2^3^2 is 8^2 = 64, not 2^9.
    while (peek() == '^') {
      ++pos;
      const float exponent = primary();
      value = static_cast<float>(
          std::pow(static_cast<double>(value), static_cast<double>(exponent)));
    }
    return value;
  }

  float primary() {
    const char c = peek();
    if (c == '(') {
      ++pos;
      const float value = expression();
      EXPECT_EQ(peek(), ')');
      ++pos;
      return value;
    }
    if (c == 's' || c == 'S') {
      ++pos;
      return x;
    }
    const char* start = text.c_str() + pos;
    char* end = nullptr;
    // strtod takes the longest number it can and reports where it stopped. peek has already
    // skipped the blanks, so start is the first digit.
    const double number = std::strtod(start, &end);
    pos += static_cast<std::size_t>(end - start);
    return static_cast<float>(number);
  }

  const std::string& text;
  float x;
  std::size_t pos = 0;
};

class ExpressionGenerator {
 public:
  explicit ExpressionGenerator(unsigned seed) : random(seed) {}

  std::string expression(int depth) {
    std::string text = term(depth, true);
    // Adds up to two more terms, with the logarithm barred from them.
    for (int k = pick(3); k > 0; --k) text += operatorOf("+-") + term(depth, false);
    return text;
  }

 private:
  // The logarithm is only understood at the start of an expression or a bracket.
  std::string term(int depth, bool logarithmAllowed) {
    std::string text = logarithmAllowed && pick(3) == 0 ? "L" + blank() + power(depth)
                                                        : power(depth);
    for (int k = pick(3); k > 0; --k) text += operatorOf("*/") + power(depth);
    return text;
  }

  std::string power(int depth) {
    std::string text = primary(depth);
    if (pick(5) == 0) text += blank() + "^" + blank() + std::to_string(pick(4));
    return text;
  }

  std::string primary(int depth) {
    // At depth 0 only s and numbers remain, which ends the recursion. Above that, two of the four
    // kinds give a bracket.
    const int kind = pick(depth > 0 ? 4 : 2);
    if (kind == 0) return pick(2) ? "s" : "S";
    if (kind == 1) {
      std::string number = std::to_string(pick(20));
      if (pick(3) == 0) number += "." + std::to_string(pick(100));
      return number;
    }
    return "(" + blank() + expression(depth - 1) + blank() + ")";
  }

  std::string blank() { return pick(4) == 0 ? " " : ""; }
  // The array of three holds two operator characters and the terminating zero, so pick(2) cannot
  // reach the zero.
  std::string operatorOf(const char (&pair)[3]) { return blank() + pair[pick(2)] + blank(); }
  // Yields 0 to n - 1, so n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

  std::mt19937 random;
};

TEST(Expressions, AgreeWithRecursiveDescentOnRandomExpressions) {
  ExpressionGenerator generator(99);
  std::mt19937 random(5);
  std::uniform_int_distribution<int> regionLength(1, 200000);
  int evaluated = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = generator.expression(3);
    const float x = static_cast<float>(regionLength(random));
    SCOPED_TRACE(text + " with s = " + std::to_string(x));
    const std::optional<float> expected = ExpressionOracle(text, x).value();
    std::optional<float> actual;
    try {
      // An empty actual stands for a refusal. Other exception types are not caught and fail the
      // test.
      actual = evaluate(text, x);
    } catch (const ExpressionError&) {
    }
    // Both ways must refuse or both must give a value; the assertion also guards the dereferences
    // below.
    ASSERT_EQ(actual.has_value(), expected.has_value());
    if (!expected) continue;
    ++evaluated;
    // Not-a-number is unequal even to itself and would fail the plain comparison.
    if (std::isnan(*expected)) {
      EXPECT_TRUE(std::isnan(*actual));
    } else {
      EXPECT_EQ(*actual, *expected);
    }
  }
  // Keeps the test meaningful: were most expressions refused by both sides, the loop would pass
  // with little compared.
  EXPECT_GT(evaluated, 2000);
}

}  // namespace
}  // namespace vorlyn
