#include "models/interval.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "models/power.h"

namespace {

// Six significant figures: within half a unit of the sixth figure.
void expect_6_figures(float got, double want, const char* what) {
  EXPECT_NEAR(got, want, 5e-6 * std::fabs(want)) << what;
}

TEST(QuadraticForm, ReadsTheMatrixByColumns) {
  const float x[2] = {1.0f, 2.0f};
  const float u[4] = {1.0f, 2.0f, 3.0f, 4.0f};
  float w[2] = {};
  float x_column[2] = {-1.0f, -1.0f};
  float q = -1.0f;
  quadratic_form(x, u, 2, w, x_column, q);
  EXPECT_EQ(w[0], 5.0f);
  EXPECT_EQ(w[1], 11.0f);
  EXPECT_EQ(x_column[0], 1.0f);
  EXPECT_EQ(x_column[1], 2.0f);
  EXPECT_EQ(q, 27.0f);
}

TEST(QuadraticForm, RoundsTheRowBeforeTheSecondProduct) {
  // x = (1, 1), U(1,1) = 1, U(2,1) = 2^-25, U(1,2) = -1, U(2,2) = 0:
  // w1 = float(1 + 2^-25) = 1 and w2 = -1, so q = 0; without the rounding
  // of the row q would be 2^-25.
  const float x[2] = {1.0f, 1.0f};
  const float u[4] = {1.0f, 0x1p-25f, -1.0f, 0.0f};
  float w[2];
  float x_column[2];
  float q;
  quadratic_form(x, u, 2, w, x_column, q);
  EXPECT_EQ(w[0], 1.0f);
  EXPECT_EQ(w[1], -1.0f);
  EXPECT_EQ(q, 0.0f);
}

TEST(IntervalFactor, FillsTheWorkStorage) {
  interval_work<2> work;
  work.w = {-1.0f, -1.0f};
  work.x_column = {-1.0f, -1.0f};
  work.q = -1.0f;
  work.x = {1.0f, 2.0f};
  const std::array<float, 4> u = {1.0f, 2.0f, 3.0f, 4.0f};
  // q = 27, S = sqrt(0.04 + 27) ≈ 5.2, y = 0.1·S ≈ 0.52.
  const float factor = interval_factor(work, u, 0.04f, 0.1f);
  EXPECT_EQ(work.w[0], 5.0f);
  EXPECT_EQ(work.w[1], 11.0f);
  EXPECT_EQ(work.x_column[0], 1.0f);
  EXPECT_EQ(work.x_column[1], 2.0f);
  EXPECT_EQ(work.q, 27.0f);
  EXPECT_EQ(work.spread.s, float(std::sqrt(double(0.04f) + 27.0)));
  EXPECT_EQ(work.spread.y, float(double(0.1f) * double(work.spread.s)));
  EXPECT_EQ(factor, work.spread.factor);
  EXPECT_EQ(factor, power(10.0f, work.spread.y));
}

TEST(IntervalRule, RegionOneExample) {
  // e = 2, no limit scale, q = 0, v = 0.09876563, t = 1.78.
  const interval_spread spread = spread_of(0.0f, 0.09876563f, 1.78f);
  expect_6_figures(spread.s, 0.314270, "S");
  expect_6_figures(spread.y, 0.559401, "y");
  expect_6_figures(spread.factor, 3.62577, "T");
  EXPECT_EQ(spread.t, 1.78f);  // carried for whoever forms an interval of its own
  float lower = -1.0f;
  float upper = -1.0f;
  plain_limits(2.0f, spread.factor, lower, upper);
  expect_6_figures(lower, 0.551607, "lower");
  expect_6_figures(upper, 7.25154, "upper");
}

TEST(IntervalRule, ScaledExample) {
  // e = 10, k = 0.97087383, q = 0.0015856, v = 0.10046364, t = 1.67.
  const interval_spread spread = spread_of(0.0015856f, 0.10046364f, 1.67f);
  expect_6_figures(spread.s, 0.319451, "S");
  expect_6_figures(spread.y, 0.533484, "y");
  expect_6_figures(spread.factor, 3.41573, "T");
  float lower = -1.0f;
  float upper = -1.0f;
  scaled_limits(10.0f, 0.97087383f, spread.factor, lower, upper);
  expect_6_figures(lower, 2.84236, "lower");
  expect_6_figures(upper, 33.1625, "upper");
}

TEST(IntervalRule, ScaleIsNotRoundedBeforeTheLimits) {
  // k = e = 1 + 2^-12: c = 1 + 2^-11 + 2^-24 at double. With T = 3,
  // c·T = 3 + 3·2^-11 + 3·2^-24 rounds to 3 + 3·2^-11 + 2^-22; a c rounded
  // to float first (1 + 2^-11) would give 3 + 3·2^-11.
  float lower = 0.0f;
  float upper = 0.0f;
  scaled_limits(1.0f + 0x1p-12f, 1.0f + 0x1p-12f, 3.0f, lower, upper);
  EXPECT_EQ(upper, 3.0f + 3.0f * 0x1p-11f + 0x1p-22f);
}

TEST(IntervalRule, InfiniteFactorGivesZeroAndInfinity) {
  const float factor = power(10.0f, 39.0f);
  ASSERT_EQ(factor, std::numeric_limits<float>::infinity());
  float lower = -1.0f;
  float upper = -1.0f;
  plain_limits(2.0f, factor, lower, upper);
  EXPECT_EQ(lower, 0.0f);
  EXPECT_EQ(upper, std::numeric_limits<float>::infinity());
  lower = upper = -1.0f;
  scaled_limits(10.0f, 0.97087383f, factor, lower, upper);
  EXPECT_EQ(lower, 0.0f);
  EXPECT_EQ(upper, std::numeric_limits<float>::infinity());
}

TEST(IntervalRule, FactorBecomesInfiniteAtYNear38_53) {
  // v = 0, t = 1 and q = y^2 put y on either side of 128·log10 2.
  EXPECT_EQ(spread_of(38.0f * 38.0f, 0.0f, 1.0f).factor, float(1e38));
  EXPECT_EQ(spread_of(39.0f * 39.0f, 0.0f, 1.0f).factor, std::numeric_limits<float>::infinity());
}

}  // namespace
