#pragma once
#include <string>
#include <vector>

#include "gage/annual_minima.h"
#include "gage/at_site.h"
#include "gage/daily_series.h"
#include "gage/gage_regression.h"
#include "gage/at_site_weighting.h"
#include "gage/qualifier_counts.h"

// Everything the gage command reports of one gauge: its years and annual
// minima, the at-site fit, and, when its basin characteristics are given,
// the regression estimate and the weighted one.

struct gage_options {
  minima_options minima;
  at_site_options fit;
  estimate_options regression;  // --extrapolate
};

// One statistic Q(n,T) of the report.
struct gage_statistic {
  std::string label;  // "Q(7,10)"
  std::string key;    // "q7_10", the machine rows' column prefix
  at_site_statistic site;
  // The regression's estimate of the same statistic: only Q(7,2) and
  // Q(7,10) have one. NaN limits where withheld.
  bool has_regression = false;
  flow_estimate regression{};
  weighted_statistic weighted;
};

struct gage_analysis {
  bool minima_given = false;  // the years are given minima, not a daily record's
  std::vector<climatic_year> years;
  std::vector<double> minima;             // of the counted years, in order
  std::vector<qualified_days> qualified;  // of each year, beside `years`
  at_site_fit fit;
  bool basin_given = false;
  gage_regression regression;
  std::vector<gage_statistic> statistics;  // one per recurrence interval
  // What a reader of the numbers must know, "; " between the parts:
  //   Q(7,10) is 0: 4 of 30 years have a zero minimum, p0 0.133 is at least 1/T = 0.1
  //   Q(7,10) not weighted: the regression's estimate is 0
  //   February 29 is missing in 15 years: the file may leave leap days out
  std::string note;
  // What to look at before trusting the fit (fit_warnings.h), in the
  // report's Warning lines and, after the note, in the machine rows' note.
  std::vector<std::string> warnings;
};

// The note and the warnings, "; " between them: the machine rows' note
// (after the regression's) and Python's.
std::string analysis_note(const gage_analysis& analysis);

// The statistic's label and key for n days and recurrence interval T.
//   (7, 10) -> "Q(7,10)", "q7_10";  (30, 2.5) -> "Q(30,2.5)", "q30_2.5"
std::string statistic_label(int days, double recurrence);
std::string statistic_key(int days, double recurrence);

// Analyses `series` with the regression estimate of its basin (regression_of),
// nullptr when no characteristics are given.
void analyse_gage(const daily_series& series, const gage_options& options, const gage_regression* regression,
                  gage_analysis& analysis);

// The same from annual minima given as they are (a published table): each
// year counted, its minimum_day 0 (not known); options.minima only names
// the statistics by its days.
void analyse_given_minima(std::vector<climatic_year> years, const gage_options& options,
                          const gage_regression* regression, gage_analysis& analysis);
