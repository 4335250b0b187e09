// Region 3: Q(7,2) and Q(7,10) as power laws of drainage area and slope.
// Both intervals use x = (1, larea, lslope) and lie about the estimate
// divided by the statistic's divisor b.
#include <array>

#include "models/interval.h"
#include "models/power.h"
#include "models/region_work.h"
#include "models/regions.h"
#include "models/site_record.h"

namespace {

// Q = a · area^area_exp · slope^slope_exp, and the constants of its interval.
struct statistic {
  float a;
  float area_exp;
  float slope_exp;
  float v;  // variance term float(s·s)
  float t;  // t value
  float k;  // limit scale float(1/b)
  std::array<float, 9> u;  // U stored by columns, one column per line
};

constexpr statistic q72_model = {
    .a = 0.0008f,
    .area_exp = 1.3f,
    .slope_exp = 1.46f,
    .v = 0.046466116f,  // s = 0.21556
    .t = 1.72f,
    .k = 0.9615385f,  // b = 1.04
    .u = {0.63652f, -0.15047f, -0.4085f,
          -0.15047f, 0.040292f, 0.089652f,
          -0.4085f, 0.089652f, 0.27601f},
};

constexpr statistic q710_model = {
    .a = 1.6e-05f,
    .area_exp = 1.58f,
    .slope_exp = 2.31f,
    .v = 0.11449426f,  // s = 0.33837
    .t = 1.72f,
    .k = 0.9345794f,  // b = 1.07
    .u = {1.38662f, -0.32715f, -0.89094f,
          -0.32715f, 0.08746f, 0.19511f,
          -0.89094f, 0.19511f, 0.60271f},
};

// float(slope^slope_exp · (area^area_exp · a)), the bracket formed first.
float estimate(const statistic& m) {
  return float(double(power(c1.slope, m.slope_exp)) *
               (double(power(c1.area, m.area_exp)) * double(m.a)));
}

}  // namespace

r3_work_storage r3_work;

void r3() {
  c1.q72 = estimate(q72_model);
  c1.q710 = estimate(q710_model);

  r3_work.q72.x = {1.0f, c1.larea, c1.lslope};
  const float t72 = interval_factor(r3_work.q72, q72_model.u, q72_model.v, q72_model.t);
  scaled_limits(c1.q72, q72_model.k, t72, c1.q72lo, c1.q72hi);

  r3_work.q710.x = {1.0f, c1.larea, c1.lslope};
  const float t710 = interval_factor(r3_work.q710, q710_model.u, q710_model.v, q710_model.t);
  scaled_limits(c1.q710, q710_model.k, t710, c1.q710lo, c1.q710hi);
}
