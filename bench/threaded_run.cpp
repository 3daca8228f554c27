// A whole run of vorlyn with a given number of threads: the thread limit is set for the process
// and the run goes on exactly as "vorlyn SETTINGS.ini" would, in the working directory.
//   threaded_run THREADS SETTINGS.ini
#include <tbb/global_control.h>

#include <cstdio>
#include <cstdlib>

#include "driver/run.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: %s THREADS SETTINGS.ini\n", argv[0]);
    return 2;
  }
  const tbb::global_control limit(tbb::global_control::max_allowed_parallelism,
                                  static_cast<std::size_t>(std::atoi(argv[1])));
  const char* arguments[] = {argv[0], argv[2]};
  return vorlyn::runVorlyn(2, arguments, vorlyn::realSteps());
}
