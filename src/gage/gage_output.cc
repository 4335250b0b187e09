/*
 * Turns a finished gage_analysis into text, either a report for a reader or machine rows in CSV or
 * JSON lines. The report is one string, built by section functions that append in reading order.
 * The rows go straight to an output buffer: header() must run before the first row, because it
 * stores the count of given columns and the JSON keys that start() looks up by position. The
 * constructor's column list, row() and refused_row() have to agree in order and number, since a
 * value is tied to its name by position alone.
 */
#include "gage/gage_output.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "site/csv_writer.h"
#include "site/jsonl_writer.h"
#include "numbers/number_format.h"
#include "numbers/number_text.h"
#include "gage/calendar.h"

namespace {

// Whether a year holds a February 29.
bool holds_leap_day(const climatic_year& y) { return y.last_day - y.first_day == 365; }
std::string days_without_flow(int missing) {
  return std::to_string(missing) + (missing == 1 ? " day" : " days") + " without a flow";
}

// Why a year is left out, past the edges of the record.
std::string reason_of(const climatic_year& y, const daily_series& series, int days) {
  // There is no default case, so a compiler can warn when a new verdict is not handled; the return
  // after the switch serves a value outside the enumerators.
  switch (y.verdict) {
    case year_verdict::counted: return "counted";
    case year_verdict::record_begins: return "the record begins " + iso_date_text(series.first_day);
    case year_verdict::record_ends: return "the record ends " + iso_date_text(series.last_day());
    case year_verdict::missing_days:
      // The leap day is named where the record as a whole seems to leave it out and this year
      // spans 366 days. With one day missing it is taken to be that day; with more, it is said to
      // be among them.
      return days_without_flow(y.missing) + (!series.leap_days_left_out() || !holds_leap_day(y) ? ""
                                             : y.missing == 1                                   ? " (February 29)"
                                                              : " (February 29 among them)");
    case year_verdict::no_mean: return "no day with its " + std::to_string(days) + "-day mean";
  }
  return "";
}

// Pads on the left, so that figures line up at their right edge; a text already wider is returned
// whole, not cut.
std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

std::string limits_text(double lower, double upper) { return flow_text(lower) + " to " + flow_text(upper); }

std::string month_day(const minima_options& o) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d-%02d", o.start_month, o.start_day);
  return text;
}

}  // namespace

std::string flow_text(double flow) { return number_text(flow, figures_format(3)); }

// Lists the years counted despite missing days as year:days with a blank between, such as "2003:2
// 2007:1"; empty when there are none.
std::string counted_with_missing(const gage_analysis& analysis) {
  std::string text;
  for (const climatic_year& y : analysis.years) {
    if (y.verdict != year_verdict::counted || y.missing == 0) continue;
    if (!text.empty()) text += ' ';
    text += std::to_string(y.year) + ":" + std::to_string(y.missing);
  }
  return text;
}

