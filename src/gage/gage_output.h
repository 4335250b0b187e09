#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "table/output_buffer.h"
#include "gage/daily_series.h"
#include "gage/gage_analysis.h"

// What the gage command writes: the report a hydrologist files, and the
// machine-readable rows (CSV or JSON Lines), one per gauge.

// The report of one gauge, lines ending in a line feed:
//   Gaged site: examples/gage.csv
//   Record: 1989-10-01 to 2024-09-30, 7-day minima, years from 04-01 named by
//   ... (the record, the table of annual minima, the fit, each statistic)
std::string gage_report(std::string_view record_name, const daily_series& series, const gage_options& options,
                        const gage_analysis& analysis);

// Flows in the report: three significant figures, in fixed notation.
//   4.09252 -> "4.09",  10 -> "10.0",  1234.5 -> "1230",  0.0123456 -> "0.0123",  0 -> "0"
std::string flow_text(double flow);

// The years counted with days without a flow, each as YEAR:DAYS, a blank
// between them; empty when none.
//   2012 counted with 7 days missing, 2017 with 1 -> "2012:7 2017:1"
std::string counted_with_missing(const gage_analysis& analysis);

enum class gage_format { csv, jsonl };

// The machine rows. The columns after the given ones (the sites table's
// own, or "record" for one file):
//   first_year, last_year, years, zero_years, left_out, missing_days,
//   provisional_days, estimated_days, ice_days (the record's days so
//   qualified; these four empty for given minima), counted_with_missing
//   (counted_with_missing()),
//   mean, sd, skew,
//   for each statistic (key q7_2, q7_10, ...): key, key_lo, key_hi, key_reg,
//   key_reg_lo, key_reg_hi, key_w, key_w_lo, key_w_hi,
//   status, regression_status, note.
// The at-site and weighted figures are doubles, written in their shortest
// round-trip digits; the regression's are the batch's 32-bit values in
// theirs. A value that does not exist is empty (CSV) or null (JSON): the
// limits of a zero statistic among them. The note holds the regression's
// note, then analysis_note().
// status is "ok", why the fit is refused, or what is wrong with the record
// file; regression_status is the batch's status for the basin, empty
// without characteristics.
class gage_rows {
 public:
  gage_rows(output_buffer& out, gage_format format, char delimiter, std::span<const std::string> statistic_keys);

  // The names of the columns added, for a check against the given ones.
  const std::vector<std::string>& added_columns() const { return added_; }

  void header(std::span<const std::string> given_columns);
  // A gauge analysed (its fit refused or not).
  void row(std::span<const std::string_view> given, const gage_analysis& analysis, const daily_series& series);
  // A gauge whose record could not be read: every result empty, the status
  // saying why, the regression's status as given.
  void refused_row(std::span<const std::string_view> given, std::string_view status,
                   std::string_view regression_status);

 private:
  // Each of these writes the next column of the row.
  void begin(std::span<const std::string_view> given);
  void text(std::string_view value);
  void number(double value);  // NaN: none
  void single(float value);   // NaN: none
  void whole(long value);
  void none();
  // The separator before the next column and, in JSON Lines, its key.
  void start();
  void end();

  output_buffer& out_;
  gage_format format_;
  char delimiter_;
  std::vector<std::string> added_;
  std::vector<std::string> keys_;  // JSON: every column's key, quoted, with its colon
  std::size_t given_count_ = 0;
  std::size_t column_ = 0;  // the next column of the row
};
