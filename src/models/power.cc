#include "models/power.h"

#include <cmath>
#include <limits>

namespace {

bool is_whole(float b) { return std::isfinite(b) && std::trunc(b) == b; }

// a > 0 and b not one of the small whole exponents; `log2_of_a()` gives
// std::log2(double(a)).
template <class Log2>
float positive_base_power(float b, Log2&& log2_of_a) {
  const double exponent = double(b) * log2_of_a();
  if (exponent <= -127.0) return 0.0f;
  if (exponent >= 128.0) return std::numeric_limits<float>::infinity();
  return float(std::exp2(exponent));
}

template <class Log2>
float power_with(float a, float b, Log2&& log2_of_a) {
  if (b == 0.0f) return 1.0f;
  // Small whole exponents multiply, rounding at every step, so that powers
  // of 10 such as 10^2 and 10^7 come out exact.
  if (b >= 1.0f && b <= 7.0f && std::trunc(b) == b) {
    float r = a;
    for (int i = 1; i < int(b); ++i) r = float(double(r) * double(a));
    return r;
  }
  if (a > 0.0f) return positive_base_power(b, log2_of_a);
  if (a == 0.0f) {
    if (b > 0.0f) return 0.0f;
    if (b < 0.0f) return std::numeric_limits<float>::infinity();
    return std::numeric_limits<float>::quiet_NaN();
  }
  if (a < 0.0f && is_whole(b)) {
    const float magnitude = power(-a, b);
    return std::fmod(b, 2.0f) != 0.0f ? -magnitude : magnitude;
  }
  return std::numeric_limits<float>::quiet_NaN();
}

}  // namespace

float power(float a, float b) {
  return power_with(a, b, [a] { return std::log2(double(a)); });
}

float powers_of::operator()(float b) {
  return power_with(a_, b, [this] {
    if (!have_log2_) {
      log2_ = std::log2(double(a_));
      have_log2_ = true;
    }
    return log2_;
  });
}

float power_of_ten(float b) {
  // The base is a constant, so the compiler takes its logarithm while compiling.
  return power_with(10.0f, b, [] { return std::log2(double(10.0f)); });
}
