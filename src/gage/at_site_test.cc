/*
 * Checks the fit against figures computed outside the program, on records small enough to follow
 * by hand. One symmetric record serves both the plain case and, with two zeros appended, the
 * conditional-probability case, so the same moments hold in both. A skewed record covers a nonzero
 * skew, and the last test covers the refusal and its wording.
 */
#include "gage/at_site.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Ten years whose log10 minima lie symmetrically about 1 (skew 0, so K is
// the normal quantile): mean 1, sd = √(0.825/9) = 0.30276503540974914.
// Figures by hand (numpy, scipy.stats.norm and, for the limits,
// 10**(1 + stats.nct.ppf(0.05 | 0.95, 9, K*np.sqrt(10))/np.sqrt(10)*sd)):
//   Q(7,2)  = 10,                 limits 6.675638315453793, 14.97984091925781
//   Q(7,10) = 4.092521737742288,  limits 1.9368558385971395, 6.089213353194028
//   by the approximation:         limits 6.747688524703353, 14.819889749489628
//                                 and 1.9829993992585262, 6.157212614458025
//   V_s     = 0.009166666666666665 and 0.016694216069436656
std::vector<double> symmetric_minima() {
  std::vector<double> q;
  // Each offset has its opposite, so the mean stays 1 and the cubes cancel; the squares add to
  // 2·(0.2025 + 0.1225 + 0.0625 + 0.0225 + 0.0025) = 0.825.
  for (double d : {-0.45, -0.35, -0.25, -0.15, -0.05, 0.05, 0.15, 0.25, 0.35, 0.45}) q.push_back(std::pow(10.0, 1 + d));
  return q;
}

// The tolerance is relative to the wanted figure, so this suits positive figures only; a wanted 0
// needs an absolute tolerance or EXPECT_EQ.
void expect_close(double got, double want, const char* what) { EXPECT_NEAR(got, want, 1e-12 * want) << what; }

TEST(AtSite, ShortRecordByHand) {
  const at_site_fit fit = fit_at_site(symmetric_minima(), {});
  ASSERT_TRUE(fit.fitted);
  EXPECT_EQ(fit.years, 10);
  EXPECT_EQ(fit.zero_years, 0);
  EXPECT_NEAR(fit.moments.mean, 1.0, 1e-15);
  EXPECT_NEAR(fit.moments.sd, 0.30276503540974914, 1e-15);
  EXPECT_NEAR(fit.moments.skew, 0.0, 1e-14);
  ASSERT_EQ(fit.statistics.size(), 2u);
  const at_site_statistic& q72 = fit.statistics[0];
  const at_site_statistic& q710 = fit.statistics[1];
  expect_close(q72.value, 10.0, "Q(7,2)");
  expect_close(q72.lower, 6.675638315453793, "Q(7,2) lower");
  expect_close(q72.upper, 14.97984091925781, "Q(7,2) upper");
  // K is 0 at p = 0.5, so the figure is just sd²/n = (0.825/9)/10.
  expect_close(q72.variance, 0.009166666666666665, "Q(7,2) V");
  expect_close(q710.value, 4.092521737742288, "Q(7,10)");
  expect_close(q710.lower, 1.9368558385971395, "Q(7,10) lower");
  expect_close(q710.upper, 6.089213353194028, "Q(7,10) upper");
  // Here K = −1.28155, and the figure is sd²/n·(1 + K²/2) = 0.0091667 · 1.82119.
  expect_close(q710.variance, 0.016694216069436656, "Q(7,10) V");

  at_site_options approximate;
  approximate.limits = limits_method::approximate;
  const at_site_fit near = fit_at_site(symmetric_minima(), approximate);
  expect_close(near.statistics[0].lower, 6.747688524703353, "Q(7,2) lower, approximate");
  expect_close(near.statistics[0].upper, 14.819889749489628, "Q(7,2) upper, approximate");
  expect_close(near.statistics[1].lower, 1.9829993992585262, "Q(7,10) lower, approximate");
  expect_close(near.statistics[1].upper, 6.157212614458025, "Q(7,10) upper, approximate");
  // The limits method must leave the estimate itself as it was.
  expect_close(near.statistics[1].value, 4.092521737742288, "Q(7,10), approximate limits");
}

