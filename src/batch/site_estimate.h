#pragma once
#include <string>
#include <string_view>

#include "models/characteristics.h"
#include "models/estimates.h"

// One site of a batch, from the text of its fields (or from numbers) to its
// six results, by the estimating core's ranges, rules and equations.

// The text of the fields the estimate reads, as they stand in the row.
struct site_fields {
  std::string_view region;
  std::string_view area;
  std::string_view slope;
  std::string_view precip;
};

// The six values the dialogue's report prints for the same site.
struct site_results {
  float q72, q72lo, q72hi;
  float q710, q710lo, q710hi;
};

// The batch column that holds a characteristic: "area", "slope", "precip".
std::string_view column_name(characteristic which);

// Estimates one site, or says why it cannot. Each row stands alone: nothing
// of an earlier row is used (the dialogue, unlike this, keeps the values of
// earlier sites for null answers). A column the region does not ask for is
// not read at all (precip in region 3).
//
// Returns true and sets `results` when the site is estimated; `status` is
// then "ok". Otherwise `status` names every refused column, "; " between:
//   region "4"                 -> region must be 1, 2 or 3, not "4"
//   region 1, area "12a"       -> area "12a" is not a number
//   region 2, precip ""        -> precip is empty, region 2 needs it
//   region 2, area "2.07"      -> area 2.07 is out of range: region 2 takes 2.08 to 423
//   region 2, slope "98"       -> slope 98 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable
//   region 3, area 0, slope 30 -> area 0 is out of range: region 3 takes 3.7 to 510; slope 30 is out of range: ...
// A value is shown as given, without the blanks around it. `status` keeps
// its capacity from call to call.
bool estimate_site(const site_fields& fields, site_results& results, std::string& status);

// The same for a site given as numbers, as a program calling the core
// directly has it: the region as a whole number, NaN for a characteristic
// not given. A refusal reads as the batch's for the shortest text of the
// same values:
//   region 4                   -> region must be 1, 2 or 3, not "4"
//   region 2, precip NaN       -> precip is empty, region 2 needs it
//   region 3, area 900         -> area 900 is out of range: region 3 takes 3.7 to 510
bool estimate_numbers(long long region, float area, float slope, float precip, site_results& results,
                      std::string& status);
