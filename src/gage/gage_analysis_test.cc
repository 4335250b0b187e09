#include "gage/gage_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "gage/calendar.h"

namespace {

// Twelve calendar years, 2000 to 2011, 50 cubic feet per second but for a
// week at each year's minimum: 10^(1 + d) for the ten d of the symmetric
// record, then two years dry for a week (zero minima).
daily_series twelve_years() {
  daily_series s;
  s.first_day = day_number({2000, 1, 1});
  s.flows.assign(static_cast<std::size_t>(day_number({2012, 1, 1}) - s.first_day), 50.0);
  for (int y = 0; y < 12; ++y) {
    const double low = y < 10 ? std::pow(10.0, 1 + (-0.45 + 0.1 * y)) : 0.0;
    const int from = day_number({2000 + y, 7, 1}) - s.first_day;
    for (int d = from; d < from + 7; ++d) s.flows[static_cast<std::size_t>(d)] = low;
  }
  return s;
}

gage_options calendar_years() {
  gage_options o;
  o.minima.start_month = 1;
  return o;
}

TEST(GageAnalysis, ZeroYearsAndTheirNotes) {
  gage_options options = calendar_years();
  options.fit.recurrence = {2.0, 10.0};
  gage_analysis a;
  analyse_gage(twelve_years(), options, nullptr, a);
  ASSERT_TRUE(a.fit.fitted);
  EXPECT_EQ(a.fit.zero_years, 2);
  ASSERT_EQ(a.statistics.size(), 2u);
  EXPECT_EQ(a.statistics[0].label, "Q(7,2)");
  EXPECT_EQ(a.statistics[1].key, "q7_10");
  EXPECT_FALSE(a.statistics[0].site.zero);
  EXPECT_TRUE(a.statistics[1].site.zero);
  EXPECT_EQ(a.note, "Q(7,10) is 0: 2 of 12 years have a zero minimum, p0 0.167 is at least 1/T = 0.1");
}

TEST(GageAnalysis, WeightedOnlyWhereBothEstimatesStand) {
  gage_options options = calendar_years();
  options.fit.recurrence = {2.0, 10.0, 5.0};
  gage_regression regression;
  regression_of(site_fields{"3", "100", "10", "", {}}, options.regression, regression);
  gage_analysis a;
  analyse_gage(twelve_years(), options, &regression, a);
  EXPECT_TRUE(a.statistics[0].weighted.formed);
  EXPECT_TRUE(a.statistics[0].has_regression);
  EXPECT_EQ(a.statistics[0].regression.value, 9.185227f);
  EXPECT_FALSE(a.statistics[1].weighted.formed);
  EXPECT_FALSE(a.statistics[2].has_regression);
  EXPECT_EQ(a.note,
            "Q(7,10) is 0: 2 of 12 years have a zero minimum, p0 0.167 is at least 1/T = 0.1; "
            "Q(7,10) not weighted: the at-site estimate is 0; "
            "Q(7,5) not weighted: the regression gives Q(7,2) and Q(7,10) only");

  // Region 1's zero-flow rule makes the regression's Q(7,10) zero.
  regression_of(site_fields{"1", "100", "10", "56", {}}, options.regression, regression);
  options.fit.recurrence = {10.0};
  gage_analysis wet;
  daily_series s = twelve_years();
  for (double& f : s.flows) f = f == 0.0 ? 1.0 : f;  // no zero years
  analyse_gage(s, options, &regression, wet);
  EXPECT_EQ(wet.note, "Q(7,10) not weighted: the regression's estimate is 0");
}

}  // namespace
