// Region 2: Q(7,2) as a power law of drainage area and the precipitation
// excess over 50 inches, Q(7,10) of area, slope and that excess. The
// intervals lie about the estimate divided by 1.03.
#include <array>

#include "models/interval.h"
#include "models/power.h"
#include "models/region_work.h"
#include "models/regions.h"
#include "models/site_record.h"

namespace {

constexpr float precip_offset = 50.0f;
constexpr float q710_slope_exp = 0.63f;

// Q = a · area^area_exp · (precip - 50)^precip_exp, times slope^0.63 for
// Q(7,10), and the constants of its interval.
template <int n>
struct statistic {
  float a;
  float area_exp;
  float precip_exp;
  float v;  // variance term float(s·s)
  float t;  // t value
  float k;  // limit scale float(1/b)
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
    .u = {0.027385f, -0.0044669f, -0.019153f,
          -0.004469f, 0.003359f, -0.0006534f,
          -0.019153f, -0.0006534f, 0.019556f},
};

constexpr statistic<4> q710_model = {
    .a = 0.0015f,
    .area_exp = 1.11f,
    .precip_exp = 1.17f,
    .v = 0.10052071f,  // s = 0.31705
    .t = 1.67f,
    .k = 0.97087383f,  // b = 1.03
    .u = {0.19575f, -0.05366f, -0.12078f, 0.01184f,
          -0.05366f, 0.018728f, 0.035635f, -0.011531f,
          -0.12078f, 0.035635f, 0.090642f, -0.026505f,
          0.01184f, -0.011531f, -0.026505f, 0.032207f},
};

}  // namespace

r2_work_storage r2_work;

void r2() {
  const float p = float(double(c1.precip) - double(precip_offset));
  // The products are formed from the inside out. A slope of 0 (answer 99,
  // "not applicable") makes slope^0.63, and so Q(7,10), exactly 0.
  c1.q72 = float(double(power(p, q72_model.precip_exp)) *
                 (double(power(c1.area, q72_model.area_exp)) * double(q72_model.a)));
  c1.q710 = float(double(power(p, q710_model.precip_exp)) *
                  ((double(power(c1.area, q710_model.area_exp)) * double(q710_model.a)) *
                   double(power(c1.slope, q710_slope_exp))));

  r2_work.q72.x = {1.0f, c1.larea, c1.lprecip};
  const float t72 = interval_factor(r2_work.q72, q72_model.u, q72_model.v, q72_model.t);
  scaled_limits(c1.q72, q72_model.k, t72, c1.q72lo, c1.q72hi);

  r2_work.q710.x = {1.0f, c1.larea, c1.lslope, c1.lprecip};
  const float t710 = interval_factor(r2_work.q710, q710_model.u, q710_model.v, q710_model.t);
  scaled_limits(c1.q710, q710_model.k, t710, c1.q710lo, c1.q710hi);
}