TEST(AtSite, SkewedRecord) {
  // The minima 1 to 10 (scipy.stats.skew(bias=False), pearson3.ppf).
  std::vector<double> q;
  for (int i = 1; i <= 10; ++i) q.push_back(i);
  const at_site_fit fit = fit_at_site(q, {});
  EXPECT_NEAR(fit.moments.mean, 0.6559763032876794, 1e-15);
  EXPECT_NEAR(fit.moments.sd, 0.3183482199835202, 1e-15);
  EXPECT_NEAR(fit.moments.skew, -1.0411697326258411, 1e-13);
  // The negative skew puts the median above the mean, so K is not 0 here: 10^(0.65598 +
  // 0.17046·0.31835) = 5.1315.
  expect_close(fit.statistics[0].k, 0.17046264673400824, "K at 0.5");
  expect_close(fit.statistics[0].value, 5.131481688136035, "Q(7,2)");
  expect_close(fit.statistics[1].value, 1.6949557146355907, "Q(7,10)");
}

TEST(AtSite, ZeroYearsByConditionalProbability) {
  // Twelve years: the ten above and two zero years, p0 = 1/6.
  std::vector<double> q = symmetric_minima();
  q.push_back(0.0);
  q.push_back(0.0);
  at_site_options options;
  // Statistics keep this order, so indexes 1 and 2 below are T = 10, with p under p0, and T = 6,
  // with p equal to it.
  options.recurrence = {2.0, 10.0, 6.0};
  const at_site_fit fit = fit_at_site(q, options);
  ASSERT_TRUE(fit.fitted);
  EXPECT_EQ(fit.zero_years, 2);
  EXPECT_DOUBLE_EQ(fit.p0, 1.0 / 6);
  // The moments see the ten nonzero years only, while p0 is taken over all twelve.
  EXPECT_EQ(fit.moments.n, 10);
  // Q(7,2): p′ = (0.5 − 1/6)/(5/6) = 0.4, K = z(0.4) = −0.2533471031357997.
  EXPECT_DOUBLE_EQ(fit.statistics[0].p_fitted, 0.4);
  expect_close(fit.statistics[0].value, std::pow(10.0, 1 - 0.2533471031357997 * 0.30276503540974914), "Q(7,2)");
  // Q(7,10): p = 0.1 ≤ p0, and 1/6 = p0 exactly: both zero, without
  // limits (a zero is no certain zero).
  for (int i : {1, 2}) {
    EXPECT_TRUE(fit.statistics[i].zero) << i;
    EXPECT_EQ(fit.statistics[i].value, 0.0);
    EXPECT_TRUE(std::isnan(fit.statistics[i].lower)) << i;
    EXPECT_TRUE(std::isnan(fit.statistics[i].upper)) << i;
  }
}

TEST(AtSite, TooFewNonzeroYears) {
  // Twelve years in all, but the three zeros do not count towards the ten needed.
  std::vector<double> q = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0};
  at_site_fit fit = fit_at_site(q, {});
  EXPECT_FALSE(fit.fitted);
  EXPECT_EQ(fit.refusal, "only 9 years have a nonzero minimum; the fit needs 10");
  fit = fit_at_site(std::vector<double>{5.0}, {});
  EXPECT_EQ(fit.refusal, "only 1 year has a nonzero minimum; the fit needs 10");
  at_site_options few;
  // Exactly as many nonzero years as the minimum is enough.
  few.min_years = 9;
  EXPECT_TRUE(fit_at_site(q, few).fitted);
}

}  // namespace
