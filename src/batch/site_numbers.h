#pragma once
#include <string>

#include "batch/site_estimate.h"

// One site given as numbers instead of CSV fields (the Python module's
// entry), estimated and refused exactly as the batch does the same values.

// The status of a site given as numbers (NaN for a value not given): "ok",
// or the batch's refusal text for the same values. region is a number as
// given. A value is shown as the shortest decimal that reads back as it.
//   region 3, area 100, slope 10, precip NaN -> true, "ok", q72 9.185227 ...
//   region 4                                 -> region must be 1, 2 or 3, not "4"
//   region NaN                               -> region must be 1, 2 or 3, not empty
//   region 2, area 100, slope 10, precip NaN -> precip is empty, region 2 needs it
//   region 3, area 900, slope 10             -> area 900 is out of range: region 3 takes 3.7 to 510
// `results` is written only when the site is estimated.
bool estimate_numbers(double region, float area, float slope, float precip,
                      site_results& results, std::string& status);
