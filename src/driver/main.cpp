/*
 * Exits with the run's status, or nonzero if flushing standard output fails.
 */
#include "driver/run.h"

int main(int argc, char** argv) {
  return vorlyn::finishStandardOutput(vorlyn::runVorlyn(argc, argv, vorlyn::realSteps()));
}
