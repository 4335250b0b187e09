#include "gage/fit_warnings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The tabled 10 percent values of the Grubbs–Beck test, which the
// approximation reproduces to its three decimals.
TEST(GrubbsBeck, CriticalValuesOfTheTable) {
  struct Case {
    int n;
    double k;
  };
  constexpr Case cases[] = {{10, 2.036}, {20, 2.385}, {50, 2.768}, {100, 3.017}};
  for (const Case& c : cases) EXPECT_NEAR(grubbs_beck_k(c.n), c.k, 5e-4) << c.n;
  // By hand at 20: log10 20 = 1.30103, −0.9043 + 3.345·1.140627 − 0.4046·1.30103.
  EXPECT_NEAR(grubbs_beck_k(20), 2.3847006411233447, 1e-12);
  EXPECT_TRUE(std::isnan(grubbs_beck_k(2)));
}

// Twenty years whose log10 minima are 1 + d, d = −0.95, −0.85, ..., 0.95:
// mean 1, sd √(6.65/19) = √0.35, skew 0. The low-outlier threshold is
// 10^(1 − 2.3847·0.59161) = 0.388, below the least minimum 10^0.05.
std::vector<double> twenty_years() {
  std::vector<double> q;
  for (int i = 0; i < 20; ++i) q.push_back(std::pow(10.0, 1.0 + (-0.95 + 0.1 * i)));
  return q;
}

std::vector<climatic_year> years_of(const std::vector<double>& minima) {
  std::vector<climatic_year> years;
  for (std::size_t i = 0; i < minima.size(); ++i) {
    climatic_year y;
    y.year = 2001 + static_cast<int>(i);
    y.minimum = minima[i];
    years.push_back(y);
  }
  return years;
}

TEST(FitWarnings, EachOnARecordThatTriggersIt) {
  std::vector<double> ten;
  for (double d : {-0.45, -0.35, -0.25, -0.15, -0.05, 0.05, 0.15, 0.25, 0.35, 0.45})
    ten.push_back(std::pow(10.0, 1 + d));
  // The least of the twenty (2001's) at 0.2 instead: by numpy, mean
  // 0.9625515, sd 0.6730117, skew −0.5906, threshold
  // 10^(0.9625515 − 2.3847006·0.6730117) = 0.22783.
  std::vector<double> low = twenty_years();
  low[0] = 0.2;
  // The greatest at 100000: skew 2.6310 (numpy, scipy.stats.skew(bias=False)).
  std::vector<double> high = twenty_years();
  high[19] = 1e5;
  struct Case {
    const char* what;
    std::vector<double> minima;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"twenty years", twenty_years(), {}},
      {"ten years",
       ten,
       {"short record: 10 years counted, fewer than 20; the skew and the statistics rest on few years (see the "
        "confidence limits)"}},
      {"a low outlier",
       low,
       {"a low outlier by the Grubbs-Beck test at the 10 percent level: 2001 (0.200 cfs) is below 0.228 cfs, "
        "10^(mean - K_N*sd) with K_N 2.385 for 20 nonzero years; it sways the skew and the low tail: check that "
        "year's record"}},
      {"a high year",
       high,
       {"station skew 2.6310 is beyond -2 to 2: the fitted tail leans on the few lowest minima; check them and "
        "compare a regional skew"}},
  };
  for (const Case& c : cases) {
    const at_site_fit fit = fit_at_site(c.minima, {});
    ASSERT_TRUE(fit.fitted) << c.what;
    EXPECT_EQ(fit_warnings(years_of(c.minima), fit), c.warnings) << c.what;
  }
  EXPECT_NEAR(low_outlier_threshold(fit_at_site(low, {})), 0.22783475232129244, 1e-12);
}

TEST(FitWarnings, SeveralOutliersNamedAndZeroYearsLeftAside) {
  // Two years far below the rest: by numpy, mean 0.6600515, sd 1.3285544,
  // skew −1.978 (within ±2), threshold 0.0031035; the zero year is no
  // outlier (zero years enter by their share, not their logs).
  std::vector<double> q = twenty_years();
  q[3] = 0.001;
  q[7] = 0.002;
  q.push_back(0.0);
  const at_site_fit fit = fit_at_site(q, {});
  const std::vector<std::string> warnings = fit_warnings(years_of(q), fit);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "low outliers by the Grubbs-Beck test at the 10 percent level: 2004 (0.00100 cfs), 2008 (0.00200 cfs) are "
            "below 0.00310 cfs, 10^(mean - K_N*sd) with K_N 2.385 for 20 nonzero years; they sway the skew and the low "
            "tail: check those years' records");
  // A fit not made warns of nothing: its refusal says why.
  EXPECT_TRUE(fit_warnings(years_of({1.0, 2.0}), fit_at_site(std::vector<double>{1.0, 2.0}, {})).empty());
}

}  // namespace
