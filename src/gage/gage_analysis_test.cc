#include "gage/gage_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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
  EXPECT_EQ(a.note,
            "Q(7,10) is 0: 2 of 12 years have a zero minimum, p0 0.167 is at least 1/T = 0.1, and a zero has no "
            "confidence limits");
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
            "Q(7,10) is 0: 2 of 12 years have a zero minimum, p0 0.167 is at least 1/T = 0.1, and a zero has no "
            "confidence limits; "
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

TEST(GageAnalysis, ShortRecordWeightedByHand) {
  // The ten nonzero years alone (mean 1, sd √(0.825/9), skew 0) against
  // region 3 at area 100, slope 10: x = (1, 2, 1), q = x·U·xᵀ from region
  // 3's matrices (0.013426 and 0.02913), S = √(v + q), t 1.72. Figures by
  // hand (numpy; the core rounds U·x, q and S to 32 bits, hence the tolerances).
  daily_series s = twelve_years();
  s.flows.resize(static_cast<std::size_t>(day_number({2010, 1, 1}) - s.first_day));
  gage_options options = calendar_years();
  gage_regression regression;
  regression_of(site_fields{"3", "100", "10", "", {}}, options.regression, regression);
  EXPECT_NEAR(regression.spread[0].s, 0.24472865790503576, 5e-7);
  EXPECT_NEAR(regression.spread[1].s, 0.37897791492381194, 5e-7);
  gage_analysis a;
  analyse_gage(s, options, &regression, a);
  ASSERT_EQ(a.fit.years, 10);
  const weighted_statistic& q72 = a.statistics[0].weighted;
  const weighted_statistic& q710 = a.statistics[1].weighted;
  ASSERT_TRUE(q72.formed && q710.formed);
  EXPECT_NEAR(q72.value, 9.887822402073862, 1e-6 * 9.9);
  EXPECT_NEAR(q72.lower, 6.946108499594379, 1e-6 * 6.9);
  EXPECT_NEAR(q72.upper, 14.075367792003684, 1e-6 * 14.1);
  EXPECT_NEAR(q710.value, 4.15394354266276, 1e-6 * 4.2);
  EXPECT_NEAR(q710.lower, 2.5592630106451977, 1e-6 * 2.6);
  EXPECT_NEAR(q710.upper, 6.742271850863639, 1e-6 * 6.7);
  EXPECT_EQ(a.note, "");
  // Ten years: the short record is warned of, after the note.
  ASSERT_EQ(a.warnings.size(), 1u);
  EXPECT_EQ(a.warnings[0].substr(0, 34), "short record: 10 years counted, fe");
  EXPECT_EQ(analysis_note(a), a.warnings[0]);
}

TEST(GageAnalysis, GivenMinimaFitAsTheRecordsOwn) {
  // The twelve years' minima given as a table: the same fit, the same
  // statistics and notes, to the bit.
  gage_options options = calendar_years();
  gage_analysis from_record;
  analyse_gage(twelve_years(), options, nullptr, from_record);
  std::vector<climatic_year> years;
  for (const climatic_year& y : from_record.years) {
    climatic_year given;
    given.year = y.year;
    given.minimum = y.minimum;
    years.push_back(given);
  }
  gage_analysis given;
  analyse_given_minima(years, options, nullptr, given);
  EXPECT_TRUE(given.minima_given);
  EXPECT_EQ(given.minima, from_record.minima);
  EXPECT_EQ(given.fit.zero_years, 2);
  EXPECT_EQ(given.fit.moments.skew, from_record.fit.moments.skew);
  EXPECT_EQ(given.statistics[0].site.value, from_record.statistics[0].site.value);
  EXPECT_EQ(given.statistics[0].site.lower, from_record.statistics[0].site.lower);
  EXPECT_EQ(given.note, from_record.note);
  EXPECT_EQ(given.warnings, from_record.warnings);
}

}  // namespace
