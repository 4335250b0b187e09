#pragma once
#include "models/characteristics.h"

// What a region's equations read: the values in the form they enter, and
// their base-10 logarithms, each rounded to 32 bits as it is stored.
struct site_inputs {
  float area;
  float slope;  // region 2: 0 for the answer 99 ("not applicable")
  float precip;
  float larea;    // log10(area), regions 2 and 3
  float lslope;   // log10 of the slope as given (region 2: log10(99) for 99)
  float lprecip;  // log10(precip - 50), region 2
};

// The inputs of `region`'s equations for `site`. The logarithms a region does
// not read are 0.
//   region two, area 100, slope 99, precip 60
//     -> slope 0, larea 2, lslope float(log10(99)) = 1.9956352, lprecip 1
//   region one, area 100, slope 10, precip 56 -> the values, logarithms 0
site_inputs prepare_inputs(region_id region, const site_characteristics& site);
