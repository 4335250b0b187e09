/*
 * Combines two estimates of one statistic in log10 space, or hands back the default, unformed
 * result when the inputs fail the guard.
 */
#include "gage/at_site_weighting.h"

#include <cmath>

weighted_statistic weigh(double q_site, double v_site, double q_regression, regression_spread regression) {
  weighted_statistic w;
  const double v_regression = regression.s * regression.s;
  // Written as !(x > 0.0) so that a NaN estimate is refused along with zero and negative ones; the
  // last test keeps the divisor total above zero when both variances are 0.
  if (!(q_site > 0.0) || !(q_regression > 0.0) || !std::isfinite(q_site) || !std::isfinite(q_regression) ||
      !std::isfinite(v_site) || !std::isfinite(v_regression) || !std::isfinite(regression.t) || v_site < 0.0 ||
      !(v_site + v_regression > 0.0)) {
    return w;
  }
  const double total = v_regression + v_site;
  const double log_w = (v_regression * std::log10(q_site) + v_site * std::log10(q_regression)) / total;
  w.formed = true;
  w.variance = v_regression * v_site / total;
  const double half = regression.t * std::sqrt(w.variance);
  w.value = std::pow(10.0, log_w);
  w.lower = std::pow(10.0, log_w - half);
  w.upper = std::pow(10.0, log_w + half);
  return w;
}
