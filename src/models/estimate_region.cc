/*
 * Runs one region's routine; numbers other than 1 and 2 select r3.
 */
#include "models/regions.h"

void estimate_region(int region) {
  switch (region) {
    case 1: r1(); break;
    case 2: r2(); break;
    default: r3(); break;
  }
}
