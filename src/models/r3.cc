// Region 3: Q(7,2) and Q(7,10) as power laws of drainage area and slope.
// Both intervals use x = (1, larea, lslope) and lie about the estimate
// divided by the statistic's divisor b.
#include <array>

#include "models/interval.h"
#include "models/power.h"
#include "models/regions.h"

namespace {

// Q = a · area^area_exp · slope^slope_exp, and the constants of its interval.
struct statistic {
  float a;
  float area_exp;
  float slope_exp;
  float v;                 // variance term float(s·s)
  float t;                 // t value
  float k;                 // limit scale float(1/b)
  std::array<float, 9> u;  // U stored by columns, one column per line
};

constexpr statistic q72_model = {
    .a = 0.0008f,
    .area_exp = 1.3f,
    .slope_exp = 1.46f,
    .v = 0.046466116f,  // s = 0.21556
    .t = 1.72f,
    .k = 0.9615385f,  // b = 1.04
    .u = {0.63652f, -0.15047f, -0.4085f, -0.15047f, 0.040292f, 0.089652f, -0.4085f, 0.089652f, 0.27601f},
};

constexpr statistic q710_model = {
    .a = 1.6e-05f,
    .area_exp = 1.58f,
    .slope_exp = 2.31f,
    .v = 0.11449426f,  // s = 0.33837
    .t = 1.72f,
    .k = 0.9345794f,  // b = 1.07
    .u = {1.38662f, -0.32715f, -0.89094f, -0.32715f, 0.08746f, 0.19511f, -0.89094f, 0.19511f, 0.60271f},
};

// One statistic: float(slope^slope_exp · (area^area_exp · a)), the bracket
// formed first, and its interval about k times it.
// `slope_power` and `area_power` are the powers of in.slope and in.area.
flow_estimate statistic_of(const statistic& m, const site_inputs& in, powers_of& slope_power, powers_of& area_power,
                           statistic_trace* trace) {
  flow_estimate e{};
  e.value = float(double(slope_power(m.slope_exp)) * (double(area_power(m.area_exp)) * double(m.a)));
  interval_work<3> work;
  work.x = {1.0f, in.larea, in.lslope};
  const float factor = interval_factor(work, m.u, m.v, m.t);
  scaled_limits(e.value, m.k, factor, e.lower, e.upper);
  if (trace != nullptr) record_figures(work, *trace);
  return e;
}

}  // namespace

region_estimates r3(const site_inputs& in, estimate_trace* trace) {
  powers_of slope_power(in.slope);
  powers_of area_power(in.area);
  const flow_estimate q72 =
      statistic_of(q72_model, in, slope_power, area_power, trace != nullptr ? &trace->q72 : nullptr);
  const flow_estimate q710 =
      statistic_of(q710_model, in, slope_power, area_power, trace != nullptr ? &trace->q710 : nullptr);
  return {q72, q710};
}
