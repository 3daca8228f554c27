#include "driver/run.h"

int main(int argc, char** argv) {
  return vorlyn::runVorlyn(argc, argv, vorlyn::realSteps());
}
