/*
 * Turns the shares of a basin's area into weights, then blends the regions' estimates with them.
 * Each share is checked alone before the total is, so a share at fault is reported even when the
 * sum comes to 100. The weights of a usable verdict are what the blending step takes, in the same
 * region order.
 */
#include "models/weighting.h"

#include <cmath>

shares_verdict share_verdict(double share) {
  // Every comparison with NaN is false, so a plain test for share < 0.0 would let it through as
  // usable.
  if (!(share >= 0.0)) return shares_verdict::negative;  // NaN too
  if (share > 100.0) return shares_verdict::above_100;
  return shares_verdict::usable;
}

share_weights weights_of(const region_shares& shares) {
  double total = 0.0;
  for (std::size_t i = 0; i < shares.size(); ++i) {
    if (const shares_verdict verdict = share_verdict(shares[i]); verdict != shares_verdict::usable) {
      return {verdict, i};
    }
    total += shares[i];
  }
  if (std::fabs(total - 100.0) > share_tolerance) return {shares_verdict::not_100};
  // The total is at least about 99.5 here, so one of the three shares exceeds 33 and the divisor
  // cannot be 0.
  double kept = 0.0;
  for (const double share : shares) {
    if (share >= smallest_share) kept += share;
  }
  share_weights result{shares_verdict::usable};
  for (std::size_t i = 0; i < shares.size(); ++i) {
    result.weights[i] = shares[i] >= smallest_share ? shares[i] / kept : 0.0;
  }
  return result;
}

region_estimates weighted(const std::array<region_estimates, 3>& each, const std::array<double, 3>& weights) {
  constexpr flow_estimate region_estimates::*statistics[] = {&region_estimates::q72, &region_estimates::q710};
  constexpr float flow_estimate::*parts[] = {&flow_estimate::value, &flow_estimate::lower, &flow_estimate::upper};
  region_estimates out{};
  for (const auto statistic : statistics) {
    for (const auto part : parts) {
      double sum = 0.0;
      for (std::size_t i = 0; i < each.size(); ++i) {
        // The skip matters: 0 times a NaN or an infinity is NaN and would spoil the sum.
        if (weights[i] != 0.0) sum += weights[i] * double(each[i].*statistic.*part);
      }
      out.*statistic.*part = float(sum);
    }
  }
  return out;
}
