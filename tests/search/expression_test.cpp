/*
 * Exercises length expressions at three levels: the conversion to postfix with the stack it uses,
 * the bare evaluation of that postfix, and the checked path through checkExpressionText and
 * minimumLength. Fixed tables pin down forms, values, fault positions and the limits of the 32-bit
 * result. After them a recursive-descent reader serves as an independent second opinion. A seeded
 * generator feeds it both well-formed texts and randomly edited ones, and crossCheck demands that
 * both readings agree on whether a text is valid and on its value.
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

// Takes the expression by value because toPostfix appends a closing bracket to the text it is
// given; the caller's string stays as it was.
std::string postfixOf(std::string expression) {
  std::string output;
  toPostfix(expression, output);
  return output;
}

// Goes straight from conversion to evaluation without checkExpressionText, so it also returns a
// value for texts that minimumLength would refuse.
float evaluate(const std::string& expression, float x) {
  const std::string postfix = postfixOf(expression);
  return evaluatePostfix(postfix, postfix.size(), x);
}

// The 81st push is the first to grow the stack, from 80 to 85. Pushing 200 entries takes 24 such
// steps, 80 + 24 * 5 = 200, which leaves it exactly full. Popping in reverse shows that growth
// kept both values and order, and reading the top of an empty stack must throw.
TEST(Stack, GrowsByFiveAndKeepsItsEntries) {
  Stack<float> stack;
  EXPECT_TRUE(stack.empty());
  EXPECT_EQ(stack.capacity(), 80);
  for (int i = 0; i < 80; ++i) stack.push(static_cast<float>(i));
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

TEST(ToPostfix, Forms) {
  // Operands are followed by a blank and operators are not, so "2*s+10" becomes "2 s *10 +". Equal
  // operators are written left to right: the first "^" of "2^3^2" comes out before the second 2.
  // In "s)+5" the surplus bracket ends the conversion, and the rest of the text is dropped.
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
    // The output starts non-empty to show that toPostfix appends to it and does not clear it. The
    // check on text below fixes the other side effect, the bracket added to the input.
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

// The conversion and evaluation on their own, texts that minimumLength refuses included.
TEST(EvaluatePostfix, Values) {
  // Results are rounded up once, at the end: "10/4" is 2.5 and gives 3, "s/3" at 10 gives 4. Where
  // several values are left over, the last one counts, so "s s" at 7 gives 7, and "1+2*L(s)" at
  // 1024 gives only the logarithm, 10.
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
  // The first five characters, "2 s *", already form a complete product, 2 * 5 = 10. The full text
  // goes on to add 10.
  const std::string postfix = "2 s *10 +";
  EXPECT_EQ(evaluatePostfix(postfix, postfix.size(), 5), 20);
  EXPECT_EQ(evaluatePostfix(postfix, 5, 5), 10);
  EXPECT_EQ(evaluatePostfix(postfix, 6, 5), 1);  // "2 s *1": the number ends the text
}

// Each of the three texts needs more than the 80 entries a stack starts with. The first has 300
// open brackets. The second holds back 151 ones until the innermost bracket closes, and they then
// add up to 151. The third leaves 200 operands with no operator to combine them.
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

// What minimumLength made of a text: the minimum length, or the diagnostic it ended the run with.
struct Outcome {
  // Empty exactly when minimumLength threw; the diagnostic is then the message, and otherwise it
  // is an empty string.
  std::optional<std::int32_t> value;
  std::string diagnostic;
};

// Besides catching the error, this checks what holds for each refusal: nothing for the console,
// exit status 1, and a diagnostic that fits on one line. The parameter name "anchors" must stay
// the same as the one spelled out in malformed().
Outcome minimumLengthOf(const std::string& expression, float regionLength) {
  try {
    return {minimumLength(expression, "anchors", regionLength), ""};
  } catch (const FatalError& error) {
    EXPECT_EQ(error.consoleLine, "");
    EXPECT_EQ(error.status, 1);
    EXPECT_EQ(error.diagnostic.find('\n'), std::string::npos);
    return {std::nullopt, error.diagnostic};
  }
}

std::string malformed(const std::string& expression, const std::string& reason) {
  return "ERROR: malformed expression in MumParams/anchors: \"" + expression + "\" (" + reason +
         ")";
}

TEST(Expressions, MalformedTextsAreRefusedAtTheirFault) {
  struct Case {
    std::string expression;
    std::string reason;
    // Counted from 1 in bytes; 0 means that the fault belongs to no character, as with an empty
    // expression.
    std::size_t position;
  };
  // Of several unclosed brackets the one opened last is reported: "(s*(s+1" names character 4,
  // while in "((s)" the inner one is closed and character 1 remains. A multi-byte UTF-8 character
  // is quoted whole, whereas a byte that cannot be printed is shown in hexadecimal. The text with
  // a zero byte is built with an explicit length, since a plain literal would end before it.
  const std::vector<Case> cases = {
      // Brackets.
      {"2*(L(s)", "unmatched opening bracket at character 3", 3},
      {"L(s*1.5", "unmatched opening bracket at character 2", 2},
      {"(s+1", "unmatched opening bracket at character 1", 1},
      {"((s)", "unmatched opening bracket at character 1", 1},
      {"(s*(s+1", "unmatched opening bracket at character 4", 4},
      {"s*(", "unmatched opening bracket at character 3", 3},
      {"L(s)*1.5)", "unmatched closing bracket at character 9", 9},
      {"s)+5", "unmatched closing bracket at character 2", 2},
      {")", "unmatched closing bracket at character 1", 1},
      {"s))", "unmatched closing bracket at character 2", 2},
      {"()", "empty brackets at character 1", 1},
      {"s*( )", "empty brackets at character 3", 3},
      // Operands side by side.
      {"3 0", "two operands without an operator between them at character 3", 3},
      {"L(s)(2)", "two operands without an operator between them at character 5", 5},
      {"s s", "two operands without an operator between them at character 3", 3},
      {"2s", "two operands without an operator between them at character 2", 2},
      {"2(s)", "two operands without an operator between them at character 2", 2},
      {"s L(s)", "two operands without an operator between them at character 3", 3},
      {"1 .5", "two operands without an operator between them at character 3", 3},
      // Numbers.
      {".5", "number \".5\" at character 1 starts with a decimal point; write \"0.5\"", 1},
      {"5.", "number \"5.\" at character 1 ends with a decimal point; write \"5\"", 1},
      {"1. 5", "number \"1.\" at character 1 ends with a decimal point; write \"1\"", 1},
      {"s*.25", "number \".25\" at character 3 starts with a decimal point; write \"0.25\"", 3},
      {"1.5.5", "number \"1.5.5\" at character 1 has two decimal points", 1},
      {"s+1..5", "number \"1..5\" at character 3 has two decimal points", 3},
      {"1.2.3.4", "number \"1.2.3.4\" at character 1 has 3 decimal points", 1},
      {"s-.", "decimal point without digits at character 3", 3},
      // Operators without their operands.
      {"-s", "operator \"-\" at character 1 has no operand before it", 1},
      {"-1", "operator \"-\" at character 1 has no operand before it", 1},
      {"+s", "operator \"+\" at character 1 has no operand before it", 1},
      {"*", "operator \"*\" at character 1 has no operand before it", 1},
      {"(^2)", "operator \"^\" at character 2 has no operand before it", 2},
      {"s+", "operator \"+\" at character 2 has no operand after it", 2},
      {"0/0*", "operator \"*\" at character 4 has no operand after it", 4},
      {"(s-)", "operator \"-\" at character 3 has no operand after it", 3},
      {"s+*2", "two operators without an operand between them at character 3", 3},
      {"s*-1", "two operators without an operand between them at character 3", 3},
      // The logarithm.
      {"2*L(s)", "logarithm after an operator at character 3; bracket it, as in \"2*(L(s))\"", 3},
      {"2+L(s)", "logarithm after an operator at character 3; bracket it, as in \"2*(L(s))\"", 3},
      {"L(s)+L(s)", "logarithm after an operator at character 6; bracket it, as in \"2*(L(s))\"",
       6},
      {"2^L(s)", "logarithm after an operator at character 3; bracket it, as in \"2*(L(s))\"", 3},
      {"LL(s)", "logarithm after a logarithm at character 2; bracket it, as in \"L(L(s))\"", 2},
      {"L", "logarithm at character 1 has no operand after it", 1},
      {"L+s", "logarithm at character 1 has no operand after it", 1},
      {"(L)", "logarithm at character 2 has no operand after it", 2},
      // Bytes no expression holds.
      {"abc", "unexpected \"a\" at character 1", 1},
      {"x", "unexpected \"x\" at character 1", 1},
      {"l(s)", "unexpected \"l\" at character 1", 1},
      {"1e3", "unexpected \"e\" at character 2", 2},
      {"s?#+1", "unexpected \"?\" at character 2", 2},
      {"2\xc3\x97s", "unexpected \"\xc3\x97\" at character 2", 2},
      {"s\x01", "unexpected byte 0x01 at character 2", 2},
      {"s*\xff", "unexpected byte 0xFF at character 3", 3},
      {"s\r", "unexpected byte 0x0D at character 2", 2},
      {std::string("s\0", 2), "unexpected byte 0x00 at character 2", 2},
      // Nothing at all.
      {"", "empty expression", 0},
      {" \t ", "empty expression", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    // The same fault is checked twice: here as minimumLength reports it, wrapped with the
    // parameter name and the quoted text, and below as the ExpressionError that carries the bare
    // reason and the position.
    EXPECT_EQ(minimumLengthOf(c.expression, 100).diagnostic, malformed(c.expression, c.reason));
    try {
      checkExpressionText(c.expression);
      ADD_FAILURE() << "passed";
    } catch (const ExpressionError& error) {
      EXPECT_EQ(error.what(), c.reason);
      EXPECT_EQ(error.position, c.position);
    }
  }
}

TEST(Expressions, DivisionByZeroIsFoundByTheEvaluation) {
  // A divisor can depend on the region length, as in "s/(s-100)" at 100, so reading the text alone
  // cannot find the zero. The text check therefore has to pass, and the refusal names no position.
  for (const std::string expression : {"s/0", "s/(1-1)", "0/0", "s/(s-100)"}) {
    SCOPED_TRACE(expression);
    EXPECT_NO_THROW(checkExpressionText(expression));
    EXPECT_EQ(minimumLengthOf(expression, 100).diagnostic,
              malformed(expression, "division by zero"));
  }
}

// Today's values of well-formed texts: the forms of the examples and the documentation, blanks
// and tabs, the logarithm at the start of a bracket or before an unbracketed operand.
TEST(MinimumLength, WellFormedValues) {
  struct Case {
    const char* expression;
    float regionLength;
    std::int32_t expected;
  };
  // The value at 5000000 shows that rounding waits for the end: the logarithm is about 22.25,
  // times 1.5 about 33.4, hence 34, while rounding the logarithm first would give 34.5 and then
  // 35. Powers group from the left, so "2^3^2" is 8^2 = 64 and not 2^9 = 512.
  const std::vector<Case> cases = {
      {"L(s)*1.5", 1000, 15},
      {"L(s)*1.5", 5000000, 34},
      {"L(s)", 1000, 10},
      {"2*(L(s))", 1000, 20},
      {"L(s)^2", 8, 6},  // the logarithm of s squared
      {"L(s)^2", 1000, 20},
      {"L(s)*2", 1000, 20},
      {"20", 1, 20},
      {"5000", 1, 5000},
      {"L s", 1024, 10},
      {"L 2^3", 0, 3},
      {"L s * 2", 1024, 20},
      {" L ( s ) * 1.5 ", 1000, 15},
      {"\tL(s)\t", 1000, 10},
      {"(L(s)+1)*2", 1000, 22},
      {"( L(s))", 1000, 10},
      {"L(L(s))", 65536, 4},
      {"2*(L(s))-s/10", 100, 4},
      {"(s+1)^2/(s-1)", 7, 11},
      {"0-s", 5, -5},
      {"007.50", 0, 8},
      {"((s))", 3, 3},
      {"2*s+10", 5, 20},
      {"s*s/2-1", 10, 49},
      {"3.5", 0, 4},
      {"0.5*s", 7, 4},
      {"s^0.5", 16, 4},
      {"2^3^2", 0, 64},
      {"s - 3 - 2", 10, 5},
      {"8/2/2", 0, 2},
      {"2+3*4", 0, 14},
      {"(2+3)*4", 0, 20},
      {"S*2", 3, 6},
      {"10/4", 0, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_NO_THROW(checkExpressionText(c.expression));
    EXPECT_EQ(minimumLengthOf(c.expression, c.regionLength).value, c.expected);
  }
}

TEST(MinimumLength, RoundsUpToA32BitInteger) {
  struct Case {
    const char* expression;
    float regionLength;
    std::int32_t expected;
  };
  // Values that fit are rounded toward plus infinity, also below zero. Those that do not fit are
  // clamped to the nearest end of the range: 10000 * 1000000 is 10^10, far above INT32_MAX, and
  // 1000^40 exceeds even a float.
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
    // The parameter name passed as second argument must appear in the message, so that a user can
    // tell which setting to correct.
    EXPECT_NE(error.diagnostic.find("MumParams/mums"), std::string::npos) << error.diagnostic;
  }
}

// The grammar read a second way, by recursive descent, with the same binding strengths and the
// same single-precision steps as the conversion and evaluation:
//   expression := ["L"] power {("*" | "/") power} {("+" | "-") term}
//   term       := power {("*" | "/") power}
//   power      := primary {"^" primary}
//   primary    := number | "s" | "S" | "(" expression ")"
//   number     := digit {digit} ["." digit {digit}]
// with blanks and tabs between tokens; the logarithm binds what follows more weakly than "^".
class ExpressionOracle {
 public:
  // The other two members mean something only when wellFormed is true; a text outside the grammar
  // leaves them at their defaults.
  struct Reading {
    bool wellFormed = false;
    bool dividesByZero = false;
    float value = 0;  // rounded up
  };

  ExpressionOracle(const std::string& text, float x) : text(text), x(x) {}

  // Reads the text once from front to back. The position is not reset, so each text needs an
  // object of its own.
  Reading read() {
    Reading reading;
    try {
      const float value = expression();
      // A complete expression followed by anything else, such as the second bracket of "s))", is
      // outside the grammar. The zero character stands for the end of the text here, which relies
      // on the texts holding no zero byte.
      if (peek() != '\0') return reading;
      reading.wellFormed = true;
      reading.dividesByZero = dividesByZero;
      reading.value = std::ceil(value);
    } catch (const NotInTheGrammar&) {
    }
    return reading;
  }

 private:
  // Thrown from any depth of the descent and caught in read(), so the parsing methods need no
  // error results.
  struct NotInTheGrammar {};

  // Skips blanks and leaves the position on the next token without consuming it; callers step over
  // the token themselves once they accept it.
  char peek() {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    return pos < text.size() ? text[pos] : '\0';
  }

  void expect(char c) {
    if (peek() != c) throw NotInTheGrammar();
    ++pos;
  }

  float expression() {
    float value = 0;
    if (peek() == 'L') {
      ++pos;
      // The logarithm takes a whole power and nothing more: "L(s)^2" at 8 is the base-2 logarithm
      // of 64, which is 6, while in "L(s)*2" the factor is applied afterwards by factorsAfter. It
      // is computed in double and then narrowed, as the result must match the tested evaluation
      // bit for bit.
      value = static_cast<float>(std::log(static_cast<double>(power())) / 0.6931471805599453);
      value = factorsAfter(value);
    } else {
      value = term();
    }
    for (char op = peek(); op == '+' || op == '-'; op = peek()) {
      ++pos;
      // A term cannot begin with "L", so "2+L(s)" ends in skipDigits, which finds no digit and
      // rejects the text.
      const float right = term();
      value = op == '+' ? value + right : value - right;
    }
    return value;
  }

  float term() { return factorsAfter(power()); }

  // Receives the first operand already read, so that a leading logarithm and an ordinary term
  // share one loop. Working from the left makes "8/2/2" equal 2.
  float factorsAfter(float value) {
    for (char op = peek(); op == '*' || op == '/'; op = peek()) {
      ++pos;
      const float right = power();
      // Only noted, not thrown, because a later fault in the text takes precedence: "0/0*" has to
      // count as malformed and not as a division by zero.
      if (op == '/' && right == 0) dividesByZero = true;
      value = op == '*' ? value * right : value / right;
    }
    return value;
  }

  float power() {
    float value = primary();
    while (peek() == '^') {
      ++pos;
      const float exponent = primary();
      // Narrowing to float after each power keeps the intermediate rounding equal to that of the
      // tested code, which crossCheck compares without tolerance.
      value = static_cast<float>(
          std::pow(static_cast<double>(value), static_cast<double>(exponent)));
    }
    return value;
  }

  float primary() {
    const char c = peek();
    if (c == '(') {
      ++pos;
      // Going back to expression() is what allows a logarithm right after an opening bracket, as
      // in "2*(L(s))".
      const float value = expression();
      expect(')');
      return value;
    }
    if (c == 's' || c == 'S') {
      ++pos;
      return x;
    }
    // From here on the text is read without peek(), so a blank ends the number and "3 0" does not
    // turn into 30. Anything that is not a bracket, "s" or "S" also arrives here, the end of the
    // text included, and fails for want of a digit.
    const std::size_t start = pos;
    skipDigits();
    if (pos < text.size() && text[pos] == '.') {
      ++pos;
      // At least one digit is required on each side of the point, which rules out ".5" and "5.".
      // In "1.5.5" the number ends after "1.5", and the caller trips over the second point.
      skipDigits();
    }
    return static_cast<float>(std::strtod(text.substr(start, pos - start).c_str(), nullptr));
  }

  void skipDigits() {
    const std::size_t start = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == start) throw NotInTheGrammar();
  }

  // A reference, not a copy: the string must outlive this object.
  const std::string& text;
  float x;
  std::size_t pos = 0;
  bool dividesByZero = false;
};

class ExpressionGenerator {
 public:
  // A fixed seed makes a failing run repeatable with the same build. The standard leaves the
  // algorithm of the distribution open, so another standard library may produce other texts.
  explicit ExpressionGenerator(unsigned seed) : random(seed) {}

  // The depth bounds the nesting of brackets, and with it the recursion: each bracket and each
  // exponent passes on one less, and primary() makes no brackets once it is zero or below.
  std::string text(int depth) { return blank() + expression(depth) + blank(); }

  // The text with one to three bytes inserted, deleted or replaced; a byte inserted is one that
  // expressions hold, or a stranger.
  std::string mutated(std::string text) {
    // A byte listed twice is drawn twice as often, which favours brackets, points and logarithms,
    // where the grammar is strictest.
    static const std::string bytes = "0123456789..sSLL(())+-*/^ \tx";
    for (int k = 1 + pick(3); k > 0; --k) {
      // The range includes the position just past the end. Inserting there is valid, while
      // deletion and replacement are skipped, so the text may come back unchanged.
      const int where = pick(static_cast<int>(text.size()) + 1);
      const char byte = bytes[static_cast<std::size_t>(pick(static_cast<int>(bytes.size())))];
      // An empty text offers nothing to delete or replace, so only insertion is left.
      const int edit = text.empty() ? 0 : pick(3);
      if (edit == 0) {
        text.insert(static_cast<std::size_t>(where), 1, byte);
      } else if (where < static_cast<int>(text.size())) {
        if (edit == 1) text.erase(static_cast<std::size_t>(where), 1);
        if (edit == 2) text[static_cast<std::size_t>(where)] = byte;
      }
    }
    return text;
  }

 private:
  std::string expression(int depth) {
    std::string text = term(depth, true);
    // Terms after the first may not start with a logarithm, which keeps every generated text
    // within the grammar.
    for (int k = pick(3); k > 0; --k) text += operatorOf("+-") + term(depth, false);
    return text;
  }

  // The logarithm is only understood at the start of an expression or a bracket.
  std::string term(int depth, bool logarithmAllowed) {
    std::string text = logarithmAllowed && pick(3) == 0 ? "L" + blank() + power(depth)
                                                        : power(depth);
    for (int k = pick(3); k > 0; --k) text += operatorOf("*/") + power(depth);
    return text;
  }

  std::string power(int depth) {
    std::string text = primary(depth);
    // At most one "^" follows a base, so unbracketed chains such as "2^3^2" are left to the fixed
    // tables and the random edits.
    if (pick(5) == 0) text += blank() + "^" + blank() + primary(depth - 1);
    return text;
  }

  std::string primary(int depth) {
    // With depth left, half of the draws give a bracket; without it only a variable or a number
    // can come up, which ends the recursion.
    const int kind = pick(depth > 0 ? 4 : 2);
    if (kind == 0) return pick(2) ? "s" : "S";
    if (kind == 1) {
      std::string number = std::to_string(pick(20));
      // The point always has digits on both sides, since std::to_string gives at least one.
      if (pick(3) == 0) number += "." + std::to_string(pick(100));
      return number;
    }
    return "(" + blank() + expression(depth - 1) + blank() + ")";
  }

  std::string blank() {
    const int kind = pick(8);
    return kind == 0 ? " " : kind == 1 ? "\t" : kind == 2 ? "  " : "";
  }
  // The array reference accepts exactly two characters and the terminating zero, matching the two
  // choices of pick(2).
  std::string operatorOf(const char (&pair)[3]) { return blank() + pair[pick(2)] + blank(); }
  // Gives 0 to n - 1, each equally likely; n must be at least 1.
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }

  std::mt19937 random;
};

