// The check that two searches found the same MUMs, in the same order.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "base/records.h"

namespace vorlyn::testing {

// ids: whether the ids must match too (only when both searches started from the same next id).
inline void expectSameMums(const std::vector<Mum>& found, const std::vector<Mum>& expected,
                           bool ids = false) {
  ASSERT_EQ(found.size(), expected.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    if (ids) {
      EXPECT_EQ(found[i].id, expected[i].id) << "MUM " << i;
    }
    EXPECT_EQ(found[i].starts, expected[i].starts) << "MUM " << i;
    EXPECT_EQ(found[i].ends, expected[i].ends) << "MUM " << i;
    EXPECT_EQ(found[i].strands, expected[i].strands) << "MUM " << i;
    EXPECT_EQ(found[i].length, expected[i].length) << "MUM " << i;
    EXPECT_EQ(found[i].regionLength, expected[i].regionLength) << "MUM " << i;
  }
}

}  // namespace vorlyn::testing
