#include "gage/frequency.h"

#include <cmath>
#include <limits>

// Boost.Math's root finders include <iostream> for their tracing alone
// (BOOST_MATH_INSTRUMENT, not defined here), and with it would come the
// standard streams' static initialiser: about 50,000 instructions of locale
// set-up at every start of q7est, which writes through its own buffers and
// never through std::cout. With libstdc++'s guard of <iostream> defined
// first, the header is left out; Boost.Math's code needs none of it.
#if defined(__GLIBCXX__) && !defined(_GLIBCXX_IOSTREAM)
#define _GLIBCXX_IOSTREAM 1  // NOLINT(bugprone-reserved-identifier)
#endif

// Boost.Math reports a domain error, an overflow or a failed iteration by
// its policy; this one makes every such report a value (NaN, infinity) with
// errno set, so that nothing here throws.
#include <boost/math/distributions/gamma.hpp>
#include <boost/math/distributions/non_central_t.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/policies/policy.hpp>

namespace {

namespace bp = boost::math::policies;
using quiet_policy =
    bp::policy<bp::domain_error<bp::errno_on_error>, bp::pole_error<bp::errno_on_error>,
               bp::overflow_error<bp::errno_on_error>, bp::underflow_error<bp::ignore_error>,
               bp::denorm_error<bp::ignore_error>, bp::evaluation_error<bp::errno_on_error>,
               bp::rounding_error<bp::errno_on_error>, bp::indeterminate_result_error<bp::errno_on_error>>;

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

bool is_probability(double p) { return p > 0.0 && p < 1.0; }

// (γ − a)/√a for a positive skew, γ the gamma quantile at nonexceedance
// probability p, or at exceedance probability p for `upper_tail` (the
// complement, so that a small p keeps its digits instead of becoming 1 − p).
double positive_skew_factor(double skew, double p, bool upper_tail) {
  const double shape = 4.0 / (skew * skew);
  const boost::math::gamma_distribution<double, quiet_policy> gamma(shape, 1.0);
  const double quantile =
      upper_tail ? boost::math::quantile(boost::math::complement(gamma, p)) : boost::math::quantile(gamma, p);
  return (quantile - shape) / std::sqrt(shape);
}

}  // namespace

sample_moments moments_of(std::span<const double> values) {
  sample_moments m;
  m.n = static_cast<int>(values.size());
  if (m.n < 3) {
    m.mean = m.sd = m.skew = not_a_number;
    return m;
  }
  double sum = 0.0;
  for (double x : values) sum += x;
  m.mean = sum / m.n;
  double squares = 0.0;
  double cubes = 0.0;
  for (double x : values) {
    const double d = x - m.mean;
    squares += d * d;
    cubes += d * d * d;
  }
  m.sd = std::sqrt(squares / (m.n - 1));
  if (m.sd == 0.0) {
    m.skew = 0.0;
    return m;
  }
  const double n = m.n;
  m.skew = n * cubes / ((n - 1.0) * (n - 2.0) * m.sd * m.sd * m.sd);
  return m;
}

double normal_quantile(double p) {
  if (!is_probability(p)) return not_a_number;
  const boost::math::normal_distribution<double, quiet_policy> normal;
  return boost::math::quantile(normal, p);
}

double frequency_factor(double skew, double p) {
  if (!is_probability(p) || !std::isfinite(skew)) return not_a_number;
  if (std::fabs(skew) < small_skew) {
    const double z = normal_quantile(p);
    return z + skew * (z * z - 1.0) / 6.0 + skew * skew * (z * z * z - 7.0 * z) / 144.0;
  }
  if (skew > 0.0) return positive_skew_factor(skew, p, false);
  return -positive_skew_factor(-skew, p, true);
}

confidence_factors confidence_factors_of(double k, int n, limits_method method) {
  if (n < 3 || !std::isfinite(k)) return {not_a_number, not_a_number};
  const double root_n = std::sqrt(double(n));
  if (method == limits_method::exact) {
    const boost::math::non_central_t_distribution<double, quiet_policy> t(n - 1, k * root_n);
    return {boost::math::quantile(t, 0.05) / root_n, boost::math::quantile(t, 0.95) / root_n};
  }
  const double z = normal_quantile(0.95);
  const double a = 1.0 - z * z / (2.0 * (n - 1));
  const double b = k * k - z * z / n;
  const double root = std::sqrt(k * k - a * b);
  return {(k - root) / a, (k + root) / a};
}

double quantile_variance(const sample_moments& moments, double k) {
  const double g = moments.skew;
  return moments.sd * moments.sd / moments.n * (1.0 + k * g + k * k / 2.0 * (1.0 + 0.75 * g * g));
}
