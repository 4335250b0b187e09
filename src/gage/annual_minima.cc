#include "gage/annual_minima.h"

#include <cmath>

#include "gage/calendar.h"

namespace {

// Years named by the calendar year in which they end: one that starts on
// January 1 ends in the year it starts, any other in the next.
int ends_after_start(const minima_options& options) {
  return options.start_month == 1 && options.start_day == 1 ? 0 : 1;
}

}  // namespace

int year_start(int year, const minima_options& options) {
  return day_number({year - ends_after_start(options), options.start_month, options.start_day});
}

int year_of(int day, const minima_options& options) {
  const civil_date date = date_of(day);
  const bool from_start =
      date.month > options.start_month || (date.month == options.start_month && date.day >= options.start_day);
  return date.year + ends_after_start(options) - (from_start ? 0 : 1);
}

std::vector<climatic_year> annual_minima(const daily_series& series, const minima_options& options) {
  std::vector<climatic_year> years;
  if (series.flows.empty()) return years;
  const int first = series.first_day;
  const int last = series.last_day();
  const int n = options.days;

  // The days with a flow in a row up to the current one: the loop visits
  // every day of the record once, in order, across the years.
  int run = 0;
  std::size_t index = 0;
  for (int name = year_of(first, options); name <= year_of(last, options); ++name) {
    climatic_year y;
    y.year = name;
    y.first_day = year_start(name, options);
    y.last_day = year_start(name + 1, options) - 1;
    bool has_mean = false;
    if (options.within_year) run = 0;
    for (int day = y.first_day; day <= y.last_day; ++day) {
      if (day < first || day > last) {
        ++y.missing;
        continue;
      }
      const double flow = series.flows[index];
      ++index;
      if (std::isnan(flow)) {
        ++y.missing;
        run = 0;
        continue;
      }
      ++run;
      if (run < n) continue;
      double sum = 0.0;
      for (std::size_t k = index - static_cast<std::size_t>(n); k < index; ++k) sum += series.flows[k];
      const double mean = sum / n;
      if (!has_mean || mean < y.minimum) {
        y.minimum = mean;
        y.minimum_day = day;
        has_mean = true;
      }
    }
    if (y.missing > options.allow_missing) {
      y.verdict = y.first_day < first ? year_verdict::record_begins
                  : y.last_day > last ? year_verdict::record_ends
                                      : year_verdict::missing_days;
    } else if (!has_mean) {
      y.verdict = year_verdict::no_mean;
    }
    if (y.verdict != year_verdict::counted) {
      y.minimum = 0.0;
      y.minimum_day = 0;
    }
    years.push_back(y);
  }
  return years;
}
