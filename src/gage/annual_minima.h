#pragma once
#include <vector>

#include "gage/daily_series.h"

// The annual n-day minima of a daily record.
//
// For each day whose n preceding days (itself included) all have a flow,
// the n-day mean is their sum, oldest day first, over n, in double
// precision; it belongs to the year of its last day, so that by default
// the first n − 1 windows of a year reach back into the year before it (as
// a rolling mean over the whole record does, and as published annual
// minima are usually computed). With `within_year` every window lies inside
// its year: a year's first mean ends on its n-th day, and one drought at a
// year's turn cannot set the minima of both years. Years run from a
// start day (April 1, the climatic year of low flows, unless told
// otherwise) and are named by the calendar year in which they end: with
// the start 04-01, the year 2001 runs from 2000-04-01 to 2001-03-31; with
// 01-01 it is the calendar year. A year counts when at most
// `allow_missing` of its days have no flow, days outside the record
// included; its minimum is the least of its means, the earliest on a tie,
// with the day that mean ends on.

struct minima_options {
  int days = 7;  // n, 1 to 366
  int start_month = 4;
  int start_day = 1;  // a day every year has (not 02-29)
  int allow_missing = 0;
  bool within_year = false;  // keep every n-day window inside its year
};

enum class year_verdict {
  counted,
  record_begins,  // the record begins after the year's first day
  record_ends,    // the record ends before the year's last day
  missing_days,   // more days without a flow than allowed
  no_mean,        // counted by its days, but no day has its n-day mean
};

struct climatic_year {
  int year = 0;       // the calendar year in which it ends
  int first_day = 0;  // day numbers (calendar.h) of its first and last day
  int last_day = 0;
  int missing = 0;  // its days without a flow, outside the record too
  year_verdict verdict = year_verdict::counted;
  double minimum = 0.0;  // counted years: the least n-day mean
  int minimum_day = 0;   // and the day it ends on
};

// Every year the record touches, in order, counted or not. Empty for an
// empty series.
//   flows of 2000-04-01 .. 2001-03-31 all 5 except 1 on 2000-09-10,
//   days 7 -> one year, 2001: minimum (6·5 + 1)/7 on 2000-09-10 (the first
//   window holding the 1), counted
//   5 every day but 1 on the last day of a year (03-31), days 7: the next
//   year's minimum is (1 + 6·5)/7 ending 04-06, or 5 with within_year
std::vector<climatic_year> annual_minima(const daily_series& series, const minima_options& options);

// The first day of the year named `year`.
//   year_start(2001, {.start_month = 4}) -> day of 2000-04-01
int year_start(int year, const minima_options& options);

// The name of the year that holds `day`.
int year_of(int day, const minima_options& options);
