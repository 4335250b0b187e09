#include "gage/frequency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The frequency factor is tested against scipy.stats.pearson3 over a grid of
// skews in python/tests/test_gage.py; here its own identities and edges.

TEST(Moments, ByHand) {
  // 1, 2, 3, 4, 10: mean 4, squares 9+4+1+0+36 = 50, sd² = 12.5;
  // cubes −27−8−1+0+216 = 180, G = 5·180/(4·3·12.5^1.5).
  const std::vector<double> x = {1, 2, 3, 4, 10};
  const sample_moments m = moments_of(x);
  EXPECT_EQ(m.n, 5);
  EXPECT_DOUBLE_EQ(m.mean, 4.0);
  EXPECT_DOUBLE_EQ(m.sd, std::sqrt(12.5));
  EXPECT_DOUBLE_EQ(m.skew, 5.0 * 180.0 / (12.0 * std::pow(12.5, 1.5)));

  const std::vector<double> flat = {2, 2, 2};
  EXPECT_EQ(moments_of(flat).sd, 0.0);
  EXPECT_EQ(moments_of(flat).skew, 0.0);
  const std::vector<double> two = {1, 2};
  EXPECT_TRUE(std::isnan(moments_of(two).skew));
}

TEST(FrequencyFactor, NormalAtZeroSkewAndMirrored) {
  EXPECT_EQ(frequency_factor(0.0, 0.5), 0.0);
  EXPECT_NEAR(frequency_factor(0.0, 0.1), -1.2815515655446004, 1e-15);  // the normal quantile
  EXPECT_NEAR(normal_quantile(0.95), 1.6448536269514722, 1e-15);
  for (double g : {0.2, 1.0, 2.5}) {
    for (double p : {0.01, 0.1, 0.5, 0.9}) {
      EXPECT_NEAR(frequency_factor(-g, p), -frequency_factor(g, 1.0 - p), 1e-12) << g << " " << p;
    }
  }
  // The skew 2 is the exponential distribution shifted: shape 1,
  // K = −ln(1 − p) − 1.
  EXPECT_NEAR(frequency_factor(2.0, 0.1), -std::log(0.9) - 1.0, 1e-14);
  EXPECT_NEAR(frequency_factor(2.0, 0.5), std::log(2.0) - 1.0, 1e-14);
}

TEST(FrequencyFactor, ContinuousAcrossTheSmallSkewExpansion) {
  for (double p : {0.01, 0.1, 0.5, 0.9, 0.99}) {
    for (double sign : {-1.0, 1.0}) {
      const double below = frequency_factor(sign * small_skew * (1 - 1e-9), p);
      const double at = frequency_factor(sign * small_skew, p);
      EXPECT_NEAR(below, at, 1e-11) << p;
    }
    // First order in the skew through zero: dK/dG = (z² − 1)/6.
    const double z = normal_quantile(p);
    EXPECT_NEAR(frequency_factor(1e-6, p) - frequency_factor(-1e-6, p), 2e-6 * (z * z - 1) / 6, 1e-15) << p;
  }
}

TEST(FrequencyFactor, NeverThrows) {
  for (double p : {0.0, 1.0, -0.5, 2.0, double(NAN)}) EXPECT_TRUE(std::isnan(frequency_factor(0.5, p))) << p;
  EXPECT_TRUE(std::isnan(frequency_factor(NAN, 0.5)));
  EXPECT_TRUE(std::isnan(frequency_factor(INFINITY, 0.5)));
  // Skews far out: the gamma shape becomes tiny or huge, and K stays a number.
  for (double g : {-1e6, -40.0, 40.0, 1e6, 1e-300}) {
    for (double p : {1e-300, 1e-9, 0.5, 1 - 1e-9}) EXPECT_FALSE(std::isnan(frequency_factor(g, p))) << g << " " << p;
  }
  EXPECT_TRUE(std::isnan(normal_quantile(0.0)));
}

