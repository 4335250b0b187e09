#pragma once
#include <array>

#include "models/estimates.h"

// A basin that straddles regions: each region's equations run on the whole
// basin's characteristics, and the results are weighted by the share of the
// drainage area in each region.

// Percent of the drainage area in regions 1, 2 and 3.
using region_shares = std::array<double, 3>;

// A region holding less than this percent of the area is left out.
inline constexpr double smallest_share = 1.0;
// The shares must add up to 100 within this many percent.
inline constexpr double share_tolerance = 0.5;

enum class shares_verdict {
  usable,
  negative,      // a share below 0
  above_100,     // a share above 100
  not_100,       // the shares do not add up to 100 (within the tolerance)
};

// Checks the shares and gives each region its weight: its share over the sum
// of the shares kept (those of at least 1 percent), 0 for a region left out.
//   {60, 0, 40}   -> usable, weights {0.6, 0, 0.4}
//   {59.5, 0.5, 40} -> usable, weights {59.5/99.5, 0, 40/99.5}
//   {60, 0, 30}   -> not_100      {-5, 5, 100} -> negative
shares_verdict weights_of(const region_shares& shares, std::array<double, 3>& weights);

// The weighted sum of the regions' estimates and of their limits, at double
// precision from the 32-bit results, rounded to 32 bits. A region of weight 0
// is not read.
//   weights {1, 0, 0}: the first region's estimates, bit for bit
region_estimates weighted(const std::array<region_estimates, 3>& each, const std::array<double, 3>& weights);
