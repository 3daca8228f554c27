// Two pieces of work that share nothing, run side by side on the run's workers.
#pragma once

#include <exception>

#include <tbb/task_group.h>

namespace vorlyn {

// Runs first on a worker while second runs here. A failure of either is rethrown once both are
// done, first's before second's: the error a run reports is the one the two would have met
// first had they run one after the other, whatever the thread count.
template <class First, class Second>
void sideBySide(First&& first, Second&& second) {
  std::exception_ptr firstFailure;
  tbb::task_group group;
  group.run([&] {
    try {
      first();
    } catch (...) {
      firstFailure = std::current_exception();
    }
  });
  std::exception_ptr secondFailure;
  try {
    second();
  } catch (...) {
    secondFailure = std::current_exception();
  }
  group.wait();
  if (firstFailure) std::rethrow_exception(firstFailure);
  if (secondFailure) std::rethrow_exception(secondFailure);
}

}  // namespace vorlyn
