/*
 * Makes a gauge's regression estimate with the batch's functions, then finds S and t of its two
 * statistics by running the core again with a trace. Both overloads of regression_of fill the
 * outcome first, because spread_of reads its status to decide whether there is a spread at all.
 * The text overload parses the fields into a gage_basin afterwards, so that one spread_of serves
 * both.
 */
#include "gage/gage_regression.h"

#include "numbers/number_text.h"
#include "models/estimates.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr float nan_float = std::numeric_limits<float>::quiet_NaN();

// S and t of each statistic, weighted like the estimates: one region's
// own, or the shares' weighted sums.
void spread_of(const gage_basin& basin, gage_regression& regression) {
  // NaN is set before the early returns, so a refused estimate cannot keep the spread of an
  // earlier call.
  regression.spread = {regression_spread{nan, nan}, regression_spread{nan, nan}};
  if (!regression.outcome.estimated || regression.outcome.status != "ok") return;
  std::array<double, 3> weights{};
  if (basin.region) {
    weights[static_cast<std::size_t>(*basin.region - 1)] = 1.0;
  } else if (const share_weights planned =
                 basin.shares ? weights_of(*basin.shares) : share_weights{shares_verdict::negative};
             planned.verdict == shares_verdict::usable) {
    weights = planned.weights;
  } else {
    return;
  }
  // The sums need a zero start: anything added to NaN stays NaN.
  regression.spread = {regression_spread{0.0, 0.0}, regression_spread{0.0, 0.0}};
  const site_characteristics site{basin.area, basin.slope, basin.precip};
  for (int r = 0; r < 3; ++r) {
    // A region without weight must be left out, not multiplied by 0, since 0 times a NaN would
    // spoil the sum.
    if (weights[r] == 0.0) continue;
    estimate_trace trace;
    estimate(static_cast<region_id>(r + 1), site, &trace);
    const statistic_trace* each[2] = {&trace.q72, &trace.q710};
    for (int i = 0; i < 2; ++i) {
      // Weights 0.25 and 0.75 with S of 0.2 and 0.4 give 0.25 * 0.2 + 0.75 * 0.4 = 0.35.
      regression.spread[i].s += weights[r] * double(each[i]->spread.s);
      regression.spread[i].t += weights[r] * double(each[i]->spread.t);
    }
  }
}

float value_or_nan(std::string_view field) {
  const real_text parsed = parse_real(field);
  return parsed.kind == real_kind::number ? parsed.value : nan_float;
}

}  // namespace

void regression_of(const gage_basin& basin, const estimate_options& options, gage_regression& regression) {
  estimate_numbers(basin.region, basin.area, basin.slope, basin.precip, basin.shares ? &*basin.shares : nullptr,
                   options, regression.outcome);
  spread_of(basin, regression);
}

void regression_of(const site_fields& fields, const estimate_options& options, gage_regression& regression) {
  estimate_site(fields, options, regression.outcome);
  // An estimate that stands has every value it reads well-formed.
  gage_basin basin;
  if (const std::optional<int> number = parse_whole(fields.region)) basin.region = *number;
  basin.area = value_or_nan(fields.area);
  basin.slope = value_or_nan(fields.slope);
  basin.precip = value_or_nan(fields.precip);
  // The shares matter only without a region; one that does not parse as a number counts as 0.
  if (!basin.region) {
    region_shares shares{};
    for (std::size_t i = 0; i < 3; ++i) {
      const real_text parsed = parse_real(fields.shares[i]);
      shares[i] = parsed.kind == real_kind::number ? parsed.value : 0.0;
    }
    basin.shares = shares;
  }
  spread_of(basin, regression);
}
