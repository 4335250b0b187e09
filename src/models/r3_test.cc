/*
 * Checks region 3's estimates, limits and interval figures against tabulated values, and the
 * limits against the relation that ties them to their estimate. Each site runs r3 directly on
 * inputs filled in by hand; the table test also goes through estimate, which has to arrive at the
 * same limits from the entered values alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/figures_test_support.h"
#include "models/regions.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Region 3's equations on what the entry stores; the precipitation fields,
// which r3 must not read, are poisoned.
struct region3_site {
  region_estimates got;
  estimate_trace trace;
  region3_site(float area, float slope) {
    trace.inputs = {area, slope, nan, float(std::log10(double(area))), float(std::log10(double(slope))), nan};
    // The inputs are read from the same trace that is being filled; r3 passes on only its q72 and
    // q710 parts for writing.
    got = r3(trace.inputs, &trace);
  }
};

struct Case {
  float area, slope;
  double q72, q72lo, q72hi, q710, q710lo, q710hi;
};

constexpr Case cases[] = {
    {100.0f, 10.0f, 9.185, 3.351, 23.28, 4.722, 0.9838, 19.80},
    {50.0f, 5.0f, 1.356, 0.4760, 3.571, 0.3185, 0.06282, 1.411},
    {200.0f, 15.0f, 40.88, 10.57, 146.2, 36.02, 4.598, 246.4},
    {3.7f, 3.8f, 0.03078, 0.004965, 0.1764, 0.002762, 0.0001782, 0.03739},
    {510.0f, 21.9f, 239.9, 36.75, 1448, 378.9, 22.69, 5527},
};

TEST(R3, RegionTable) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.area << ", slope " << c.slope);
    const region3_site site(c.area, c.slope);
    expect_site_results(site.got, {c.q72, c.q72lo, c.q72hi, c.q710, c.q710lo, c.q710hi});
    const region_estimates front = estimate(region_id::three, {c.area, c.slope, nan});
    // Exact equality: a limit depends on both the estimate and the factor, so one limit per
    // statistic covers both.
    EXPECT_EQ(front.q72.lower, site.got.q72.lower);
    EXPECT_EQ(front.q710.upper, site.got.q710.upper);
  }
}

TEST(R3, QuadraticFormsAndFactors) {
  const region3_site middle(100.0f, 10.0f);
  // Here x = (1, 2, 1), so w = (-0.07292, 0.019766, 0.046814) and q = -0.07292 + 2·0.019766 +
  // 0.046814 = 0.013426.
  expect_4_figures(middle.trace.q72.q, 0.01343, "Q(7,2) q");
  expect_4_figures(middle.trace.q710.q, 0.02913, "Q(7,10) q");
  expect_4_figures(middle.trace.q72.spread.factor, 2.636, "Q(7,2) T");
  expect_4_figures(middle.trace.q710.spread.factor, 4.486, "Q(7,10) T");

  // The intervals widen towards the ends of the ranges.
  const region3_site corner(3.7f, 3.8f);
  expect_4_figures(corner.trace.q72.spread.factor, 5.960, "Q(7,2) T");
  expect_4_figures(corner.trace.q710.spread.factor, 14.49, "Q(7,10) T");
}

TEST(R3, LimitsAreCentredOnTheEstimateOverB) {
  // lower·upper = (e/b)^2, with b = 1.04 for Q(7,2) and 1.07 for Q(7,10).
  const region_estimates e = region3_site(200.0f, 15.0f).got;
  const double k72 = 0.9615385f, k710 = 0.9345794f;
  EXPECT_NEAR(std::sqrt(double(e.q72.lower) * e.q72.upper), k72 * e.q72.value, 1e-6 * e.q72.value);
  EXPECT_NEAR(std::sqrt(double(e.q710.lower) * e.q710.upper), k710 * e.q710.value, 1e-6 * e.q710.value);
  // The product would also hold with the limits swapped or both at the centre; these two checks
  // fix their order.
  EXPECT_LT(e.q72.lower, k72 * e.q72.value);
  EXPECT_GT(e.q72.upper, k72 * e.q72.value);
}

}  // namespace