namespace {

// The report's sections, each appended to `r` in the order they are read.

// The gauge, its record's span and days without a flow, the years counted
// and those left out with why.
void add_record(std::string& r, std::string_view record_name, const daily_series& series, const gage_options& options,
                const gage_analysis& a) {
  const int n = options.minima.days;
  r += "Gaged site: " + std::string(record_name) + "\n";
  if (a.minima_given) {
    // front() and back() need at least one year; the report has no branch for an empty list, while
    // row() writes 0.
    r += "Annual " + std::to_string(n) + "-day minima given: " + std::to_string(a.years.front().year) + " to " +
         std::to_string(a.years.back().year) + "\n";
    r += "  " + std::to_string(a.minima.size()) + " counted, " + std::to_string(a.fit.zero_years) +
         " of them with a zero minimum\n";
    return;
  }
  const long missing = series.listed_missing + series.gap_days;
  r += "Record: " + iso_date_text(series.first_day) + " to " + iso_date_text(series.last_day()) + ", " +
       std::to_string(series.flows.size()) + (series.flows.size() == 1 ? " day, " : " days, ") +
       std::to_string(missing) + " without a flow";
  if (missing > 0) {
    r += " (" + std::to_string(series.listed_missing) + " listed, " + std::to_string(series.gap_days) + " not listed)";
  }
  r += "\n";
  const std::size_t counted = a.minima.size();
  const std::size_t left_out = a.years.size() - counted;
  r += "Years from " + month_day(options.minima) +
       ", named by the calendar year in which they end: " + std::to_string(a.years.front().year) + " to " +
       std::to_string(a.years.back().year) + "\n";
  if (options.minima.within_year) r += "  " + std::to_string(n) + "-day windows kept inside their year\n";
  r += "  " + std::to_string(counted) + " counted, " + std::to_string(a.fit.zero_years) +
       " of them with a zero minimum; " + std::to_string(left_out) + " left out";
  if (options.minima.allow_missing > 0) {
    r += " (up to " + std::to_string(options.minima.allow_missing) + " days without a flow allowed)";
  }
  r += left_out > 0 ? ":\n" : "\n";
  for (const climatic_year& y : a.years) {
    if (y.verdict == year_verdict::counted) continue;
    r += "    " + std::to_string(y.year) + "  " + reason_of(y, series, n) + "\n";
  }
}

// The table of the annual minima counted; a year counted with days
// without a flow is marked beside its minimum and says how many.
void add_minima(std::string& r, const gage_options& options, const gage_analysis& a) {
  const int n = options.minima.days;
  r += "\nAnnual " + std::to_string(n) + "-day minima, cubic feet per second\n";
  r += a.minima_given ? "    Year     Minimum\n" : "    Year     Minimum   Ending on\n";
  bool marked = false;
  for (const climatic_year& y : a.years) {
    if (y.verdict != year_verdict::counted) continue;
    // Four blanks, a four-digit year and a field of 12 end at column 20, under the last letter of
    // Minimum; the three-character mark that follows keeps the dates aligned.
    r += "    " + std::to_string(y.year) + padded(flow_text(y.minimum), 12);
    if (a.minima_given) {
      r += "\n";
      continue;
    }
    r += (y.missing > 0 ? "*  " : "   ") + iso_date_text(y.minimum_day);
    if (y.missing > 0) r += "   " + days_without_flow(y.missing);
    r += "\n";
    marked |= y.missing > 0;
  }
  if (marked) r += "    * counted with days without a flow: its minimum may be too high\n";
}

// The log-Pearson type III fit, or why it is refused.
void add_fit(std::string& r, const gage_analysis& a) {
  r += "\n";
  if (!a.fit.fitted) {
    r += "At-site statistics refused: " + a.fit.refusal + "\n";
  } else {
    const sample_moments& m = a.fit.moments;
    r += "Log-Pearson type III by moments of the log10 of " + std::to_string(m.n) + " nonzero minima\n";
    constexpr number_format moment_format = fixed_format(4);
    r += "  mean " + number_text(m.mean, moment_format) + ", standard deviation " + number_text(m.sd, moment_format) +
         ", skew " + number_text(m.skew, moment_format) + "\n";
    // Two zero minima in 12 years give p0 0.1667, so the quantile at p = 0.5 is taken at p' = (0.5
    // - 0.1667)/(1 - 0.1667) = 0.4 of the nonzero years.
    if (a.fit.zero_years > 0) {
      r += "  " + std::to_string(a.fit.zero_years) + " of " + std::to_string(a.fit.years) +
           " years with a zero minimum (p0 " + number_text(a.fit.p0, fixed_format(3)) +
           "): quantiles at p' = (p - p0)/(1 - p0) of the nonzero years\n";
    }
  }
}

// Each statistic at the site, by the regression and weighted, as far as
// each is known.
void add_statistics(std::string& r, const gage_options& options, const gage_analysis& a) {
  for (const gage_statistic& s : a.statistics) {
    if (!a.fit.fitted && !a.basin_given) break;  // nothing to show of any statistic
    // The position of s in the vector picks its interval, so options must be those the analysis
    // was made with, and s must stay a reference: a copy would have an unrelated address. T 10
    // gives 0.1.
    const double probability = 1.0 / options.fit.recurrence[&s - a.statistics.data()];
    r += "\n" + s.label + ", nonexceedance probability " + number_text(probability, significant_format(4)) + "\n";
    if (a.fit.fitted) {
      if (s.site.zero) {
        r += "  at-site     0 cfs: 1/T is at most p0, no confidence limits\n";
      } else {
        r += "  at-site     " + flow_text(s.site.value) + " cfs, 90% confidence limits " +
             limits_text(s.site.lower, s.site.upper) +
             (options.fit.limits == limits_method::approximate ? " (approximate)" : "") + " (K " +
             number_text(s.site.k, fixed_format(4)) + ")\n";
      }
    }
    // An estimate that stands but does not cover this statistic, as for Q(7,5), prints no line; a
    // refused regression prints its reason under each statistic.
    if (a.basin_given && (s.has_regression || !a.regression.outcome.estimated)) {
      if (!a.regression.outcome.estimated) {
        r += "  regression  refused: " + a.regression.outcome.status + "\n";
      } else if (std::isnan(s.regression.lower)) {
        r += "  regression  " + flow_text(s.regression.value) + " cfs, extrapolated: interval withheld\n";
      } else {
        r += "  regression  " + flow_text(s.regression.value) + " cfs, 90% prediction interval " +
             limits_text(s.regression.lower, s.regression.upper) + "\n";
      }
    }
    if (s.weighted.formed) {
      r += "  weighted    " + flow_text(s.weighted.value) + " cfs, 90% interval " +
           limits_text(s.weighted.lower, s.weighted.upper) + "\n";
    }
  }
}

}  // namespace

