// Region 2: Q(7,2) as a power law of drainage area and the precipitation
// excess over 50 inches, Q(7,10) of area, slope and that excess. The
// intervals lie about the estimate divided by 1.03.
#include <array>

#include "models/interval.h"
#include "models/power.h"
#include "models/characteristics.h"
#include "models/regions.h"

namespace {

constexpr float q710_slope_exp = 0.63f;

// Q = a · area^area_exp · (precip - 50)^precip_exp, times slope^0.63 for
// Q(7,10), and the constants of its interval.
template <int n>
struct statistic {
  float a;
  float area_exp;
  float precip_exp;
  float v;                     // variance term float(s·s)
  float t;                     // t value
  float k;                     // limit scale float(1/b)
  std::array<float, n * n> u;  // U stored by columns, one column per line
};

constexpr statistic<3> q72_model = {
    .a = 0.045f,
    .area_exp = 0.83f,
    .precip_exp = 0.94f,
    .v = 0.10046364f,  // s = 0.31696
    .t = 1.67f,
    .k = 0.97087383f,  // b = 1.03
    // Not symmetric: U(2,1) = -0.0044669, U(1,2) = -0.004469, each as stored.
    .u = {0.027385f, -0.0044669f, -0.019153f, -0.004469f, 0.003359f, -0.0006534f, -0.019153f, -0.0006534f, 0.019556f},
};

constexpr statistic<4> q710_model = {
    .a = 0.0015f,
    .area_exp = 1.11f,
    .precip_exp = 1.17f,
    .v = 0.10052071f,  // s = 0.31705
    .t = 1.67f,
    .k = 0.97087383f,  // b = 1.03
    .u = {0.19575f, -0.05366f, -0.12078f, 0.01184f, -0.05366f, 0.018728f, 0.035635f, -0.011531f, -0.12078f, 0.035635f,
          0.090642f, -0.026505f, 0.01184f, -0.011531f, -0.026505f, 0.032207f},
};

}  // namespace

region_estimates r2(const site_inputs& in, estimate_trace* trace) {
  region_estimates out{};
  const float p = float(double(in.precip) - double(precip_offset));
  // The products are formed from the inside out. A slope of 0 (answer 99,
  // "not applicable") makes slope^0.63, and so Q(7,10), exactly 0.
  powers_of p_power(p);
  powers_of area_power(in.area);
  out.q72.value =
      float(double(p_power(q72_model.precip_exp)) * (double(area_power(q72_model.area_exp)) * double(q72_model.a)));
  out.q710.value =
      float(double(p_power(q710_model.precip_exp)) * ((double(area_power(q710_model.area_exp)) * double(q710_model.a)) *
                                                      double(power(in.slope, q710_slope_exp))));

  interval_work<3> q72_work;
  q72_work.x = {1.0f, in.larea, in.lprecip};
  const float t72 = interval_factor(q72_work, q72_model.u, q72_model.v, q72_model.t);
  scaled_limits(out.q72.value, q72_model.k, t72, out.q72.lower, out.q72.upper);

  interval_work<4> q710_work;
  q710_work.x = {1.0f, in.larea, in.lslope, in.lprecip};
  const float t710 = interval_factor(q710_work, q710_model.u, q710_model.v, q710_model.t);
  scaled_limits(out.q710.value, q710_model.k, t710, out.q710.lower, out.q710.upper);

  if (trace != nullptr) {
    record_figures(q72_work, trace->q72);
    record_figures(q710_work, trace->q710);
  }
  return out;
}
