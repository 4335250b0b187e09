#pragma once

// The at-site and the regression estimate of one statistic combined, each
// weighted by the other's variance (base-10 logarithms throughout):
//   log10 Q_w = (V_r·log10 Q_s + V_s·log10 Q_r)/(V_r + V_s),
//   V_w = V_r·V_s/(V_r + V_s),
//   limits 10^(log10 Q_w ± t·√V_w),
// with V_s the at-site quantile's variance, V_r = S² the regression's
// variance of prediction (S its standard error of prediction) and t the
// regression's t value for the statistic.

struct regression_spread {
  double s;  // S, log10 units
  double t;
};

struct weighted_statistic {
  bool formed = false;  // both estimates positive and both variances known
  double value = 0.0;
  double lower = 0.0;
  double upper = 0.0;
  double variance = 0.0;  // V_w
};

// Not formed when either estimate is not positive or a variance is not a
// finite number (an extrapolated or refused regression has none).
//   Q_s 10, V_s 0.01, Q_r 100, S 0.1 (V_r 0.01), t 2
//     -> Q_w 10^1.5 = 31.62, V_w 0.005, limits 10^(1.5 ∓ 2·√0.005)
weighted_statistic weigh(double q_site, double v_site, double q_regression, regression_spread regression);
