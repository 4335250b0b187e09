#pragma once
#include <array>
#include <limits>
#include <optional>

#include "site/site_estimate.h"
#include "gage/at_site_weighting.h"
#include "models/weighting.h"

// The regression estimate of a gauge's basin, as the batch makes it (the
// same ranges, refusals, notes and --extrapolate), with what weighting
// needs besides: each statistic's standard error of prediction S and t
// value, from the core's trace.

struct gage_basin {
  std::optional<long long> region;  // none: a basin across regions, by `shares`
  float area = std::numeric_limits<float>::quiet_NaN();
  float slope = std::numeric_limits<float>::quiet_NaN();
  float precip = std::numeric_limits<float>::quiet_NaN();
  std::optional<region_shares> shares;
};

struct gage_regression {
  site_outcome outcome;  // the batch's status, note and results
  // Q(7,2) and Q(7,10); NaN where the interval is unknown (a refused or
  // extrapolated estimate). A basin across regions takes the weighted sums
  // of its regions' S and t, by the same weights as its estimates.
  std::array<regression_spread, 2> spread{};
};

// From numbers (Python), as estimate_numbers reads them.
void regression_of(const gage_basin& basin, const estimate_options& options, gage_regression& regression);

// From the text of the fields (the command line, a sites table), as the
// batch reads a row: the same refusals, word for word.
void regression_of(const site_fields& fields, const estimate_options& options, gage_regression& regression);