TEST(ConfidenceFactors, ApproximateByHand) {
  // n 10, K 0: a = 1 − z²/18, b = −z²/10, √(−a·b) = √(a·z²/10).
  const double z = 1.6448536269514722;
  const double a = 1 - z * z / 18;
  const confidence_factors f = confidence_factors_of(0.0, 10, limits_method::approximate);
  EXPECT_NEAR(f.upper, std::sqrt(a * z * z / 10) / a, 1e-15);
  EXPECT_NEAR(f.lower, -f.upper, 1e-15);
  // Hand figures for K = −1.2815515655446004, n = 10:
  // a = 0.849692, b = 1.371820, K_L = −2.320867, K_U = −0.695641.
  const confidence_factors g = confidence_factors_of(-1.2815515655446004, 10, limits_method::approximate);
  EXPECT_NEAR(g.lower, -2.320867, 5e-7);
  EXPECT_NEAR(g.upper, -0.695641, 5e-7);
  EXPECT_TRUE(std::isnan(confidence_factors_of(1.0, 2, limits_method::approximate).lower));
}

TEST(ConfidenceFactors, ExactAgainstTheNoncentralT) {
  // K_L,U = t'(0.05 | 0.95; n - 1, K·√n)/√n, the reference values from
  // scipy 1.10.1 (/usr/bin/python3):
  //   from scipy import stats; import numpy as np
  //   for n in (10, 20, 80):
  //     for k in (-2.33, -2.0, -1.5, -1.0, -0.5, 0.0):
  //       d = k*np.sqrt(n)
  //       print(n, k, repr(stats.nct.ppf(0.05, n-1, d)/np.sqrt(n)), repr(stats.nct.ppf(0.95, n-1, d)/np.sqrt(n)))
  struct Case {
    int n;
    double k;
    double lower;
    double upper;
  };
  // One case a line, as scipy printed them.
  // clang-format off
  constexpr Case cases[] = {
      {10, -2.33, -3.9869166543291175, -1.5653907980493267},
      {10, -2.0, -3.4653543752567364, -1.3048311531799972},
      {10, -1.5, -2.6875918684515323, -0.8971045418867326},
      {10, -1.0, -1.9343445839118116, -0.462513221619675},
      {10, -0.5, -1.223433763392945, 0.02077691076359226},
      {10, 0.0, -0.579681207550456, 0.5796812075504559},
      {20, -2.33, -3.3000180668094425, -1.7522395022856803},
      {20, -2.0, -2.862386554909338, -1.4762845756144964},
      {20, -1.5, -2.2075861035610775, -1.0496285128101024},
      {20, -1.0, -1.5687563761979648, -0.6058501432830832},
      {20, -0.5, -0.9568714397977698, -0.1322520896095533},
      {20, 0.0, -0.38664585086871145, 0.38664585086871117},
      {80, -2.33, -2.7367865142492374, -2.01300131420799},
      {80, -2.0, -2.363720070475043, -1.713815518736498},
      {80, -1.5, -1.802446408706785, -1.256453875764697},
      {80, -1.0, -1.2487886554585927, -0.7911951290965258},
      {80, -0.5, -0.7078197937144864, -0.3125808801726438},
      {80, 0.0, -0.1860823805318221, 0.18608238053182202},
  };
  // clang-format on
  for (const Case& c : cases) {
    const confidence_factors f = confidence_factors_of(c.k, c.n);
    EXPECT_NEAR(f.lower, c.lower, 1e-10 * std::fabs(c.lower)) << c.n << " " << c.k;
    EXPECT_NEAR(f.upper, c.upper, 1e-10 * std::fabs(c.upper)) << c.n << " " << c.k;
  }
  // At K = 0 the approximation is narrower than the exact limits, by 2.7
  // percent at n = 10 (0.5796812/0.5643406).
  EXPECT_NEAR(confidence_factors_of(0.0, 10).upper / confidence_factors_of(0.0, 10, limits_method::approximate).upper,
              1.0272, 1e-4);
  EXPECT_TRUE(std::isnan(confidence_factors_of(1.0, 2).upper));
  EXPECT_TRUE(std::isnan(confidence_factors_of(NAN, 10).lower));
}

TEST(QuantileVariance, ByHand) {
  sample_moments m;
  m.n = 20;
  m.sd = 0.3;
  m.skew = 0.5;
  // 0.09/20 · (1 + 0.5·(−1) + 0.5·(1 + 0.1875)) = 0.0045 · 1.09375
  EXPECT_NEAR(quantile_variance(m, -1.0), 0.0045 * 1.09375, 1e-17);
}

}  // namespace
