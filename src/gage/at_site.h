#pragma once
#include <span>
#include <string>
#include <vector>

#include "gage/frequency.h"

// The at-site low-flow statistics of a gauge from its annual minima: the
// log-Pearson type III distribution fitted by moments to the base-10
// logarithms of the nonzero minima, each statistic Q(n,T) its quantile at
// nonexceedance probability p = 1/T, with 90 percent confidence limits.
//
// Zero minima enter by the conditional-probability adjustment: with p0 the
// share of zero years among all counted years, the quantile is taken at
// p′ = (p − p0)/(1 − p0) of the nonzero years' distribution, and where
// p ≤ p0 the statistic is 0 and has no confidence limits (NaN).

struct at_site_options {
  std::vector<double> recurrence{2.0, 10.0};  // T, years, each above 1
  int min_years = 10;                         // fewer nonzero years refuse the fit (at least 3)
  limits_method limits = limits_method::exact;
};

struct at_site_statistic {
  double recurrence = 0.0;  // T
  double p = 0.0;           // 1/T
  double p_fitted = 0.0;    // p′, where the quantile is taken; NaN when zero
  bool zero = false;        // p ≤ p0: the statistic is 0
  double k = 0.0;           // K(G, p′)
  double value = 0.0;       // 10^(mean + K·sd), cubic feet per second
  double lower = 0.0;       // 10^(mean + K_L·sd); NaN when zero
  double upper = 0.0;       // 10^(mean + K_U·sd); NaN when zero
  double variance = 0.0;    // V_s of its log10 (quantile_variance)
};

struct at_site_fit {
  bool fitted = false;
  std::string refusal;  // why not, when not fitted:
  //   only 7 years have a nonzero minimum; the fit needs 10
  int years = 0;  // counted years, zero years included
  int zero_years = 0;
  double p0 = 0.0;                            // zero_years / years
  sample_moments moments;                     // of the log10 of the nonzero minima
  std::vector<at_site_statistic> statistics;  // in the order of the recurrence intervals
};

// Fits the minima (cubic feet per second, each 0 or above).
//   the minima 1, 2, ..., 10 and T 2, 10: mean 0.65598, sd 0.31835, skew −1.04117;
//   Q(7,2) = 10^(mean + K(G, 0.5)·sd) = 5.1315, Q(7,10) = 1.6950
at_site_fit fit_at_site(std::span<const double> minima, const at_site_options& options);
