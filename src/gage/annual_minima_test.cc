#include "gage/annual_minima.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "gage/calendar.h"

namespace {

int day(int y, int m, int d) { return day_number({y, m, d}); }

// 100 cubic feet per second every day from `first` to `last`, and
// `flow` on the `count` days from `from`.
daily_series steady(int first, int last) {
  daily_series s;
  s.first_day = first;
  s.flows.assign(static_cast<std::size_t>(last - first + 1), 100.0);
  return s;
}
void low(daily_series& s, int from, int count, double flow) {
  for (int d = from; d < from + count; ++d) s.flows[static_cast<std::size_t>(d - s.first_day)] = flow;
}

TEST(AnnualMinima, ChosenMinimaAndTheirDays) {
  // Climatic years 2001 to 2004 (2000-04-01 to 2004-03-31), each with a
  // week at its chosen minimum; 2004 is a leap year ending on 2004-03-31.
  daily_series s = steady(day(2000, 4, 1), day(2004, 3, 31));
  low(s, day(2000, 9, 1), 7, 4.0);
  low(s, day(2001, 8, 20), 10, 2.5);  // ten days: the first full window ends first
  low(s, day(2003, 3, 26), 7, 1.0);   // 03-26 .. 04-01: its one full window belongs to 2004
  low(s, day(2004, 2, 23), 7, 0.5);   // 02-23 .. 02-29, the leap day last
  const std::vector<climatic_year> years = annual_minima(s, {});
  ASSERT_EQ(years.size(), 4u);
  struct Want {
    int year;
    double minimum;
    int minimum_day;
  };
  // 2003 has no low week of its own: its least window is the one ending
  // 2003-03-31, six days of 1 and 03-25 at 100.
  const Want want[] = {{2001, 4.0, day(2000, 9, 7)},
                       {2002, 2.5, day(2001, 8, 26)},
                       {2003, (100.0 + 6 * 1.0) / 7, day(2003, 3, 31)},
                       {2004, 0.5, day(2004, 2, 29)}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(years[i].year, want[i].year);
    EXPECT_EQ(years[i].verdict, year_verdict::counted) << want[i].year;
    EXPECT_NEAR(years[i].minimum, want[i].minimum, 1e-13) << want[i].year;
    EXPECT_EQ(years[i].minimum_day, want[i].minimum_day) << want[i].year;
    EXPECT_EQ(years[i].missing, 0);
  }
  EXPECT_EQ(years[3].last_day - years[3].first_day + 1, 366);  // 2003-04-01 .. 2004-03-31
  EXPECT_EQ(years[1].last_day - years[1].first_day + 1, 365);
}

TEST(AnnualMinima, WindowAcrossTheYearStart) {
  // Low days 03-29 .. 04-04 (seven): the windows that hold all seven end on
  // 04-04, in the year that starts on 04-01.
  daily_series s = steady(day(2000, 4, 1), day(2002, 3, 31));
  low(s, day(2001, 3, 29), 7, 2.0);
  const std::vector<climatic_year> years = annual_minima(s, {});
  ASSERT_EQ(years.size(), 2u);
  EXPECT_EQ(years[1].year, 2002);
  EXPECT_NEAR(years[1].minimum, 2.0, 1e-14);
  EXPECT_EQ(years[1].minimum_day, day(2001, 4, 4));
  // The year before sees at most three low days (03-29 .. 03-31).
  EXPECT_NEAR(years[0].minimum, (3 * 2.0 + 4 * 100.0) / 7, 1e-13);
}

TEST(AnnualMinima, WindowsWithinTheYear) {
  // The record above, both ways. Kept inside its year, 2002's first window
  // is 04-01 .. 04-07: four low days (04-01 .. 04-04) and three at 100,
  // 304/7; no window of 2002 holds a day of 2001 any more. 2001 is the
  // same both ways: its windows end inside it.
  daily_series s = steady(day(2000, 4, 1), day(2002, 3, 31));
  low(s, day(2001, 3, 29), 7, 2.0);
  struct Case {
    bool within_year;
    double minimum_2001;
    int day_2001;
    double minimum_2002;
    int day_2002;
  };
  const Case cases[] = {
      {false, (3 * 2.0 + 4 * 100.0) / 7, day(2001, 3, 31), 2.0, day(2001, 4, 4)},
      {true, (3 * 2.0 + 4 * 100.0) / 7, day(2001, 3, 31), (4 * 2.0 + 3 * 100.0) / 7, day(2001, 4, 7)},
  };
  for (const Case& c : cases) {
    minima_options options;
    options.within_year = c.within_year;
    const std::vector<climatic_year> years = annual_minima(s, options);
    ASSERT_EQ(years.size(), 2u);
    EXPECT_NEAR(years[0].minimum, c.minimum_2001, 1e-13) << c.within_year;
    EXPECT_EQ(years[0].minimum_day, c.day_2001) << c.within_year;
    EXPECT_NEAR(years[1].minimum, c.minimum_2002, 1e-13) << c.within_year;
    EXPECT_EQ(years[1].minimum_day, c.day_2002) << c.within_year;
  }
  // A year's first days have no mean inside it: a 366-day mean never
  // fits a year of 365 days.
  minima_options whole;
  whole.within_year = true;
  whole.days = 366;
  EXPECT_EQ(annual_minima(s, whole)[1].verdict, year_verdict::no_mean);
}

TEST(AnnualMinima, MidYearEndsMissingDaysAndCalendarYears) {
  // 2000-06-15 to 2003-09-30: the first and last climatic years are partial.
  daily_series s = steady(day(2000, 6, 15), day(2003, 9, 30));
  s.flows[400] = std::numeric_limits<double>::quiet_NaN();  // one missing day in 2002
  std::vector<climatic_year> years = annual_minima(s, {});
  ASSERT_EQ(years.size(), 4u);
  EXPECT_EQ(years[0].year, 2001);
  EXPECT_EQ(years[0].verdict, year_verdict::record_begins);
  EXPECT_EQ(years[0].missing, day(2000, 6, 15) - day(2000, 4, 1));
  EXPECT_EQ(years[1].verdict, year_verdict::missing_days);
  EXPECT_EQ(years[1].missing, 1);
  EXPECT_EQ(years[2].verdict, year_verdict::counted);
  EXPECT_EQ(years[3].year, 2004);
  EXPECT_EQ(years[3].verdict, year_verdict::record_ends);

  minima_options allow;
  allow.allow_missing = 1;
  years = annual_minima(s, allow);
  EXPECT_EQ(years[1].verdict, year_verdict::counted);
  EXPECT_EQ(years[1].minimum, 100.0);

  minima_options calendar;
  calendar.start_month = 1;
  years = annual_minima(s, calendar);
  ASSERT_EQ(years.size(), 4u);
  EXPECT_EQ(years[0].year, 2000);
  EXPECT_EQ(years[0].first_day, day(2000, 1, 1));
  EXPECT_EQ(years[3].year, 2003);
  EXPECT_EQ(years[3].last_day, day(2003, 12, 31));
}

TEST(AnnualMinima, OtherDurationsAndZeroFlows) {
  daily_series s = steady(day(2000, 1, 1), day(2000, 12, 31));
  low(s, day(2000, 7, 1), 3, 0.0);
  minima_options options;
  options.start_month = 1;
  options.days = 3;
  std::vector<climatic_year> years = annual_minima(s, options);
  ASSERT_EQ(years.size(), 1u);
  EXPECT_EQ(years[0].minimum, 0.0);
  EXPECT_EQ(years[0].minimum_day, day(2000, 7, 3));
  options.days = 1;
  EXPECT_EQ(annual_minima(s, options)[0].minimum_day, day(2000, 7, 1));  // the earliest of a tie
}

TEST(AnnualMinima, YearStartAndYearOf) {
  minima_options o;
  EXPECT_EQ(year_start(2001, o), day(2000, 4, 1));
  EXPECT_EQ(year_of(day(2000, 3, 31), o), 2000);
  EXPECT_EQ(year_of(day(2000, 4, 1), o), 2001);
  o.start_month = 1;
  EXPECT_EQ(year_start(2001, o), day(2001, 1, 1));
  EXPECT_EQ(year_of(day(2001, 12, 31), o), 2001);
}

}  // namespace
