#pragma once
#include "models/estimates.h"

// The equations of each region, from the prepared inputs to the estimates.
// `trace`, when given, receives the intermediate figures.
//   r3({100, 10, 0, 2, 1, 0}) -> q72 9.185 (3.351 to 23.28), q710 4.722 (0.9838 to 19.80)

// Region 1 reads area, slope and precip.
region_estimates r1(const site_inputs& in, estimate_trace* trace);
// Region 2 reads area, slope, precip, larea, lslope and lprecip.
region_estimates r2(const site_inputs& in, estimate_trace* trace);
// Region 3 reads area, slope, larea and lslope.
region_estimates r3(const site_inputs& in, estimate_trace* trace);
