#pragma once
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "models/characteristics.h"
#include "models/estimates.h"
#include "numbers/number_format.h"
#include "site/site_notes.h"
#include "models/weighting.h"

// One site of a batch, from the text of its fields (or from numbers) to its
// six results, by the estimating core's ranges, rules and equations.

// The text of the fields the estimate reads, as they stand in the row.
struct site_fields {
  std::string_view region;
  std::string_view area;
  std::string_view slope;
  std::string_view precip;
  // pct_region1 to pct_region3, the percent of the drainage area in each
  // region, for a basin that straddles regions (empty when not given).
  std::array<std::string_view, 3> shares{};
  // False when the file has no precip column (a file of region-3 sites
  // needs none): a row that needs precip is refused for that.
  bool has_precip_column = true;
};

struct estimate_options {
  // Values outside an applicable range, but positive and finite, are
  // estimated by the same equations, without prediction limits.
  bool extrapolate = false;
  // Fields read a comma as the decimal mark ("100,5" is 100.5) and refuse a
  // point, for fields given as text only; a region reads "2,0" as 2 (and
  // still "2.0"). The numbers in the status and the note are written with
  // a comma too.
  bool decimal_comma = false;

  decimal_mark mark() const { return decimal_comma ? decimal_mark::comma : decimal_mark::point; }
};

// Everything a batch row reports about one site.
struct site_outcome {
  bool estimated = false;
  region_estimates results{};  // the values the dialogue's report prints; limits NaN when withheld
  // Region 1's probability of zero flow, when region 1's equations ran.
  double p_zero = std::numeric_limits<double>::quiet_NaN();
  std::string status;  // "ok", "extrapolated", or why the row is refused
  std::string note;    // what a reader of the numbers must know, or empty
  // Room for the values outside a range while a row is judged, kept from row
  // to row like the strings above.
  std::string outside;
  std::string number_room;  // a field's text with its decimal comma made a point
};

// Estimates one site, or says why it cannot. Each row stands alone: nothing
// of an earlier row is used (the dialogue, unlike this, keeps the values of
// earlier sites for null answers). A column the region does not ask for is
// not read at all (precip in region 3).
//
// The status is "ok" (or "extrapolated") for an estimated site. Otherwise it
// names every refused column, "; " between:
//   region "4"                 -> region must be 1, 2 or 3, not "4"
//   region 1, area "12a"       -> area "12a" is not a number
//   region 2, precip ""        -> precip is empty, region 2 needs it
//   region 2, area "2.07"      -> area 2.07 is out of range: region 2 takes 2.08 to 423
//   region 2, slope "98"       -> slope 98 is out of range: region 2 takes 2.2 to 47.8, or 99 for not applicable
//   region 3, area 0, slope 30 -> area 0 is out of range: region 3 takes 3.7 to 510; slope 30 is out of range: ...
//   region 3, area 1e30, extrapolating
//                              -> no finite result: Q(7,2) is inf, Q(7,10) is inf
//   region 2, area "2,07", decimal comma
//                              -> area 2,07 is out of range: region 2 takes 2,08 to 423
// A value is shown as given, without the blanks around it. A missing-value
// marker (NA, NaN, null, ..., number_text.h) reads as an empty field.
//
// Every result written is finite: the estimate itself, and its limits
// unless they are withheld. Region 2's Q(7,10) is not estimated for a slope
// given as 99 ("not applicable"): it and its limits are NaN, like those of a
// basin across regions that has a share in region 2, since a weighted value
// without region 2's part would not be the basin's.
//
// A row with an empty region and shares is a basin across regions: every
// region with at least 1 percent is estimated with its own ranges and rules,
// and the results are weighted by the shares kept.
//
// The note, "; " between its parts:
//   region 1, P 0.43   -> Q(7,10) is zero: zero-flow probability 0.43 exceeds 0.1
//   region 1, P 0.62   -> Q(7,2) and Q(7,10) are zero: zero-flow probability 0.62 exceeds 0.5
//   region 2, slope 99 -> Q(7,10) not estimated: slope given as 99 (not applicable)
//   region 2, area 200, slope 20, precip 65 (Q(7,10) 84.3, Q(7,2) 46.6)
//                      -> Q(7,10) exceeds Q(7,2): the two equations cross here
//   shares 60, 0, 40   -> weighted: 60% region 1, 40% region 3
//   area 900, region 3, extrapolating
//                      -> extrapolated: area 900 is above region 3's 510 by 390; intervals withheld
// `outcome` keeps its strings' capacity from call to call.
void estimate_site(const site_fields& fields, const estimate_options& options, site_outcome& outcome);

// The same for a site given as numbers, as a program calling the core
// directly has it: the region as a whole number (nothing for a basin across
// regions, which then needs `shares`), NaN for a characteristic not given. A
// refusal reads as the batch's for the shortest text of the same values:
//   region 4                   -> region must be 1, 2 or 3, not "4"
//   region 2, precip NaN       -> precip is empty, region 2 needs it
//   region 3, area 900         -> area 900 is out of range: region 3 takes 3.7 to 510
void estimate_numbers(std::optional<long long> region, float area, float slope, float precip,
                      const region_shares* shares, const estimate_options& options, site_outcome& outcome);
