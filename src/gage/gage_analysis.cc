/*
 * Builds the full result for one gauge, from a daily series or from annual minima given directly.
 * Both entry points reset the result, fill its years and end in analyse_years, which collects the
 * counted minima, fits them and makes one statistic per recurrence interval, with the regression's
 * and the weighted estimate where they exist. Reasons for a zero or an unweighted statistic gather
 * in the note in the order they are met.
 */
#include "gage/gage_analysis.h"

#include <cmath>

#include "gage/fit_warnings.h"
#include "numbers/number_format.h"
#include "numbers/number_text.h"

namespace {

void add_part(std::string& note, const std::string& part) {
  if (!note.empty()) note += "; ";
  note += part;
}

}  // namespace

std::string statistic_label(int days, double recurrence) {
  return "Q(" + std::to_string(days) + "," + shortest_text(recurrence) + ")";
}

std::string statistic_key(int days, double recurrence) {
  return "q" + std::to_string(days) + "_" + shortest_text(recurrence);
}

std::string analysis_note(const gage_analysis& analysis) {
  std::string note = analysis.note;
  for (const std::string& warning : analysis.warnings) add_part(note, warning);
  return note;
}

namespace {

// The fit of analysis.years, its warnings, and each statistic with the
// regression's and the weighted.
void analyse_years(const gage_options& options, const gage_regression* basin, gage_analysis& analysis) {
  for (const climatic_year& y : analysis.years) {
    if (y.verdict == year_verdict::counted) analysis.minima.push_back(y.minimum);
  }
  analysis.fit = fit_at_site(analysis.minima, options.fit);
  analysis.warnings = fit_warnings(analysis.years, analysis.fit);
  analysis.basin_given = basin != nullptr;
  if (basin != nullptr) analysis.regression = *basin;

  const int days = options.minima.days;
  for (std::size_t i = 0; i < options.fit.recurrence.size(); ++i) {
    gage_statistic s;
    const double t = options.fit.recurrence[i];
    s.label = statistic_label(days, t);
    s.key = statistic_key(days, t);
    // The fit's statistics run parallel to options.fit.recurrence, so i serves both; a refused fit
    // is not indexed.
    if (analysis.fit.fitted) s.site = analysis.fit.statistics[i];
    // Also the index into regression.spread, so -1 must be ruled out before weighing. The tests
    // below are exact: T 10 matches, 10.5 does not.
    int which = -1;  // 0: Q(7,2), 1: Q(7,10)
    if (days == 7 && t == 2.0) which = 0;
    if (days == 7 && t == 10.0) which = 1;
    if (basin != nullptr && which >= 0 && analysis.regression.outcome.estimated) {
      s.has_regression = true;
      s.regression = which == 0 ? analysis.regression.outcome.results.q72 : analysis.regression.outcome.results.q710;
    }
    // With 2 zero minima in 12 years p0 is 0.167: at T 10, 1/T = 0.1 is below it and the statistic
    // is 0, while at T 2, 0.5 is above it.
    if (analysis.fit.fitted && s.site.zero) {
      add_part(analysis.note,
               s.label + " is 0: " + std::to_string(analysis.fit.zero_years) + " of " +
                   std::to_string(analysis.fit.years) + (analysis.fit.zero_years == 1 ? " years has" : " years have") +
                   " a zero minimum, p0 " + number_text(analysis.fit.p0, fixed_format(3)) +
                   " is at least 1/T = " + shortest_text(s.site.p) + ", and a zero has no confidence limits");
    }
    // The first reason that applies is the one noted, so a statistic gets at most one such part.
    // which < 0 is tested first, as Q(7,5) has no estimate for the later tests to look at.
    if (basin != nullptr && analysis.fit.fitted) {
      if (which < 0) {
        add_part(analysis.note, s.label + " not weighted: the regression gives Q(7,2) and Q(7,10) only");
      } else if (!analysis.regression.outcome.estimated) {
        add_part(analysis.note, s.label + " not weighted: the regression is refused");
      } else if (analysis.regression.outcome.status != "ok") {
        add_part(analysis.note, s.label + " not weighted: the regression is extrapolated, its error unknown");
      } else if (s.site.zero) {
        add_part(analysis.note, s.label + " not weighted: the at-site estimate is 0");
      } else if (!(s.regression.value > 0.0f)) {
        // Negated so that a NaN estimate is caught here too and does not reach weigh.
        add_part(analysis.note, s.label + " not weighted: the regression's estimate is 0");
      } else {
        s.weighted = weigh(s.site.value, s.site.variance, s.regression.value, analysis.regression.spread[which]);
      }
    }
    analysis.statistics.push_back(std::move(s));
  }
}

}  // namespace

void analyse_gage(const daily_series& series, const gage_options& options, const gage_regression* basin,
                  gage_analysis& analysis) {
  // The note and the minima are appended to, so a reused result must start empty. basin must not
  // point into analysis, as it is read after this reset.
  analysis = gage_analysis{};
  analysis.years = annual_minima(series, options.minima);
  analysis.qualified = qualified_by_year(series, analysis.years);
  if (series.leap_days_left_out()) {
    const long years = series.leap_days_unlisted;
    add_part(analysis.note, "February 29 is missing in " + std::to_string(years) + (years == 1 ? " year" : " years") +
                                ": the file may leave leap days out");
  }
  analyse_years(options, basin, analysis);
}

void analyse_given_minima(std::vector<climatic_year> years, const gage_options& options, const gage_regression* basin,
                          gage_analysis& analysis) {
  // years came by value, so the reset cannot empty it even when the caller passes analysis.years.
  // qualified stays empty on this path.
  analysis = gage_analysis{};
  analysis.minima_given = true;
  analysis.years = std::move(years);
  analyse_years(options, basin, analysis);
}
