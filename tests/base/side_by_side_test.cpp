#include "base/side_by_side.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

#include <tbb/global_control.h>

namespace vorlyn {
namespace {

// Both pieces always run to the end, and of two failures the first piece's is the one seen, at
// one worker (the first piece then runs after the second) as at two.
TEST(SideBySide, BothRunAndTheFirstFailureWins) {
  struct Case {
    bool firstFails;
    bool secondFails;
    const char* seen;  // the failure rethrown; empty for none
  };
  const Case cases[] = {
      {false, false, ""}, {true, false, "first"}, {false, true, "second"}, {true, true, "first"}};
  for (const std::size_t workers : {1u, 2u}) {
    const tbb::global_control limit(tbb::global_control::max_allowed_parallelism, workers);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(workers) + " workers, " + c.seen);
      std::atomic<int> ran{0};
      std::string seen;
      try {
        sideBySide(
            [&] {
              ++ran;
              if (c.firstFails) throw std::runtime_error("first");
            },
            [&] {
              ++ran;
              if (c.secondFails) throw std::runtime_error("second");
            });
      } catch (const std::runtime_error& error) {
        seen = error.what();
      }
      EXPECT_EQ(ran.load(), 2);
      EXPECT_EQ(seen, c.seen);
    }
  }
}

}  // namespace
}  // namespace vorlyn
