/*
 * Takes the base-10 logarithms of the positive minima, counts the rest as zero years, and derives
 * one set of moments. Too few logarithms end the fit first, with the year counts and the refusal
 * set but no statistics. Otherwise each recurrence interval becomes a probability, then a
 * frequency factor, then a value with limits and variance.
 */
#include "gage/at_site.h"

#include <cmath>
#include <limits>

at_site_fit fit_at_site(std::span<const double> minima, const at_site_options& options) {
  at_site_fit fit;
  fit.years = static_cast<int>(minima.size());
  std::vector<double> logs;
  logs.reserve(minima.size());
  for (double q : minima) {
    if (q > 0.0) {
      logs.push_back(std::log10(q));
    } else {
      ++fit.zero_years;
    }
  }
  const int nonzero = static_cast<int>(logs.size());
  if (nonzero < options.min_years) {
    fit.refusal = (nonzero == 1 ? "only 1 year has" : "only " + std::to_string(nonzero) + " years have") +
                  std::string(" a nonzero minimum; the fit needs ") + std::to_string(options.min_years);
    return fit;
  }
  fit.fitted = true;
  fit.p0 = double(fit.zero_years) / fit.years;
  fit.moments = moments_of(logs);
  const sample_moments& m = fit.moments;
  for (double t : options.recurrence) {
    at_site_statistic s;
    s.recurrence = t;
    s.p = 1.0 / t;
    // At p = p0 the adjusted p′ would be 0, so equality counts as zero too; value and variance
    // keep their default 0.
    if (s.p <= fit.p0) {
      s.zero = true;
      s.p_fitted = s.k = s.lower = s.upper = std::numeric_limits<double>::quiet_NaN();
      fit.statistics.push_back(s);
      continue;
    }
    s.p_fitted = fit.zero_years == 0 ? s.p : (s.p - fit.p0) / (1.0 - fit.p0);
    s.k = frequency_factor(m.skew, s.p_fitted);
    const confidence_factors limits = confidence_factors_of(s.k, m.n, options.limits);
    s.value = std::pow(10.0, m.mean + s.k * m.sd);
    s.lower = std::pow(10.0, m.mean + limits.lower * m.sd);
    s.upper = std::pow(10.0, m.mean + limits.upper * m.sd);
    s.variance = quantile_variance(m, s.k);
    fit.statistics.push_back(s);
  }
  return fit;
}
