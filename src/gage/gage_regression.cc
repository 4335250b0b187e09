#include "gage/gage_regression.h"

#include "models/estimates.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

}  // namespace

void regression_of(const gage_basin& basin, const estimate_options& options, gage_regression& regression) {
  estimate_numbers(basin.region, basin.area, basin.slope, basin.precip,
                   basin.shares ? &*basin.shares : nullptr, options, regression.outcome);
  regression.spread = {regression_spread{nan, nan}, regression_spread{nan, nan}};
  if (!regression.outcome.estimated || regression.outcome.status != "ok") return;

  std::array<double, 3> weights{};
  if (basin.region) {
    weights[static_cast<std::size_t>(*basin.region - 1)] = 1.0;
  } else if (weights_of(*basin.shares, weights) != shares_verdict::usable) {
    return;
  }
  regression.spread = {regression_spread{0.0, 0.0}, regression_spread{0.0, 0.0}};
  const site_characteristics site{basin.area, basin.slope, basin.precip};
  for (int r = 0; r < 3; ++r) {
    if (weights[r] == 0.0) continue;
    estimate_trace trace;
    estimate(static_cast<region_id>(r + 1), site, &trace);
    const statistic_trace* each[2] = {&trace.q72, &trace.q710};
    for (int i = 0; i < 2; ++i) {
      regression.spread[i].s += weights[r] * double(each[i]->spread.s);
      regression.spread[i].t += weights[r] * double(each[i]->spread.t);
    }
  }
}
