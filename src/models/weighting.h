#pragma once
#include <array>
#include <cstddef>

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
  negative,   // a share below 0, or not a number
  above_100,  // a share above 100
  not_100,    // the shares do not add up to 100 (within the tolerance)
};

// What the shares of a basin come to. A function of the core that can fail
// returns such a result: the verdict, its first value the success, and what
// is known with it.
struct share_weights {
  shares_verdict verdict;
  // negative, above_100: the first share at fault (0 for region 1's).
  std::size_t share = 0;
  // usable: each region's weight, 0 for a region left out.
  std::array<double, 3> weights{};
};

// The rules on a basin's shares, all of them: each share from 0 to 100,
// checked in region order; together 100 within the tolerance; a region of
// at least 1 percent kept, with its share over the sum of the shares kept as
// its weight.
//   {60, 0, 40}     -> usable, weights {0.6, 0, 0.4}
//   {59.5, 0.5, 40} -> usable, weights {59.5/99.5, 0, 40/99.5}
//   {60, 0, 30}     -> not_100      {-5, 5, 100} -> negative, share 0
share_weights weights_of(const region_shares& shares);

// The rule on one share, which weights_of applies to each: usable from 0
// to 100, negative below 0 or not a number, above_100 above.
//   0 and 100 -> usable,  -0.001 and NaN -> negative,  100.001 -> above_100
shares_verdict share_verdict(double share);

// The weighted sum of the regions' estimates and of their limits, at double
// precision from the 32-bit results, rounded to 32 bits. A region of weight 0
// is not read.
//   weights {1, 0, 0}: the first region's estimates, bit for bit
region_estimates weighted(const std::array<region_estimates, 3>& each, const std::array<double, 3>& weights);
