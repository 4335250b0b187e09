// Region 1: Q(7,2) and Q(7,10) as polynomials in the entered values, each
// with its interval about the estimate itself, and a zero-flow rule: a
// logistic probability P of zero flow sets a statistic and its limits to 0
// when P exceeds the reciprocal of its recurrence interval.
#include <array>
#include <cmath>

#include "models/interval.h"
#include "models/power.h"
#include "models/characteristics.h"
#include "models/regions.h"

namespace {

// Logit z = area·0.00247 - 1.1 + slope·0.0603 + (precip - 50)·0.163.
constexpr float logit_intercept = -1.1f;
constexpr float logit_area = 0.00247f;
constexpr float logit_slope = 0.0603f;
constexpr float logit_precip = 0.163f;

// Q(7,2) = 0.35 + 5.6e-05·area², threshold P > 1/2.
constexpr float q72_intercept = 0.35f;
constexpr float q72_area2 = 5.6e-05f;
constexpr float q72_v = 0.09876563f;  // s = 0.31427
constexpr float q72_t = 1.78f;
constexpr std::array<float, 4> q72_u = {0.02595f, -3.07144e-07f, -3.07144e-07f, 1.8838e-11f};

// Q(7,10) = -7.1 + 0.0072·area + 5.5·slope^0.093, threshold P > 1/10.
constexpr float q710_intercept = -7.1f;
constexpr float q710_area = 0.0072f;
constexpr float q710_slope_term = 5.5f;
constexpr float q710_slope_exp = 0.093f;
constexpr float q710_v = 0.10574203f;  // s = 0.32518
constexpr float q710_t = 1.8f;
constexpr std::array<float, 9> q710_u = {8.24294f,   -0.003618f, -6.47335f,  -0.003618f, 2.5381e-06f,
                                         0.0027768f, -6.47335f,  0.0027768f, 5.09403f};

// Limits about e, or all three values 0 when P exceeds the threshold (strict:
// P equal to the threshold keeps the estimate). The factor is computed by the
// caller whatever the outcome.
void limits_or_zero(double p, float threshold, float factor, flow_estimate& e) {
  if (p > double(threshold)) {
    e = {0.0f, 0.0f, 0.0f};
  } else {
    plain_limits(e.value, factor, e.lower, e.upper);
  }
}

}  // namespace

region_estimates r1(const site_inputs& in, estimate_trace* trace) {
  region_estimates out{};
  // Every expression starts from a double, so each step below is at double
  // precision and only the assignments to floats round.
  const double z = ((double(in.area) * logit_area + logit_intercept) + double(in.slope) * logit_slope) +
                   (double(in.precip) - precip_offset) * logit_precip;
  const float exp_z = float(std::exp(z));
  // P = 1/(1 + e^z), kept at double precision.
  const double p = 1.0 - double(exp_z) / (double(exp_z) + 1.0);

  const float slope_term = power(in.slope, q710_slope_exp);
  out.q72.value = float(double(in.area) * in.area * q72_area2 + q72_intercept);
  out.q710.value = float((double(in.area) * q710_area + q710_intercept) + double(slope_term) * q710_slope_term);

  interval_work<2> q72_work;
  q72_work.x = {1.0f, in.area};
  const float t72 = interval_factor(q72_work, q72_u, q72_v, q72_t);
  limits_or_zero(p, q72_zero_flow_threshold, t72, out.q72);

  // slope^0.093, the equation's slope term: with the raw slope the interval degenerates to 0..+inf.
  interval_work<3> q710_work;
  q710_work.x = {1.0f, in.area, slope_term};
  const float t710 = interval_factor(q710_work, q710_u, q710_v, q710_t);
  limits_or_zero(p, q710_zero_flow_threshold, t710, out.q710);

  if (trace != nullptr) {
    record_figures(q72_work, trace->q72);
    record_figures(q710_work, trace->q710);
    trace->zero_flow_probability = p;
  }
  return out;
}
