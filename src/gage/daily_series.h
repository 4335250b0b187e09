#pragma once
#include <cstddef>
#include <limits>
#include <span>
#include <vector>

// A daily-flow record: one flow per day from its first day to its last, in
// cubic feet per second, NaN for a day without a flow (a cell that is empty
// or not a number, or a date the record skips).

struct daily_series {
  int first_day = 0;          // day number (calendar.h) of flows[0]
  std::vector<double> flows;  // NaN: missing
  long listed_missing = 0;    // days listed without a usable flow
  long gap_days = 0;          // days between listed dates that are not listed
  // Each day's qualifier bits (flow_cell.h), or empty when no day has one.
  std::vector<unsigned char> qualifiers;
  long excluded = 0;                // days listed with a flow left out for their qualifiers
  unsigned char excluded_bits = 0;  // the qualifiers whose days are left out
  // February 29s between the first and the last day: listed, and not.
  long leap_days_listed = 0;
  long leap_days_unlisted = 0;

  int last_day() const { return first_day + static_cast<int>(flows.size()) - 1; }
  // Whether the record lists no February 29 though it spans some: a file
  // of 365-day years.
  bool leap_days_left_out() const { return leap_days_listed == 0 && leap_days_unlisted > 0; }
};

// A record spans at most this many days (some 2,700 years), so that memory
// stays bounded whatever dates a file holds.
inline constexpr long max_record_days = 1'000'000;

enum class day_verdict {
  added,
  negative,      // a flow below zero
  duplicate,     // the date of the day before it
  out_of_order,  // a date before the one before it
  too_long,      // the record would span more than max_record_days
};

// Builds a series day by day, in date order; each day is judged as it
// comes and a refused day leaves the series as it was.
//   add(d, 2.5), add(d + 2, 3) -> flows {2.5, NaN, 3}, gap_days 1
//   add(d, 2.5), add(d, 3)     -> duplicate
//   exclude estimated_day: add(d, 2.5, estimated_day) -> flows {NaN}, excluded 1
class series_builder {
 public:
  // Empties `series`, keeping the room its flows had (a run of many
  // records grows it once). A day whose qualifiers share a bit with
  // `exclude` is a day without a flow.
  explicit series_builder(daily_series& series, unsigned char exclude = 0);

  // `flow` NaN for a day listed without a usable flow; `qualifiers` its
  // bits (flow_cell.h).
  day_verdict add(int day, double flow, unsigned char qualifiers = 0);

  // The last day added (meaningful after the first).
  int last_day() const { return series_.last_day(); }
  bool empty() const { return series_.flows.empty(); }

 private:
  daily_series& series_;
  unsigned char exclude_;
  int next_leap_day_ = std::numeric_limits<int>::min();  // the first February 29 not yet reached
};

// The series of parallel arrays (Python's dates and flows, and the days'
// qualifier bits or none), NaN for missing flows, days whose qualifiers
// share a bit with `exclude` without a flow; returns the verdict of the
// first day refused (its index in `refused_at`) or added.
day_verdict series_of(std::span<const int> days, std::span<const double> flows,
                      std::span<const unsigned char> qualifiers, unsigned char exclude, daily_series& series,
                      std::size_t& refused_at);
