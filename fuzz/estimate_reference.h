// The three regions' low-flow equations written out plainly, in double
// precision, from the published constants (README, "Regions"): a second
// implementation for the fuzz checks, sharing nothing with src/models/, so
// that a wrong constant, exponent, term or limit there shows as a
// difference here.
#ifndef Q7EST_FUZZ_ESTIMATE_REFERENCE_H_
#define Q7EST_FUZZ_ESTIMATE_REFERENCE_H_

#include <cmath>
#include <cstddef>
#include <vector>

namespace q7est_fuzz {

// One statistic: the value, its limits, and how far apart the limits may
// fairly be from a float computation's (the relative spread of T that
// rounding the quadratic form to 32 bits can make), with the form's size.
struct reference_statistic {
  double value = 0, lower = 0, upper = 0;
  double limit_slack = 0;  // relative
};
struct reference_estimate {
  reference_statistic q72, q710;
  double p_zero = -1;  // region 1's probability of zero flow, else -1
};

// x·U·xᵀ (U by columns) and the sum of its terms' sizes.
inline double quadratic(const std::vector<double>& x, const std::vector<double>& u, double& size) {
  const std::size_t n = x.size();
  double q = 0;
  size = 0;
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      const double term = x[i] * u[j * n + i] * x[j];
      q += term;
      size += std::fabs(term);
    }
  }
  return q;
}

// The interval T = 10^(t·sqrt(s² + q)) about c: c/T to c·T.
inline void interval(reference_statistic& r, double c, double s, double t, const std::vector<double>& x,
                     const std::vector<double>& u) {
  double size = 0;
  const double q = quadratic(x, u, size);
  const double spread = std::sqrt(s * s + q);
  const double factor = std::pow(10.0, t * spread);
  r.lower = c / factor;
  r.upper = c * factor;
  // The float run rounds every product and sum of the form: a few units of
  // 2^-24 of `size` each, 2^-20 of it in all, and S, y and T to 32 bits.
  const double dq = size * std::ldexp(1.0, -20);
  r.limit_slack = std::log(10.0) * t * dq / (2 * spread) + 1e-5;
}

// Region 1 (area, slope, precipitation): polynomials, intervals about the
// estimate, a statistic 0 where the logistic probability of zero flow
// exceeds 1/T.
inline reference_estimate region1(double area, double slope, double precip) {
  reference_estimate e;
  const double z = -1.1 + 0.00247 * area + 0.0603 * slope + 0.163 * (precip - 50);
  e.p_zero = 1 / (1 + std::exp(z));
  const double slope_term = std::pow(slope, 0.093);
  e.q72.value = 0.35 + 5.6e-05 * area * area;
  interval(e.q72, e.q72.value, 0.31427, 1.78, {1, area}, {0.02595, -3.07144e-07, -3.07144e-07, 1.8838e-11});
  e.q710.value = -7.1 + 0.0072 * area + 5.5 * slope_term;
  interval(e.q710, e.q710.value, 0.32518, 1.8, {1, area, slope_term},
           {8.24294, -0.003618, -6.47335, -0.003618, 2.5381e-06, 0.0027768, -6.47335, 0.0027768, 5.09403});
  if (e.p_zero > 0.5) e.q72 = {0, 0, 0, 0};
  if (e.p_zero > 0.1) e.q710 = {0, 0, 0, 0};
  return e;
}

// Region 2: power laws of area, precipitation over 50 inches and (Q(7,10))
// slope; a slope of 99 is "not applicable" and makes Q(7,10) 0. Intervals
// about the estimate divided by 1.03.
inline reference_estimate region2(double area, double slope, double precip) {
  reference_estimate e;
  const double excess = precip - 50;
  const double lslope = std::log10(slope);
  const double q710_slope = slope == 99 ? 0 : slope;
  e.q72.value = 0.045 * std::pow(area, 0.83) * std::pow(excess, 0.94);
  interval(e.q72, e.q72.value / 1.03, 0.31696, 1.67, {1, std::log10(area), std::log10(excess)},
           {0.027385, -0.0044669, -0.019153, -0.004469, 0.003359, -0.0006534, -0.019153, -0.0006534, 0.019556});
  e.q710.value = 0.0015 * std::pow(area, 1.11) * std::pow(q710_slope, 0.63) * std::pow(excess, 1.17);
  interval(e.q710, e.q710.value / 1.03, 0.31705, 1.67, {1, std::log10(area), lslope, std::log10(excess)},
           {0.19575, -0.05366, -0.12078, 0.01184, -0.05366, 0.018728, 0.035635, -0.011531, -0.12078, 0.035635, 0.090642,
            -0.026505, 0.01184, -0.011531, -0.026505, 0.032207});
  return e;
}

// Region 3: power laws of area and slope, intervals about the estimate
// divided by 1.04 (Q(7,2)) and 1.07 (Q(7,10)).
inline reference_estimate region3(double area, double slope) {
  reference_estimate e;
  const std::vector<double> x = {1, std::log10(area), std::log10(slope)};
  e.q72.value = 0.0008 * std::pow(area, 1.3) * std::pow(slope, 1.46);
  interval(e.q72, e.q72.value / 1.04, 0.21556, 1.72, x,
           {0.63652, -0.15047, -0.4085, -0.15047, 0.040292, 0.089652, -0.4085, 0.089652, 0.27601});
  e.q710.value = 1.6e-05 * std::pow(area, 1.58) * std::pow(slope, 2.31);
  interval(e.q710, e.q710.value / 1.07, 0.33837, 1.72, x,
           {1.38662, -0.32715, -0.89094, -0.32715, 0.08746, 0.19511, -0.89094, 0.19511, 0.60271});
  return e;
}

inline reference_estimate reference_of(int region, double area, double slope, double precip) {
  if (region == 1) return region1(area, slope, precip);
  if (region == 2) return region2(area, slope, precip);
  return region3(area, slope);
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_ESTIMATE_REFERENCE_H_