// Checks one text three ways: the grammar check against the recursive descent's reading, and,
// for a well-formed text, minimumLength and the bare conversion against the recursive
// descent's value. Returns whether the text was well-formed.
bool crossCheck(const std::string& text, float x) {
  SCOPED_TRACE("\"" + text + "\" with s = " + std::to_string(x));
  const ExpressionOracle::Reading expected = ExpressionOracle(text, x).read();
  try {
    checkExpressionText(text);
    EXPECT_TRUE(expected.wellFormed) << "passed";
  } catch (const ExpressionError& error) {
    EXPECT_FALSE(expected.wellFormed) << "refused: " << error.what();
    // The fault is a byte of the text that is no blank.
    if (!text.empty() && error.position != 0) {
      EXPECT_LE(error.position, text.size());
      EXPECT_NE(text[error.position - 1], ' ');
      EXPECT_NE(text[error.position - 1], '\t');
    }
    // The reason found by the text check must reach the user unchanged through minimumLength.
    EXPECT_EQ(minimumLengthOf(text, x).diagnostic, malformed(text, error.what()));
  }
  // A refused text has no value to compare, so the checks below need a well-formed one.
  if (!expected.wellFormed) return false;

  const Outcome outcome = minimumLengthOf(text, x);
  // A zero divisor anywhere refuses the text, even where floating-point arithmetic would still end
  // in a number, as in 1/(1/0).
  if (expected.dividesByZero) {
    EXPECT_EQ(outcome.diagnostic, malformed(text, "division by zero"));
    return true;
  }
  // Today's conversion and evaluation, which the search has always used.
  const float today = evaluate(text, x);
  // Handled apart because NaN equals nothing, itself included, so the comparison below would fail
  // even when both sides agree.
  if (std::isnan(expected.value)) {
    EXPECT_TRUE(std::isnan(today));
    EXPECT_NE(outcome.diagnostic.find("gives no number"), std::string::npos) << outcome.diagnostic;
    return true;
  }
  // Exact equality is intended: both sides take the same single-precision steps in the same order.
  EXPECT_EQ(today, expected.value);
  // The bound is 2^31, which a float holds exactly, while INT32_MAX is not representable as one.
  // The lower bound is strict because -2^31 itself still fits. Casting a value outside these
  // bounds would be undefined behaviour.
  if (expected.value >= 2147483648.0f) {
    EXPECT_EQ(outcome.value, INT32_MAX);
  } else if (expected.value < -2147483648.0f) {
    EXPECT_EQ(outcome.value, INT32_MIN);
  } else {
    EXPECT_EQ(outcome.value, static_cast<std::int32_t>(expected.value));
  }
  return true;
}

