// The minimum-length expressions: conversion to postfix and evaluation of arbitrary texts, and
// evaluation of arbitrary postfix texts. The first four bytes give the region length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "harness.h"
#include "search/expression.h"

using namespace vorlyn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  float regionLength = 0;
  std::memcpy(&regionLength, data, sizeof regionLength);
  const std::string text(reinterpret_cast<const char*>(data) + 4, size - 4);

  try {
    (void)minimumLength(text, "anchors", regionLength);
  } catch (const FatalError& error) {
    fuzz::judge(error);
  }

  // The evaluator on its own, over a prefix of the text taken as a postfix form.
  const std::size_t length =
      text.empty() ? 0 : static_cast<unsigned char>(text[0]) % (text.size() + 1);
  try {
    const float value = evaluatePostfix(text, length, regionLength);
    fuzz::check(std::isnan(value) || std::isinf(value) || value == std::ceil(value),
                "the result is not rounded up to a whole number");
  } catch (const ExpressionError&) {
  } catch (const FatalError& error) {
    fuzz::judge(error);
  }
  return 0;
}
