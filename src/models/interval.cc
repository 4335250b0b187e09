#include "models/interval.h"

#include <cmath>

#include "models/power.h"

interval_spread spread_of(float q, float v, float t) {
  interval_spread spread;
  // v + q and q + v are the same double sum, so one helper serves the
  // regions that write the sum either way round.
  spread.s = float(std::sqrt(double(v) + double(q)));
  spread.y = float(double(t) * double(spread.s));
  spread.factor = power_of_ten(spread.y);
  spread.t = t;
  return spread;
}

void scaled_limits(float e, float k, float factor, float& lower, float& upper) {
  const double c = double(k) * double(e);
  upper = float(c * double(factor));
  lower = float(c / double(factor));
}

void plain_limits(float e, float factor, float& lower, float& upper) {
  lower = float(double(e) / double(factor));
  upper = float(double(factor) * double(e));
}
