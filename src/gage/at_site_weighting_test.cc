#include "gage/at_site_weighting.h"

#include <gtest/gtest.h>

#include <cmath>

#include "gage/gage_regression.h"
#include "models/estimates.h"

namespace {

TEST(GageWeighting, ByHand) {
  // Equal variances 0.01: the mean of log10 10 and log10 100, V_w 0.005.
  const weighted_statistic w = weigh(10.0, 0.01, 100.0, {0.1, 2.0});
  ASSERT_TRUE(w.formed);
  EXPECT_NEAR(w.value, 31.622776601683793, 1e-12);
  EXPECT_NEAR(w.variance, 0.005, 1e-17);
  EXPECT_NEAR(w.lower, std::pow(10.0, 1.5 - 2 * std::sqrt(0.005)), 1e-12);
  EXPECT_NEAR(w.upper, std::pow(10.0, 1.5 + 2 * std::sqrt(0.005)), 1e-12);
  // V_s three times V_r: three quarters of the way to the regression's log.
  const weighted_statistic v = weigh(10.0, 0.03, 100.0, {0.1, 2.0});
  EXPECT_NEAR(v.value, std::pow(10.0, 1.75), 1e-12);
  EXPECT_NEAR(v.variance, 0.0075, 1e-17);
}

TEST(GageWeighting, NotFormed) {
  const double nan = std::nan("");
  EXPECT_FALSE(weigh(0.0, 0.01, 100.0, {0.1, 2.0}).formed);
  EXPECT_FALSE(weigh(10.0, 0.01, 0.0, {0.1, 2.0}).formed);
  EXPECT_FALSE(weigh(10.0, 0.01, 100.0, {nan, nan}).formed);
  EXPECT_FALSE(weigh(10.0, nan, 100.0, {0.1, 2.0}).formed);
  EXPECT_FALSE(weigh(10.0, 0.0, 100.0, {0.0, 2.0}).formed);
  // A record without spread is the whole weight.
  EXPECT_DOUBLE_EQ(weigh(10.0, 0.0, 100.0, {0.1, 2.0}).value, 10.0);
}

TEST(GageRegression, SpreadFromTheCoresTrace) {
  gage_basin basin;
  basin.region = 3;
  basin.area = 100.0f;
  basin.slope = 10.0f;
  gage_regression r;
  regression_of(basin, {}, r);
  ASSERT_EQ(r.outcome.status, "ok");
  EXPECT_EQ(r.outcome.results.q72.value, 9.185227f);
  // Region 3's t is 1.72 for both; S·t is the interval's half width y.
  estimate_trace trace;
  estimate(region_id::three, {100.0f, 10.0f, 0.0f}, &trace);
  EXPECT_EQ(r.spread[0].s, double(trace.q72.spread.s));
  EXPECT_EQ(r.spread[1].s, double(trace.q710.spread.s));
  EXPECT_EQ(r.spread[0].t, double(1.72f));
  EXPECT_NEAR(std::log10(double(trace.q72.spread.factor)), r.spread[0].t * r.spread[0].s, 1e-6);

  // Across regions: the weighted sums of each region's S and t.
  gage_basin split;
  split.area = 100.0f;
  split.slope = 10.0f;
  split.precip = 56.0f;
  split.shares = region_shares{60, 0, 40};
  regression_of(split, {}, r);
  ASSERT_EQ(r.outcome.status, "ok");
  estimate_trace one;
  estimate(region_id::one, {100.0f, 10.0f, 56.0f}, &one);
  EXPECT_NEAR(r.spread[0].s, 0.6 * one.q72.spread.s + 0.4 * trace.q72.spread.s, 1e-15);
  EXPECT_NEAR(r.spread[1].t, 0.6 * double(1.8f) + 0.4 * double(1.72f), 1e-15);

  // Refused and extrapolated estimates have no spread.
  basin.area = 900.0f;
  regression_of(basin, {}, r);
  EXPECT_FALSE(r.outcome.estimated);
  EXPECT_TRUE(std::isnan(r.spread[0].s));
  regression_of(basin, {.extrapolate = true}, r);
  EXPECT_EQ(r.outcome.status, "extrapolated");
  EXPECT_TRUE(std::isnan(r.spread[1].t));
}

}  // namespace
