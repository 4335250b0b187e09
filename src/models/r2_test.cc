#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/figures_test_support.h"
#include "models/regions.h"

namespace {

// Region 2's equations for the typed values, through the front door, which
// stores the logarithm of the slope as entered, and slope 0 for the answer 99.
struct region2_site {
  region_estimates got;
  estimate_trace trace;
  region2_site(float area, float slope_entered, float precip) {
    got = estimate(region_id::two, {area, slope_entered, precip}, &trace);
  }
};

struct Case {
  float area, slope_entered, precip;
  double q72, q72lo, q72hi, q710, q710lo, q710hi;
};

constexpr Case cases[] = {
    {100.0f, 10.0f, 60.0f, 17.91, 5.092, 59.41, 15.71, 4.389, 52.99},
    {50.0f, 5.0f, 56.0f, 6.235, 1.766, 20.75, 2.587, 0.7152, 8.818},
    {200.0f, 20.0f, 65.0f, 46.62, 13.13, 156.0, 84.32, 20.48, 327.3},
    {10.0f, 99.0f, 55.0f, 1.381, 0.3877, 4.638, 0, 0, 0},
    {2.08f, 2.2f, 52.0f, 0.1586, 0.04167, 0.5686, 0.01250, 0.002155, 0.06838},
    {423.0f, 47.8f, 72.0f, 124.4, 34.39, 424.4, 524.8, 92.49, 2807},
};

TEST(R2, RegionTable) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.area << ", slope " << c.slope_entered << ", precip " << c.precip);
    const region2_site site(c.area, c.slope_entered, c.precip);
    expect_site_results(site.got, {c.q72, c.q72lo, c.q72hi, c.q710, c.q710lo, c.q710hi});
    // The inputs as the entry stores them.
    EXPECT_EQ(site.trace.inputs.larea, float(std::log10(double(c.area))));
    EXPECT_EQ(site.trace.inputs.lslope, float(std::log10(double(c.slope_entered))));
    EXPECT_EQ(site.trace.inputs.lprecip, float(std::log10(double(c.precip) - 50)));
  }
}

TEST(R2, QuadraticFormsAndFactors) {
  struct FormCase {
    float area, slope, precip;
    double q72, t72, q710, t710;
  };
  constexpr FormCase form_cases[] = {
      {100.0f, 10.0f, 60.0f, 0.0015856, 3.416, 0.004397, 3.475},
      {423.0f, 47.8f, 72.0f, 0.006297, 3.513, 0.09640, 5.509},
  };
  for (const FormCase& c : form_cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.area);
    const estimate_trace trace = region2_site(c.area, c.slope, c.precip).trace;
    expect_4_figures(trace.q72.q, c.q72, "Q(7,2) q");
    expect_4_figures(trace.q72.spread.factor, c.t72, "Q(7,2) T");
    expect_4_figures(trace.q710.q, c.q710, "Q(7,10) q");
    expect_4_figures(trace.q710.spread.factor, c.t710, "Q(7,10) T");
  }
}

TEST(R2, NonSymmetricMatrixIsUsedAsStored) {
  // x = (1, 2, 1): w_j = U(1,j) + 2·U(2,j) + U(3,j), by hand from the matrix
  // as stored (U(2,1) = -0.0044669, U(1,2) = -0.004469). The transpose would
  // give w1 = -0.000706, and either symmetric copy q = 0.0015814 or 0.0015898.
  const statistic_trace q72 = region2_site(100.0f, 10.0f, 60.0f).trace.q72;
  ASSERT_EQ(q72.x[1], 2.0f);
  ASSERT_EQ(q72.x[2], 1.0f);
  EXPECT_NEAR(q72.w[0], -0.0007018, 1e-8);
  EXPECT_NEAR(q72.w[1], 0.0015956, 1e-8);
  EXPECT_NEAR(q72.w[2], -0.0009038, 1e-8);
  EXPECT_NEAR(q72.q, 0.0015856, 1e-8);
}

TEST(R2, SlopeNotApplicableGivesZeroQSevenTen) {
  const region_estimates steep = region2_site(10.0f, 10.0f, 55.0f).got;

  const region2_site site(10.0f, 99.0f, 55.0f);
  ASSERT_EQ(site.trace.inputs.slope, 0.0f);
  ASSERT_EQ(site.trace.inputs.lslope, 1.9956352f);
  EXPECT_EQ(site.got.q710.value, 0.0f);
  EXPECT_EQ(site.got.q710.lower, 0.0f);
  EXPECT_EQ(site.got.q710.upper, 0.0f);
  // The factor is still formed, from the stored log10(99).
  EXPECT_EQ(site.trace.q710.x[2], 1.9956352f);
  EXPECT_GT(site.trace.q710.spread.factor, 1.0f);
  EXPECT_TRUE(std::isfinite(site.trace.q710.spread.factor));
  // Q(7,2) does not depend on the slope.
  EXPECT_EQ(site.got.q72.value, steep.q72.value);
  EXPECT_EQ(site.got.q72.lower, steep.q72.lower);
  EXPECT_EQ(site.got.q72.upper, steep.q72.upper);
}

TEST(R2, LimitsAreCentredOnTheEstimateOverOnePointOhThree) {
  // lower·upper = (k·e)^2 and upper/lower = T^2, k = 1/1.03.
  const region2_site site(100.0f, 10.0f, 60.0f);
  const region_estimates& e = site.got;
  const double k = 0.97087383f;
  EXPECT_NEAR(std::sqrt(double(e.q72.lower) * e.q72.upper), k * e.q72.value, 1e-6 * e.q72.value);
  EXPECT_NEAR(std::sqrt(double(e.q710.lower) * e.q710.upper), k * e.q710.value, 1e-6 * e.q710.value);
  EXPECT_NEAR(std::sqrt(double(e.q72.upper) / e.q72.lower), site.trace.q72.spread.factor, 1e-6 * 3.416);
}

}  // namespace
