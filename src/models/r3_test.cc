#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "models/figures_test_support.h"
#include "models/region_work.h"
#include "models/regions.h"
#include "models/site_record.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Stores what the region 3 entry stores; the precipitation fields, which r3
// must not read, are poisoned.
void enter_region3(float area, float slope) {
  c1 = site_record{};
  c1.area = area;
  c1.larea = float(std::log10(double(area)));
  c1.slope = slope;
  c1.lslope = float(std::log10(double(slope)));
  c1.precip = c1.lprecip = nan;
}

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
    enter_region3(c.area, c.slope);
    r3();
    expect_site_results({c.q72, c.q72lo, c.q72hi, c.q710, c.q710lo, c.q710hi});
  }
}

TEST(R3, QuadraticFormsAndFactors) {
  enter_region3(100.0f, 10.0f);
  r3();
  expect_4_figures(r3_work.q72.q, 0.01343, "Q(7,2) q");
  expect_4_figures(r3_work.q710.q, 0.02913, "Q(7,10) q");
  expect_4_figures(r3_work.q72.spread.factor, 2.636, "Q(7,2) T");
  expect_4_figures(r3_work.q710.spread.factor, 4.486, "Q(7,10) T");

  // The intervals widen towards the ends of the ranges.
  enter_region3(3.7f, 3.8f);
  r3();
  expect_4_figures(r3_work.q72.spread.factor, 5.960, "Q(7,2) T");
  expect_4_figures(r3_work.q710.spread.factor, 14.49, "Q(7,10) T");
}

TEST(R3, LimitsAreCentredOnTheEstimateOverB) {
  // lower·upper = (e/b)^2, with b = 1.04 for Q(7,2) and 1.07 for Q(7,10).
  enter_region3(200.0f, 15.0f);
  r3();
  const double k72 = 0.9615385f, k710 = 0.9345794f;
  EXPECT_NEAR(std::sqrt(double(c1.q72lo) * c1.q72hi), k72 * c1.q72, 1e-6 * c1.q72);
  EXPECT_NEAR(std::sqrt(double(c1.q710lo) * c1.q710hi), k710 * c1.q710, 1e-6 * c1.q710);
  EXPECT_LT(c1.q72lo, k72 * c1.q72);
  EXPECT_GT(c1.q72hi, k72 * c1.q72);
}

}  // namespace
