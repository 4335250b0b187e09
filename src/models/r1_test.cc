#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/figures_test_support.h"
#include "models/region_work.h"
#include "models/regions.h"
#include "models/site_record.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Sets the fields the region 1 entry stores; the logarithms r1 must not read
// are poisoned.
void enter_region1(float area, float slope, float precip) {
  c1 = site_record{};
  c1.area = area;
  c1.slope = slope;
  c1.precip = precip;
  c1.larea = c1.lslope = c1.lprecip = nan;
}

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
    SCOPED_TRACE(testing::Message() << "area " << c.area << ", slope " << c.slope
                                    << ", precip " << c.precip);
    enter_region1(c.area, c.slope, c.precip);
    r1();
    expect_site_results({c.q72, c.q72lo, c.q72hi, c.q710, c.q710lo, c.q710hi});
  }
}

TEST(R1, IntervalFactors) {
  struct FactorCase { float area, slope, precip; double t72, t710; };
  // The Q(7,2) factor hardly varies with area; 4.252 at area 5.27 is a hand
  // calculation, as is the Q(7,10) factor 6.704 at area 100.
  constexpr FactorCase factor_cases[] = {
      {100.0f, 25.9f, 60.0f, 4.251, 6.704},
      {360.0f, 25.9f, 60.0f, 4.247, 23.95},
  };
  for (const FactorCase& c : factor_cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.area);
    enter_region1(c.area, c.slope, c.precip);
    r1();
    expect_4_figures(r1_work.q72.spread.factor, c.t72, "Q(7,2) T");
    expect_4_figures(r1_work.q710.spread.factor, c.t710, "Q(7,10) T");
  }
}

TEST(R1, FactorsAreComputedEvenWhenTheFlowIsZero) {
  enter_region1(5.27f, 3.7f, 52.0f);
  r1();
  ASSERT_EQ(c1.q72, 0.0f);
  ASSERT_EQ(c1.q710, 0.0f);
  EXPECT_EQ(r1_work.q72.x[1], 5.27f);
  expect_4_figures(r1_work.q72.spread.factor, 4.252, "Q(7,2) T");
  EXPECT_NEAR(r1_work.q710.x[2], std::pow(3.7, 0.093), 1e-6);
  EXPECT_GT(r1_work.q710.spread.factor, 1.0f);
}

TEST(R1, QSevenTenVectorCarriesTheSlopeTerm) {
  enter_region1(360.0f, 25.9f, 60.0f);
  r1();
  EXPECT_EQ(r1_work.q710.x[0], 1.0f);
  EXPECT_EQ(r1_work.q710.x[1], 360.0f);
  // 25.9^0.093 = 1.35358..., far from the raw slope.
  EXPECT_NEAR(r1_work.q710.x[2], std::pow(25.9, 0.093), 1e-6);
  EXPECT_TRUE(std::isfinite(c1.q710hi));
}

// float(e^z) of the zero-flow logit at slope 0 and precip 50, where the
// slope and precipitation terms are 0 and the area alone moves z across 0.
float exp_z_at(float area) {
  const double z = double(area) * 0.00247f + -1.1f;
  return float(std::exp(z));
}

TEST(R1, ZeroFlowTestIsStrict) {
  // Find an area with float(e^z) exactly 1, so that P = 1 - 1/2 = 0.5, and
  // the area just below, where P exceeds 0.5.
  float at_half = 445.3f;
  while (exp_z_at(at_half) < 1.0f) at_half = std::nextafter(at_half, 500.0f);
  ASSERT_EQ(exp_z_at(at_half), 1.0f);
  const float above_half = std::nextafter(at_half, 0.0f);
  ASSERT_LT(exp_z_at(above_half), 1.0f);

  enter_region1(at_half, 0.0f, 50.0f);
  r1();
  EXPECT_GT(c1.q72, 0.35f);  // P = 0.5 keeps the estimate and its limits
  EXPECT_GT(c1.q72lo, 0.0f);
  EXPECT_GT(c1.q72hi, c1.q72);
  EXPECT_EQ(c1.q710, 0.0f);  // P = 0.5 > 0.1

  enter_region1(above_half, 0.0f, 50.0f);
  r1();
  EXPECT_EQ(c1.q72, 0.0f);
  EXPECT_EQ(c1.q72lo, 0.0f);
  EXPECT_EQ(c1.q72hi, 0.0f);
}

TEST(R1, OverwritesAnEarlierSite) {
  enter_region1(360.0f, 25.9f, 60.0f);
  r1();
  ASSERT_GT(c1.q710, 0.0f);
  // The next site keeps the record and loses both statistics.
  c1.area = 5.27f;
  c1.slope = 3.7f;
  c1.precip = 52.0f;
  r1();
  EXPECT_EQ(c1.q72, 0.0f);
  EXPECT_EQ(c1.q72lo, 0.0f);
  EXPECT_EQ(c1.q72hi, 0.0f);
  EXPECT_EQ(c1.q710, 0.0f);
  EXPECT_EQ(c1.q710lo, 0.0f);
  EXPECT_EQ(c1.q710hi, 0.0f);
}

}  // namespace
