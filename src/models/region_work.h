#pragma once
#include "models/interval.h"

// Work storage of the region routines, one set per routine, refilled at
// every call. After a call it holds that site's vectors, quadratic forms and
// interval factors.
//   after r3() at area 100, slope 10: r3_work.q72.q is 0.01343 and
//   r3_work.q72.spread.factor 2.636

struct r1_work_storage {
  interval_work<2> q72;   // x = (1, area)
  interval_work<3> q710;  // x = (1, area, slope^0.093)
};

struct r2_work_storage {
  interval_work<3> q72;   // x = (1, larea, lprecip)
  interval_work<4> q710;  // x = (1, larea, lslope, lprecip)
};

struct r3_work_storage {
  interval_work<3> q72;   // x = (1, larea, lslope)
  interval_work<3> q710;  // the same x
};

extern r1_work_storage r1_work;
extern r2_work_storage r2_work;
extern r3_work_storage r3_work;
