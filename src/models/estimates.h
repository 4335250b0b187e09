#pragma once
#include <array>
#include <limits>

#include "models/characteristics.h"
#include "models/interval.h"
#include "models/site_inputs.h"

// A site's two low-flow estimates with their 90 percent prediction limits,
// in cubic feet per second, each the 32-bit value the equations store.

struct flow_estimate {
  float value;
  float lower;
  float upper;
};

struct region_estimates {
  flow_estimate q72;   // Q(7,2)
  flow_estimate q710;  // Q(7,10)
};

// Region 1's zero-flow rule: a statistic and its limits are 0 when the
// probability of zero flow P exceeds the statistic's threshold (strictly).
inline constexpr float q72_zero_flow_threshold = 0.5f;
inline constexpr float q710_zero_flow_threshold = 0.1f;

// The intermediate figures of one statistic's interval.
struct statistic_trace {
  std::array<float, 4> x{};  // site vector, x[0] = 1; `size` elements used
  int size = 0;
  std::array<float, 4> w{};  // the row x·U
  float q = 0.0f;            // quadratic form x·U·xᵀ
  interval_spread spread{};  // S, y, the interval factor T and the t value
};

// The intermediate figures of one estimate, for whoever needs to see how the
// numbers came about (tests, notes on a result).
struct estimate_trace {
  site_inputs inputs{};
  statistic_trace q72;
  statistic_trace q710;
  // Region 1's probability of zero flow P, at double precision; NaN in the
  // other regions.
  double zero_flow_probability = std::numeric_limits<double>::quiet_NaN();
};

// The estimates of `region`'s equations for `site`, its values as given
// (slope 99 in region 2 meaning "not applicable"). Pure: nothing but the
// arguments is read, nothing but the result and `trace` written. It does not
// test the applicable ranges (judge does); values outside them are computed
// by the same equations.
//   region three, area 100, slope 10:
//     q72 9.185 (3.351 to 23.28), q710 4.722 (0.9838 to 19.80)
//   region two, area 100, slope 10, precip 60:
//     q72 17.91 (5.092 to 59.41), q710 15.71 (4.389 to 52.99)
//   region one, area 100, slope 10, precip 56:
//     q72 0.91 (0.2141 to 3.868), q710 0 (0 to 0): P 0.3256 exceeds 0.1
region_estimates estimate(region_id region, const site_characteristics& site, estimate_trace* trace = nullptr);