std::string gage_report(std::string_view record_name, const daily_series& series, const gage_options& options,
                        const gage_analysis& a) {
  std::string r;
  add_record(r, record_name, series, options, a);
  add_minima(r, options, a);
  r += qualifier_section(series, a.years, a.qualified);
  add_fit(r, a);
  add_statistics(r, options, a);
  if (a.basin_given && !a.regression.outcome.note.empty()) {
    r += "\nRegression: " + a.regression.outcome.note + "\n";
  }
  if (!a.warnings.empty()) r += "\n";
  for (const std::string& warning : a.warnings) r += "Warning: " + warning + "\n";
  if (!a.note.empty()) r += "\nNote: " + a.note + "\n";
  return r;
}

gage_rows::gage_rows(output_buffer& out, gage_format format, char delimiter,
                     std::span<const std::string> statistic_keys)
    : out_(out), format_(format), delimiter_(delimiter) {
  // Thirteen names, whose values row() writes in this same order before the statistics. A name
  // added here needs its value at the same place there.
  added_ = {"first_year",
            "last_year",
            "years",
            "zero_years",
            "left_out",
            "missing_days",
            "provisional_days",
            "estimated_days",
            "ice_days",
            "counted_with_missing",
            "mean",
            "sd",
            "skew"};
  // Nine columns a statistic: at the site, by the regression (_reg) and weighted (_w), the value
  // and then its limits. Two statistics make 13 + 18 + 3 = 34 added columns. The keys must match
  // the analysis's statistics in number and order, which row() does not check.
  for (const std::string& key : statistic_keys) {
    for (const char* part : {"", "_lo", "_hi", "_reg", "_reg_lo", "_reg_hi", "_w", "_w_lo", "_w_hi"}) {
      added_.push_back(key + part);
    }
  }
  for (const char* name : {"status", "regression_status", "note"}) added_.push_back(name);
}

void gage_rows::header(std::span<const std::string> given_columns) {
  given_count_ = given_columns.size();
  keys_.clear();
  std::size_t column = 0;
  for (const std::string& name : given_columns) keys_.push_back(json_string(name) + ":");
  for (const std::string& name : added_) keys_.push_back(json_string(name) + ":");
  // JSON lines have no header row, yet the keys above must be built first: start() reads
  // keys_[column_] for each value.
  if (format_ == gage_format::jsonl) return;
  for (const std::string& name : given_columns) {
    if (column++ > 0) out_.push(delimiter_);
    write_csv_field(out_, name, delimiter_);
  }
  for (const std::string& name : added_) {
    if (column++ > 0) out_.push(delimiter_);
    write_csv_field(out_, name, delimiter_);
  }
  out_.push('\n');
}

void gage_rows::begin(std::span<const std::string_view> given) {
  column_ = 0;
  if (format_ == gage_format::jsonl) out_.push('{');
  // Pads or trims to the header's width, so that the added values keep their columns: under 3
  // given names a row of 2 cells gets one empty value, and in a longer row the cells past the
  // third are dropped.
  for (std::size_t i = 0; i < given_count_; ++i) {
    if (i < given.size()) {
      text(given[i]);
    } else {
      none();
    }
  }
}

void gage_rows::text(std::string_view value) {
  start();
  if (format_ == gage_format::csv) {
    write_csv_field(out_, value, delimiter_);
  } else {
    write_json_string(out_, value);
  }
}

