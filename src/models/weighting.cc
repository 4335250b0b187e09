#include "models/weighting.h"

#include <cmath>

shares_verdict weights_of(const region_shares& shares, std::array<double, 3>& weights) {
  double total = 0.0;
  for (const double share : shares) {
    if (!(share >= 0.0)) return shares_verdict::negative;  // NaN too
    if (share > 100.0) return shares_verdict::above_100;
    total += share;
  }
  if (std::fabs(total - 100.0) > share_tolerance) return shares_verdict::not_100;
  double kept = 0.0;
  for (const double share : shares) {
    if (share >= smallest_share) kept += share;
  }
  for (std::size_t i = 0; i < shares.size(); ++i) {
    weights[i] = shares[i] >= smallest_share ? shares[i] / kept : 0.0;
  }
  return shares_verdict::usable;
}

namespace {

float weighted_sum(const std::array<region_estimates, 3>& each, const std::array<double, 3>& weights,
                   float (*pick)(const region_estimates&)) {
  double sum = 0.0;
  for (std::size_t i = 0; i < each.size(); ++i) {
    if (weights[i] != 0.0) sum += weights[i] * double(pick(each[i]));
  }
  return float(sum);
}

}  // namespace

region_estimates weighted(const std::array<region_estimates, 3>& each, const std::array<double, 3>& weights) {
  const auto sum = [&](float (*pick)(const region_estimates&)) { return weighted_sum(each, weights, pick); };
  region_estimates out;
  out.q72.value = sum([](const region_estimates& e) { return e.q72.value; });
  out.q72.lower = sum([](const region_estimates& e) { return e.q72.lower; });
  out.q72.upper = sum([](const region_estimates& e) { return e.q72.upper; });
  out.q710.value = sum([](const region_estimates& e) { return e.q710.value; });
  out.q710.lower = sum([](const region_estimates& e) { return e.q710.lower; });
  out.q710.upper = sum([](const region_estimates& e) { return e.q710.upper; });
  return out;
}