TEST(Expressions, AgreeWithRecursiveDescentOnRandomWellFormedTexts) {
  ExpressionGenerator generator(99);
  std::mt19937 random(5);
  std::uniform_int_distribution<int> regionLength(1, 200000);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = generator.text(3);
    // Stops at the first text the recursive descent does not accept, as that means the generator
    // has left the grammar. Differences in value are recorded inside crossCheck, and the loop goes
    // on.
    ASSERT_TRUE(crossCheck(text, static_cast<float>(regionLength(random)))) << text;
  }
}

TEST(Expressions, AgreeWithRecursiveDescentOnRandomEdits) {
  ExpressionGenerator generator(7);
  std::mt19937 random(11);
  std::uniform_int_distribution<int> regionLength(1, 200000);
  int wellFormed = 0;
  const int rounds = 20000;
  for (int round = 0; round < rounds; ++round) {
    const std::string text = generator.mutated(generator.text(2));
    wellFormed += crossCheck(text, static_cast<float>(regionLength(random))) ? 1 : 0;
    // One disagreement is enough; without the break, thousands of rounds could repeat it. The
    // counts below may then fail as well, simply because fewer rounds were run.
    if (::testing::Test::HasFailure()) break;
  }
  // Between 2000 and 18000 of the 20000 edited texts must stay well-formed. Otherwise the edits
  // would be so harsh or so mild that one of the two outcomes was hardly tested.
  EXPECT_GT(wellFormed, rounds / 10);
  EXPECT_LT(wellFormed, rounds * 9 / 10);
}

}  // namespace
}  // namespace vorlyn
