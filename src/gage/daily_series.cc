/*
 * Turns dated flows into one gapless run of days, so that a flow's index is its day number less
 * first_day. Each day passes through series_builder::add, which judges it first, then fills
 * skipped dates with NaN, updates the counts and appends. series_of feeds parallel arrays through
 * the same path and stops at the first refusal. The builder writes straight into the caller's
 * series, which must outlive it.
 */
#include "gage/daily_series.h"

#include <cmath>
#include <limits>

#include "gage/calendar.h"

namespace {

// The first February 29 on or after `day`.
int leap_day_from(int day) {
  // The leap day of the starting year may already be past: from 2000-03-01 the search moves on to
  // 2004-02-29.
  for (int year = date_of(day).year;; ++year) {
    if (!is_leap_year(year)) continue;
    const int leap_day = day_number({year, 2, 29});
    if (leap_day >= day) return leap_day;
  }
}

// The February 29s from `first` to `last`.
long leap_days_between(int first, int last) {
  long count = 0;
  for (int year = date_of(first).year; first <= last && year <= date_of(last).year; ++year) {
    if (!is_leap_year(year)) continue;
    const int leap_day = day_number({year, 2, 29});
    count += leap_day >= first && leap_day <= last ? 1 : 0;
  }
  return count;
}

}  // namespace

series_builder::series_builder(daily_series& series, unsigned char exclude) : series_(series), exclude_(exclude) {
  series_.flows.clear();
  series_.qualifiers.clear();
  series_.first_day = 0;
  series_.listed_missing = 0;
  series_.gap_days = 0;
  series_.excluded = 0;
  series_.excluded_bits = exclude;
  series_.leap_days_listed = 0;
  series_.leap_days_unlisted = 0;
}

day_verdict series_builder::add(int day, double flow, unsigned char qualifiers) {
  // NaN passes this test, as every comparison with it is false, and goes on as a missing day;
  // minus infinity is refused here, so only plus infinity reaches the next line.
  if (flow < 0.0) return day_verdict::negative;
  if (std::isinf(flow)) flow = std::numeric_limits<double>::quiet_NaN();  // no usable flow
  if (series_.flows.empty()) {
    series_.first_day = day;
  } else {
    // The refusals all come before the first change to the series, which is what leaves it intact
    // when a day is refused.
    const long last = series_.last_day();
    if (day == last) return day_verdict::duplicate;
    if (day < last) return day_verdict::out_of_order;
    if (long{day} - series_.first_day >= max_record_days) return day_verdict::too_long;
    // With the last day 10 and a new day 13 the gap is 2, for days 11 and 12; consecutive days
    // give 0 and insert nothing.
    const long gap = long{day} - last - 1;
    series_.flows.insert(series_.flows.end(), static_cast<std::size_t>(gap), std::numeric_limits<double>::quiet_NaN());
    if (!series_.qualifiers.empty())
      series_.qualifiers.insert(series_.qualifiers.end(), static_cast<std::size_t>(gap), 0);
    series_.gap_days += gap;
    if (gap > 0) series_.leap_days_unlisted += leap_days_between(static_cast<int>(last) + 1, day - 1);
  }
  // A day that had no flow anyway is not counted as excluded, while an excluded one also counts in
  // listed_missing below.
  if ((qualifiers & exclude_) != 0 && !std::isnan(flow)) {
    flow = std::numeric_limits<double>::quiet_NaN();
    ++series_.excluded;
  }
  if (std::isnan(flow)) ++series_.listed_missing;
  // One comparison a day: the calendar is asked again only once the next
  // February 29 is reached or passed.
  if (day >= next_leap_day_) {
    // The least int as starting value forces a lookup on the first day; later this runs only when
    // a gap has jumped over a February 29.
    if (day > next_leap_day_) next_leap_day_ = leap_day_from(day);
    if (day == next_leap_day_) {
      ++series_.leap_days_listed;
      // Searching from the day itself would find the same February 29 again.
      next_leap_day_ = leap_day_from(day + 1);
    }
  }
  // Qualifiers are kept from the first day that has one, every day before
  // it given none.
  if (qualifiers != 0 || !series_.qualifiers.empty()) {
    // Must run before today's flow is pushed: flows.size() is then the number of earlier days, and
    // both vectors end at equal length.
    series_.qualifiers.resize(series_.flows.size(), 0);
    series_.qualifiers.push_back(qualifiers);
  }
  series_.flows.push_back(flow);
  return day_verdict::added;
}

day_verdict series_of(std::span<const int> days, std::span<const double> flows,
                      std::span<const unsigned char> qualifiers, unsigned char exclude, daily_series& series,
                      std::size_t& refused_at) {
  series_builder builder(series, exclude);
  for (std::size_t i = 0; i < days.size() && i < flows.size(); ++i) {
    const unsigned char bits = i < qualifiers.size() ? qualifiers[i] : 0;
    const day_verdict verdict = builder.add(days[i], flows[i], bits);
    if (verdict != day_verdict::added) {
      // Written only on a refusal; the series then holds the days before index i.
      refused_at = i;
      return verdict;
    }
  }
  return day_verdict::added;
}
