#pragma once

// The region routines. Each reads the characteristics of one site from the
// site record c1 (as the entry dialogue stored them for its region) and
// writes the six results q72, q710, q72lo, q710lo, q72hi and q710hi.
//
//   region 1, area 100, slope 10, precip 56:
//     q72 0.91, q72lo 0.2141, q72hi 3.868; q710, q710lo, q710hi all 0
//   region 2, area 100, slope 10, precip 60:
//     q72 17.91 (5.092 to 59.41), q710 15.71 (4.389 to 52.99)
//   region 3, area 100, slope 10:
//     q72 9.185 (3.351 to 23.28), q710 4.722 (0.9838 to 19.80)

// Region 1: reads area, slope, precip.
void r1();
// Region 2: reads area, slope, precip, larea, lslope, lprecip.
void r2();
// Region 3: reads area, slope, larea, lslope.
void r3();

// The routine of `region`: r1, r2 or r3 (any other region is refused before
// an estimate is asked for).
void estimate_region(int region);
