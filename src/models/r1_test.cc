#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/figures_test_support.h"
#include "models/regions.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Region 1's equations on the entered values; the logarithms r1 must not
// read are poisoned.
struct region1_site {
  region_estimates got;
  estimate_trace trace;
  region1_site(float area, float slope, float precip) {
    trace.inputs = {area, slope, precip, nan, nan, nan};
    got = r1(trace.inputs, &trace);
  }
};

struct Case {
  float area, slope, precip;
  double q72, q72lo, q72hi, q710, q710lo, q710hi;
};

// P for orientation: 0.3256, 0.4606, 0.1676, 0.6313, 0.04829, 0.08796.
// The last row's Q(7,10) limits are a hand calculation with the vector
// (1, area, slope^0.093): T = 6.704.
constexpr Case cases[] = {
    {100.0f, 10.0f, 56.0f, 0.91, 0.2141, 3.868, 0, 0, 0},
    {50.0f, 8.0f, 54.0f, 0.49, 0.1153, 2.083, 0, 0, 0},
    {200.0f, 15.0f, 58.0f, 2.59, 0.6095, 11.01, 0, 0, 0},
    {5.27f, 3.7f, 52.0f, 0, 0, 0, 0, 0, 0},
    {360.0f, 25.9f, 60.0f, 7.608, 1.791, 32.31, 2.936, 0.1226, 70.32},
    {100.0f, 25.9f, 60.0f, 0.91, 0.2141, 3.868, 1.064, 0.1587, 7.133},
};

TEST(R1, RegionTable) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.area << ", slope " << c.slope << ", precip " << c.precip);
    const region1_site site(c.area, c.slope, c.precip);
    expect_site_results(site.got, {c.q72, c.q72lo, c.q72hi, c.q710, c.q710lo, c.q710hi});
    // The estimate through the front door is the same, bit for bit.
    const region_estimates front = estimate(region_id::one, {c.area, c.slope, c.precip});
    EXPECT_EQ(front.q72.value, site.got.q72.value);
    EXPECT_EQ(front.q710.upper, site.got.q710.upper);
  }
}

TEST(R1, IntervalFactors) {
  struct FactorCase {
    float area, slope, precip;
    double t72, t710;
  };
  // The Q(7,2) factor hardly varies with area; 4.252 at area 5.27 is a hand
  // calculation, as is the Q(7,10) factor 6.704 at area 100.
  constexpr FactorCase factor_cases[] = {
      {100.0f, 25.9f, 60.0f, 4.251, 6.704},
      {360.0f, 25.9f, 60.0f, 4.247, 23.95},
  };
  for (const FactorCase& c : factor_cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.area);
    const region1_site site(c.area, c.slope, c.precip);
    expect_4_figures(site.trace.q72.spread.factor, c.t72, "Q(7,2) T");
    expect_4_figures(site.trace.q710.spread.factor, c.t710, "Q(7,10) T");
  }
}

TEST(R1, FactorsAreComputedEvenWhenTheFlowIsZero) {
  const region1_site site(5.27f, 3.7f, 52.0f);
  ASSERT_EQ(site.got.q72.value, 0.0f);
  ASSERT_EQ(site.got.q710.value, 0.0f);
  EXPECT_EQ(site.trace.q72.x[1], 5.27f);
  expect_4_figures(site.trace.q72.spread.factor, 4.252, "Q(7,2) T");
  EXPECT_NEAR(site.trace.q710.x[2], std::pow(3.7, 0.093), 1e-6);
  EXPECT_GT(site.trace.q710.spread.factor, 1.0f);
  expect_4_figures(float(site.trace.zero_flow_probability), 0.6313, "P");
}

TEST(R1, QSevenTenVectorCarriesTheSlopeTerm) {
  const region1_site site(360.0f, 25.9f, 60.0f);
  EXPECT_EQ(site.trace.q710.size, 3);
  EXPECT_EQ(site.trace.q710.x[0], 1.0f);
  EXPECT_EQ(site.trace.q710.x[1], 360.0f);
  // 25.9^0.093 = 1.35358..., far from the raw slope.
  EXPECT_NEAR(site.trace.q710.x[2], std::pow(25.9, 0.093), 1e-6);
  EXPECT_TRUE(std::isfinite(site.got.q710.upper));
}

// Region 1's probability of zero flow at slope 0 and precip 50, where the
// slope and precipitation terms of the logit are 0 and the area alone moves
// it across 0, as the equations give it in their trace.
double zero_flow_probability_at(float area) { return region1_site(area, 0.0f, 50.0f).trace.zero_flow_probability; }

TEST(R1, ZeroFlowTestIsStrict) {
  // Find the area with P exactly 0.5 (float(e^z) exactly 1, so that
  // P = 1 - 1/2), and the area just below it, where P exceeds 0.5.
  float at_half = 445.3f;
  while (zero_flow_probability_at(at_half) > 0.5) at_half = std::nextafter(at_half, 500.0f);
  ASSERT_EQ(zero_flow_probability_at(at_half), 0.5);
  const float above_half = std::nextafter(at_half, 0.0f);
  ASSERT_GT(zero_flow_probability_at(above_half), 0.5);

  const region1_site half(at_half, 0.0f, 50.0f);
  EXPECT_EQ(half.trace.zero_flow_probability, 0.5);
  EXPECT_GT(half.got.q72.value, 0.35f);  // P = 0.5 keeps the estimate and its limits
  EXPECT_GT(half.got.q72.lower, 0.0f);
  EXPECT_GT(half.got.q72.upper, half.got.q72.value);
  EXPECT_EQ(half.got.q710.value, 0.0f);  // P = 0.5 > 0.1

  const region1_site above(above_half, 0.0f, 50.0f);
  EXPECT_GT(above.trace.zero_flow_probability, 0.5);
  EXPECT_EQ(above.got.q72.value, 0.0f);
  EXPECT_EQ(above.got.q72.lower, 0.0f);
  EXPECT_EQ(above.got.q72.upper, 0.0f);
}

}  // namespace
