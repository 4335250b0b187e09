// The checks of the daily-record fuzz target, shared with the test that
// replays the kept inputs (tests/fuzz_regressions_test.cc).
//
// The first byte picks the device's chunk (1 to 256 bytes a read), the
// column names asked for (bit 7), --thousands , (bit 5) and the qualifiers
// excluded (bits 2 to 4: P, e, i); the rest is the record file, CSV or the
// published tab-separated layout (comments, a column-format line, a
// qualifier column). The reader must finish with a record or an error with
// its line, never crash, and read the same whatever the chunking; a record
// read keeps its qualifiers beside its flows, an excluded day has no flow,
// its February 29s are counted, listed or not; it is then analysed and
// reported whole without a crash, every counted minimum a finite flow of at
// least 0 and the least n-day mean of its year's days as brute force finds
// it, and the years' qualified days those of the record.
#ifndef Q7EST_FUZZ_RECORD_CHECKS_H_
#define Q7EST_FUZZ_RECORD_CHECKS_H_

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "io/memory_devices.h"
#include "gage/calendar.h"
#include "gage/flow_cell.h"
#include "gage/gage_analysis.h"
#include "gage/gage_output.h"
#include "gage/qualifier_counts.h"
#include "gage/record_reader.h"

namespace q7est_fuzz {

// The days of a record read: qualifiers none or one a day, a day excluded
// for them without a flow, and the February 29s of its span each listed or
// not.
inline std::string check_days(const daily_series& series, unsigned char exclude) {
  if (!series.qualifiers.empty() && series.qualifiers.size() != series.flows.size()) return "qualifiers beside flows";
  long excluded = 0;
  for (std::size_t i = 0; i < series.qualifiers.size(); ++i) {
    if ((series.qualifiers[i] & exclude) == 0) continue;
    if (!std::isnan(series.flows[i])) return "a day excluded for its qualifiers has a flow";
    ++excluded;
  }
  if (series.excluded > excluded || series.excluded > series.listed_missing) return "excluded days miscounted";
  long leap_days = 0;
  for (int year = date_of(series.first_day).year; year <= date_of(series.last_day()).year; ++year) {
    if (!is_leap_year(year)) continue;
    const int day = day_number({year, 2, 29});
    leap_days += day >= series.first_day && day <= series.last_day() ? 1 : 0;
  }
  if (series.leap_days_listed + series.leap_days_unlisted != leap_days) return "February 29s miscounted";
  return "";
}

// Every counted year's minimum against the n-day means worked out by brute
// force from the days read: for each day of the year (from its n-th with
// within_year), the mean of the n days ending on it where all have a flow,
// summed oldest first. The least must be the year's minimum and the mean
// ending on its day, within a few units of the last place of the days'
// sum (a running sum may round otherwise than a fresh one); a counted year
// without any such mean is no_mean.
inline std::string check_minima_by_brute_force(const daily_series& series, const minima_options& options,
                                               const std::vector<climatic_year>& years) {
  const auto mean_ending = [&](int day, double& mean, double& size) {
    double sum = 0;
    size = 0;
    for (int d = day - options.days + 1; d <= day; ++d) {
      if (d < series.first_day || d > series.last_day()) return false;
      const double flow = series.flows[static_cast<std::size_t>(d - series.first_day)];
      if (std::isnan(flow)) return false;
      sum += flow;
      size += std::fabs(flow);
    }
    mean = sum / options.days;
    size /= options.days;
    return true;
  };
  for (const climatic_year& y : years) {
    if (y.verdict != year_verdict::counted && y.verdict != year_verdict::no_mean) continue;
    const int from = y.first_day + (options.within_year ? options.days - 1 : 0);
    bool any = false;
    double least = 0, least_size = 0;
    for (int day = from; day <= y.last_day; ++day) {
      double mean = 0, size = 0;
      if (!mean_ending(day, mean, size)) continue;
      if (!any || mean < least) least = mean, least_size = size;
      any = true;
    }
    const std::string year = " (year " + std::to_string(y.year) + ")";
    if (!any) {
      if (y.verdict != year_verdict::no_mean) return "a counted year without an n-day mean" + year;
      continue;
    }
    if (y.verdict == year_verdict::no_mean) return "a year called without a mean that has one" + year;
    const double slack = least_size * 1e-12;
    if (!(std::fabs(y.minimum - least) <= slack)) {
      return "a minimum of " + std::to_string(y.minimum) + " where the least n-day mean is " + std::to_string(least) +
             year;
    }
    double on_day = 0, size = 0;
    if (y.minimum_day < from || y.minimum_day > y.last_day || !mean_ending(y.minimum_day, on_day, size) ||
        !(std::fabs(on_day - least) <= slack)) {
      return "the minimum's day does not end the least n-day mean" + year;
    }
  }
  return "";
}

inline std::string check_record(std::string_view input) {
  if (input.empty()) return "";
  const unsigned char control = static_cast<unsigned char>(input[0]);
  const std::string file(input.substr(1));
  record_columns columns;
  if (control & 0x80) columns = {"Day", "q"};
  if (control & 0x20) columns.thousands = ',';
  columns.exclude = static_cast<unsigned char>((control >> 2) & 7);

  daily_series whole;
  memory_input at_once(file);
  const record_outcome first = read_daily_record(at_once, columns, whole);
  daily_series pieces;
  memory_input chunked(file, (control & 0x7F) + 1);
  const record_outcome second = read_daily_record(chunked, columns, pieces);
  if (first.faulty() != second.faulty() || first.line != second.line || first.message != second.message) {
    return "the chunking changed the outcome: " + first.message + " / " + second.message;
  }
  if (first.faulty()) return "";
  if (whole.flows.size() != pieces.flows.size() || whole.first_day != pieces.first_day ||
      std::memcmp(whole.flows.data(), pieces.flows.data(), whole.flows.size() * sizeof(double)) != 0) {
    return "the chunking changed the series";
  }
  if (whole.qualifiers != pieces.qualifiers) return "the chunking changed the qualifiers";
  if (std::string wrong = check_days(whole, columns.exclude); !wrong.empty()) return wrong;
  if (whole.flows.empty() || static_cast<long>(whole.flows.size()) > max_record_days) return "series size";
  long missing = 0;
  for (double f : whole.flows) {
    if (std::isnan(f)) {
      ++missing;
    } else if (!(f >= 0.0) || std::isinf(f)) {
      return "a flow below zero or infinite";
    }
  }
  if (missing != whole.listed_missing + whole.gap_days) return "missing days miscounted";

  gage_options options;
  options.fit.min_years = 3;
  options.minima.days = 1 + (control % 7);
  gage_analysis analysis;
  analyse_gage(whole, options, nullptr, analysis);
  for (const climatic_year& y : analysis.years) {
    if (y.verdict == year_verdict::counted && !(y.minimum >= 0.0 && std::isfinite(y.minimum))) {
      return "a counted minimum that is no flow";
    }
  }
  if (std::string wrong = check_minima_by_brute_force(whole, options.minima, analysis.years); !wrong.empty()) {
    return wrong;
  }
  qualified_days by_year;
  for (const qualified_days& q : analysis.qualified) {
    by_year.provisional += q.provisional;
    by_year.estimated += q.estimated;
    by_year.ice += q.ice;
  }
  const qualified_days total = qualified_in(whole);
  if (by_year.provisional != total.provisional || by_year.estimated != total.estimated || by_year.ice != total.ice) {
    return "the years' qualified days are not the record's";
  }
  if (gage_report("f", whole, options, analysis).empty()) return "no report";
  return "";
}

}  // namespace q7est_fuzz

#endif  // Q7EST_FUZZ_RECORD_CHECKS_H_