// Writes what goes before a value and steps the column, so it must run once per value, ahead of
// it. In JSON lines the separator is a comma whatever the delimiter, and the key already ends in
// its colon.
void gage_rows::start() {
  if (column_ > 0) out_.push(format_ == gage_format::csv ? delimiter_ : ',');
  if (format_ == gage_format::jsonl) out_.append(keys_[column_]);
  ++column_;
}

// An empty field in CSV, null in JSON lines; there text("") differs, giving an empty string.
void gage_rows::none() {
  start();
  if (format_ == gage_format::jsonl) out_.append("null");
}

void gage_rows::number(double value) {
  // JSON has no NaN or infinity. The return comes before start(), as none() calls it itself and a
  // second call would skip a column.
  if (!std::isfinite(value)) return none();
  start();
  out_.commit(write_shortest(out_.room(shortest_room), value));
}

// Kept apart from number(), which would widen the value first: 0.1f as a double has the shortest
// form 0.10000000149011612.
void gage_rows::single(float value) {
  if (!std::isfinite(value)) return none();
  start();
  out_.commit(write_shortest(out_.room(shortest_room), value));
}

// Exact for sizes up to 2^53, far above a count of days or years.
void gage_rows::whole(long value) { number(double(value)); }

void gage_rows::end() {
  if (format_ == gage_format::jsonl) out_.push('}');
  out_.push('\n');
}

void gage_rows::row(std::span<const std::string_view> given, const gage_analysis& a, const daily_series& series) {
  begin(given);
  const long counted = static_cast<long>(a.minima.size());
  whole(a.years.empty() ? 0 : a.years.front().year);
  whole(a.years.empty() ? 0 : a.years.back().year);
  whole(counted);
  whole(a.fit.zero_years);
  whole(static_cast<long>(a.years.size()) - counted);
  // Without a daily record the day counts are unknown, which is written as a missing value and not
  // as 0. The four calls keep the later columns in place.
  if (a.minima_given) {
    none();
    none();
    none();
    none();
  } else {
    whole(series.listed_missing + series.gap_days);
    const qualified_days qualified = qualified_in(series);
    whole(qualified.provisional);
    whole(qualified.estimated);
    whole(qualified.ice);
  }
  text(counted_with_missing(a));
  const double nan = std::nan("");
  number(a.fit.fitted ? a.fit.moments.mean : nan);
  number(a.fit.fitted ? a.fit.moments.sd : nan);
  number(a.fit.fitted ? a.fit.moments.skew : nan);
  const float nan_float = std::nanf("");
  for (const gage_statistic& s : a.statistics) {
    // The statistics exist even when the fit is refused, so their columns are still filled, the
    // regression's with values where it has them.
    if (a.fit.fitted) {
      number(s.site.value);
      number(s.site.lower);
      number(s.site.upper);
    } else {
      for (int i = 0; i < 3; ++i) none();
    }
    single(s.has_regression ? s.regression.value : nan_float);
    single(s.has_regression ? s.regression.lower : nan_float);
    single(s.has_regression ? s.regression.upper : nan_float);
    number(s.weighted.formed ? s.weighted.value : nan);
    number(s.weighted.formed ? s.weighted.lower : nan);
    number(s.weighted.formed ? s.weighted.upper : nan);
  }
  text(a.fit.fitted ? std::string_view("ok") : std::string_view(a.fit.refusal));
  text(a.basin_given ? std::string_view(a.regression.outcome.status) : std::string_view());
  // The parts run regression note, analysis note, warnings, with "; " put in only between parts
  // that are not empty.
  std::string note = a.regression.outcome.note;
  if (!a.basin_given) note.clear();
  if (const std::string own = analysis_note(a); !own.empty()) {
    if (!note.empty()) note += "; ";
    note += own;
  }
  text(note);
  end();
}

void gage_rows::refused_row(std::span<const std::string_view> given, std::string_view status,
                            std::string_view regression_status) {
  begin(given);
  // The last 3 added columns are the two statuses and the note; those before them have no value
  // here. With two statistics that is 34 - 3 = 31.
  const std::size_t results = added_.size() - 3;
  for (std::size_t i = 0; i < results; ++i) none();
  text(status);
  text(regression_status);
  text("");
  end();
}
