#pragma once
#include <array>
#include <string>

#include "models/characteristics.h"
#include "models/estimates.h"
#include "numbers/number_format.h"

// The parts of a batch row's note: what a reader of the numbers must know.
// Each appends one part to `note`, "; " before it when the note has one.
// The numbers in them are written with `mark` as their decimal mark (a
// file of 100,5 gets notes of 0,43).

// Region 1's zero-flow rule, when it set a statistic to zero. `whose` is
// "" for a site in region 1 or "region 1's " for a basin across regions.
// P is shown to 2 decimals, or more where 2 would not show it exceeding.
//   P 0.43  -> Q(7,10) is zero: zero-flow probability 0.43 exceeds 0.1
//   P 0.62  -> Q(7,2) and Q(7,10) are zero: zero-flow probability 0.62 exceeds 0.5
//   P 0.1004 -> Q(7,10) is zero: zero-flow probability 0.1004 exceeds 0.1
//   P 0.3, but a zero estimate from the equation itself -> nothing
//   P 0.43, comma -> Q(7,10) is zero: zero-flow probability 0,43 exceeds 0,1
void note_zero_flow(std::string& note, double p_zero, std::string_view whose, decimal_mark mark = decimal_mark::point);

// Region 2's Q(7,10), not estimated for a slope given as 99; `whose` as above
// ("region 2's " for a basin across regions).
//   -> Q(7,10) not estimated: slope given as 99 (not applicable)
//   -> region 2's Q(7,10) not estimated: slope given as 99 (not applicable), nor the basin's
void note_slope_not_applicable(std::string& note, std::string_view whose);

// An estimated Q(7,10) larger than the Q(7,2) of the same site.
//   -> Q(7,10) exceeds Q(7,2): the two equations cross here
void note_equations_cross(std::string& note);

// The weights of a basin across regions, in percent of the area kept.
//   {0.6, 0, 0.4} -> weighted: 60% region 1, 40% region 3
//   {0.5979899, 0, 0.4020101} -> weighted: 59.8% region 1, 40.2% region 3
//   the same, comma -> weighted: 59,8% region 1, 40,2% region 3
void note_weights(std::string& note, const std::array<double, 3>& weights, decimal_mark mark = decimal_mark::point);

// One value outside its region's range, for the note of an extrapolated
// estimate; `part` gathers them, note_extrapolated closes the note's part.
//   area 900, region 3 -> "area 900 is above region 3's 510 by 390"
//   slope 2, region 3  -> "slope 2 is below region 3's 3.8 by 1.8"
//   the same, comma    -> "slope 2 is below region 3's 3,8 by 1,8"
void note_outside(std::string& part, region_id region, characteristic which, float value,
                  decimal_mark mark = decimal_mark::point);
//   -> extrapolated: area 900 is above region 3's 510 by 390; intervals withheld
void note_extrapolated(std::string& note, std::string_view part);

// The column name of a characteristic: "area", "slope", "precip".
std::string_view column_name(characteristic which);
