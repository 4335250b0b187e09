// The gage command's analysis for R: a daily record's annual minima, the
// at-site frequency analysis and its weighting with the regression, by the
// program's own code. The R side (R/gage.R) turns Dates into day numbers
// (days since 1970-01-01, as R holds them) and checks the options.

#include <Rcpp.h>

#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gage/calendar.h"
#include "gage/flow_cell.h"
#include "gage/frequency.h"
#include "gage/gage_analysis.h"
#include "gage/gage_output.h"
#include "gage/qualifier_counts.h"

namespace {

// The words shown to the R user in the reason column of the years table. They are output text, so
// R code comparing against them depends on the exact spelling.
const char* verdict_name(year_verdict v) {
  switch (v) {
    case year_verdict::counted: return "counted";
    case year_verdict::record_begins: return "record begins";
    case year_verdict::record_ends: return "record ends";
    case year_verdict::missing_days: return "days without a flow";
    case year_verdict::no_mean: return "no n-day mean";
  }
  // Each case returns, so this is reached only by a value outside the enumerators. Leaving out a
  // default lets the compiler warn when a new verdict has no words.
  return "";
}

// The end of an error sentence that series_of_vectors starts: "flows[3] (date) " followed by "is
// negative". The added verdict needs no words, because the caller asks only after a refusal.
const char* refusal_of(day_verdict v) {
  switch (v) {
    case day_verdict::negative: return "is negative";
    case day_verdict::duplicate: return "repeats the date before it";
    case day_verdict::out_of_order: return "is before the date before it";
    case day_verdict::too_long: return "makes the record span more than 1000000 days";
    case day_verdict::added: return "";
  }
  return "";
}

// The record as day numbers and flows (NA: missing), with each day's
// qualifier codes ("A:e"; none when `codes` is empty), made a series as the
// record reader makes one; an R error naming the first fault (1-based, as R
// counts).
daily_series series_of_vectors(const Rcpp::IntegerVector& days, const Rcpp::NumericVector& flows,
                               const Rcpp::CharacterVector& codes, unsigned char exclude) {
  const std::size_t count = static_cast<std::size_t>(days.size());
  std::vector<int> day_numbers(count);
  // The range is checked for the whole vector before the series is built, so a bad day number is
  // reported ahead of any fault in the flows or in the order of dates.
  for (std::size_t i = 0; i < count; ++i) {
    // Day numbers of the years 0001 to 9999, the dates the record reader takes.
    if (days[i] == NA_INTEGER || days[i] < -719162 || days[i] > 2932896)
      Rcpp::stop("dates[" + std::to_string(i + 1) + "] is missing or outside the years 1 to 9999");
    day_numbers[i] = days[i];
  }
  // R's NA for a double is itself a NaN, so missing flows arrive in the copy as NaN without any
  // translation.
  std::vector<double> values(flows.begin(), flows.end());
  // Stays empty when no codes are passed, which tells series_of that the days have no qualifiers.
  // Otherwise it gets one entry for each code, in the order of the days.
  std::vector<unsigned char> bits;
  for (R_xlen_t i = 0; i < codes.size(); ++i) {
    // NA is tested before the conversion, because an NA string converted to std::string becomes
    // the two letters "NA" and would be read as a code.
    bits.push_back(STRING_ELT(codes, i) == NA_STRING ? 0 : qualifier_bits(std::string(codes[i])));
  }
  daily_series series;
  // Set by series_of to the 0-based position of the day it refused. It has a meaning only when the
  // verdict is not added.
  std::size_t refused = 0;
  const day_verdict verdict = series_of(day_numbers, values, bits, exclude, series, refused);
  if (verdict != day_verdict::added) {
    // A negative flow is the one refusal that concerns the flows vector; the others are about the
    // order or span of the dates. A duplicate at position 4 gives "dates[5] (...) repeats the date
    // before it".
    const std::string what = verdict == day_verdict::negative ? "flows" : "dates";
    Rcpp::stop(what + "[" + std::to_string(refused + 1) + "] (" + iso_date_text(day_numbers[refused]) + ") " +
               refusal_of(verdict));
  }
  // An empty record gets its own error here, so the analysis and the first and last day read later
  // have at least one day to work on.
  if (series.flows.empty()) Rcpp::stop("the record has no days");
  return series;
}

// Turns the user's list of qualifier codes into the bit set that series_of takes. An empty list
// means nothing is excluded and is not passed to the parser.
unsigned char exclusion_of(const std::string& list) {
  unsigned char bits = 0;
  if (list.empty()) return bits;
  // The parser returns the reason for a refusal, and an empty text means it accepted the list.
  // Rcpp::stop throws, so the bits are returned only for an accepted list.
  if (const std::string why = read_qualifier_list(list, bits); !why.empty()) {
    Rcpp::stop("exclude_qualifiers: " + why);
  }
  return bits;
}

// The match is exact, so "Exact" is refused. No return follows the last line because Rcpp::stop
// throws.
limits_method limits_of(const std::string& name) {
  if (name == "exact") return limits_method::exact;
  if (name == "approximate") return limits_method::approximate;
  Rcpp::stop("limits must be \"exact\" or \"approximate\", not \"" + name + "\"");
}

// The basin's characteristics: region, area, slope, precip and the three
// shares, NA where not given; none given, no regression.
bool regression_given(const Rcpp::NumericVector& basin, const estimate_options& options, gage_regression& regression) {
  // Any one value counts as a basin being given, even if it is only a share. With all seven NA the
  // function returns false and leaves `regression` untouched, so callers then pass a null pointer
  // to the analysis.
  bool any = false;
  for (const double value : basin) any |= !std::isnan(value);
  if (!any) return false;
  gage_basin given;
  // The region is set only when given, because converting a NaN to an integer is undefined. Area,
  // slope and precip need no such test: a NaN stays a NaN when narrowed to float.
  if (!std::isnan(basin[0])) given.region = static_cast<long long>(basin[0]);
  given.area = static_cast<float>(basin[1]);
  given.slope = static_cast<float>(basin[2]);
  given.precip = static_cast<float>(basin[3]);
  // One given share is enough to form the set, and the ones left out count as 0: NA, 40, 60
  // becomes 0, 40, 60. With none given, the shares stay unset.
  if (!std::isnan(basin[4]) || !std::isnan(basin[5]) || !std::isnan(basin[6])) {
    const auto share = [&](int k) { return std::isnan(basin[k]) ? 0.0 : basin[k]; };
    given.shares = region_shares{share(4), share(5), share(6)};
  }
  regression_of(given, options, regression);
  return true;
}

// R tells NA and NaN apart when printing, so a NaN from the core is turned into the NA that R
// users expect for a value that is not there.
double nan_as_na(double value) { return std::isnan(value) ? NA_REAL : value; }

// One row for each climatic year, including those not counted. Such a year has NA for its minimum,
// and its reason says why it was left out.
Rcpp::List years_of(const gage_analysis& a) {
  const R_xlen_t count = static_cast<R_xlen_t>(a.years.size());
  Rcpp::IntegerVector year(count), first(count), last(count), missing(count), end(count);
  Rcpp::IntegerVector provisional(count), estimated(count), ice(count);
  Rcpp::NumericVector minimum(count);
  Rcpp::LogicalVector counted(count), flagged(count);
  Rcpp::CharacterVector reason(count);
  for (R_xlen_t i = 0; i < count; ++i) {
    const climatic_year& y = a.years[static_cast<std::size_t>(i)];
    const bool is_counted = y.verdict == year_verdict::counted;
    year[i] = y.year;
    first[i] = y.first_day;
    last[i] = y.last_day;
    missing[i] = y.missing;
    minimum[i] = is_counted ? y.minimum : NA_REAL;
    // Minima given directly have no daily record behind them, so there is no day to name even for
    // a counted year.
    end[i] = is_counted && !a.minima_given ? y.minimum_day : NA_INTEGER;
    counted[i] = is_counted;
    // Marks a year that was counted in spite of missing days. A counted year with 2 missing days
    // is TRUE, while a year refused for 30 is FALSE, since its reason already says so.
    flagged[i] = is_counted && y.missing > 0;
    reason[i] = verdict_name(y.verdict);
    const std::size_t at = static_cast<std::size_t>(i);
    // The qualifier counts may cover fewer years than the list does, so a year past their end gets
    // a default value instead of a read out of bounds.
    const qualified_days q = at < a.qualified.size() ? a.qualified[at] : qualified_days{};
    provisional[i] = static_cast<int>(q.provisional);
    estimated[i] = static_cast<int>(q.estimated);
    ice[i] = static_cast<int>(q.ice);
  }
  return Rcpp::List::create(Rcpp::Named("year") = year, Rcpp::Named("minimum") = minimum, Rcpp::Named("end_day") = end,
                            Rcpp::Named("counted") = counted, Rcpp::Named("missing_days") = missing,
                            Rcpp::Named("flagged") = flagged, Rcpp::Named("reason") = reason,
                            Rcpp::Named("provisional") = provisional, Rcpp::Named("estimated") = estimated,
                            Rcpp::Named("ice") = ice, Rcpp::Named("first_day") = first, Rcpp::Named("last_day") = last);
}

// One row for each statistic. Recurrence and p are filled in every case, while the fit, regression
// and weighted columns are NA where that part was not formed.
Rcpp::List statistics_of(const gage_analysis& a) {
  const R_xlen_t count = static_cast<R_xlen_t>(a.statistics.size());
  const bool fitted = a.fit.fitted;
  Rcpp::CharacterVector label(count);
  Rcpp::LogicalVector zero(count);
  // The numbers of each statistic, in the order of `values` below.
  constexpr std::size_t number_count = 15;
  std::vector<Rcpp::NumericVector> columns(number_count);
  // Each column gets its own allocation. Copying one Rcpp vector into all of them would share its
  // memory, and writing one column would change the rest.
  for (auto& column : columns) column = Rcpp::NumericVector(count);
  for (R_xlen_t i = 0; i < count; ++i) {
    const gage_statistic& s = a.statistics[static_cast<std::size_t>(i)];
    label[i] = s.label;
    zero[i] = s.site.zero;
    const double na = NA_REAL;
    // The position here is the index used in `columns` below, so adding or moving a value means
    // raising number_count or renumbering the named columns to match.
    const std::array<double, number_count> values{s.site.recurrence,
                                                  s.site.p,
                                                  fitted ? nan_as_na(s.site.p_fitted) : na,
                                                  fitted ? s.site.k : na,
                                                  fitted ? s.site.value : na,
                                                  fitted ? nan_as_na(s.site.lower) : na,
                                                  fitted ? nan_as_na(s.site.upper) : na,
                                                  fitted && !s.site.zero ? s.site.variance : na,
                                                  s.has_regression ? nan_as_na(double{s.regression.value}) : na,
                                                  s.has_regression ? nan_as_na(double{s.regression.lower}) : na,
                                                  s.has_regression ? nan_as_na(double{s.regression.upper}) : na,
                                                  s.weighted.formed ? s.weighted.value : na,
                                                  s.weighted.formed ? s.weighted.lower : na,
                                                  s.weighted.formed ? s.weighted.upper : na,
                                                  s.weighted.formed ? s.weighted.variance : na};
    for (std::size_t k = 0; k < number_count; ++k) columns[k][i] = values[k];
  }
  // The logical `zero` stands between columns[2] and columns[3], so a place in the R list is not
  // the same as a column index.
  return Rcpp::List::create(
      Rcpp::Named("label") = label, Rcpp::Named("recurrence") = columns[0], Rcpp::Named("p") = columns[1],
      Rcpp::Named("p_fitted") = columns[2], Rcpp::Named("zero") = zero, Rcpp::Named("k") = columns[3],
      Rcpp::Named("value") = columns[4], Rcpp::Named("lower") = columns[5], Rcpp::Named("upper") = columns[6],
      Rcpp::Named("variance") = columns[7], Rcpp::Named("regression") = columns[8],
      Rcpp::Named("regression_lo") = columns[9], Rcpp::Named("regression_hi") = columns[10],
      Rcpp::Named("weighted") = columns[11], Rcpp::Named("weighted_lo") = columns[12],
      Rcpp::Named("weighted_hi") = columns[13], Rcpp::Named("weighted_variance") = columns[14]);
}

Rcpp::List result_of(const gage_analysis& a, bool basin_given) {
  // Without a fit the moments mean, sd and skew become NA, but the year counts, p0 and n are still
  // passed on beside the refusal.
  const bool fitted = a.fit.fitted;
  Rcpp::List fit = Rcpp::List::create(Rcpp::Named("fitted") = fitted, Rcpp::Named("refusal") = a.fit.refusal,
                                      Rcpp::Named("years") = a.fit.years, Rcpp::Named("zero_years") = a.fit.zero_years,
                                      Rcpp::Named("p0") = a.fit.p0, Rcpp::Named("n") = a.fit.moments.n,
                                      Rcpp::Named("mean") = fitted ? a.fit.moments.mean : NA_REAL,
                                      Rcpp::Named("sd") = fitted ? a.fit.moments.sd : NA_REAL,
                                      Rcpp::Named("skew") = fitted ? a.fit.moments.skew : NA_REAL);
  return Rcpp::List::create(
      Rcpp::Named("years") = years_of(a), Rcpp::Named("fit") = fit, Rcpp::Named("statistics") = statistics_of(a),
      Rcpp::Named("note") = analysis_note(a), Rcpp::Named("warnings") = a.warnings,
      Rcpp::Named("counted_with_missing") = counted_with_missing(a), Rcpp::Named("basin_given") = basin_given,
      Rcpp::Named("regression_status") = basin_given ? a.regression.outcome.status : std::string(),
      Rcpp::Named("regression_note") = basin_given ? a.regression.outcome.note : std::string());
}

// The options of one analysis, as the R side passes them.
gage_options options_of(const Rcpp::List& given) {
  // Elements are looked up by name, so their order in the R list does not matter. as<> throws when
  // a value cannot be converted, and limits_of refuses an unknown method.
  gage_options options;
  options.minima.days = Rcpp::as<int>(given["days"]);
  options.minima.start_month = Rcpp::as<int>(given["start_month"]);
  options.minima.start_day = Rcpp::as<int>(given["start_day"]);
  options.minima.allow_missing = Rcpp::as<int>(given["allow_missing"]);
  options.minima.within_year = Rcpp::as<bool>(given["within_year"]);
  options.fit.recurrence = Rcpp::as<std::vector<double>>(given["recurrence"]);
  options.fit.min_years = Rcpp::as<int>(given["min_years"]);
  options.fit.limits = limits_of(Rcpp::as<std::string>(given["limits"]));
  options.regression.extrapolate = Rcpp::as<bool>(given["extrapolate"]);
  return options;
}

}  // namespace

// A daily record (day numbers, flows with NA for a missing day, the days'
// qualifier codes or none) analysed as `q7est gage` analyses it, with the
// regression of `basin` (region, area, slope, precip, three shares; all NA
// for none).
// [[Rcpp::export]]
Rcpp::List gage_analyse(Rcpp::IntegerVector days, Rcpp::NumericVector flows, Rcpp::CharacterVector qualifiers,
                        std::string exclude_qualifiers, Rcpp::List options, Rcpp::NumericVector basin) {
  // The exclusions are read first because series_of applies them while building the series, so a
  // bad qualifier list is reported before any fault in the record.
  const daily_series series = series_of_vectors(days, flows, qualifiers, exclusion_of(exclude_qualifiers));
  const gage_options chosen = options_of(options);
  gage_regression regression;
  // Must come before the analysis, which takes the finished regression by pointer, or null when no
  // basin was given.
  const bool basin_given = regression_given(basin, chosen.regression, regression);
  gage_analysis a;
  analyse_gage(series, chosen, basin_given ? &regression : nullptr, a);
  Rcpp::List out = result_of(a, basin_given);
  const qualified_days total = qualified_in(series);
  // Assigning to a name the list does not have appends an element. These totals describe the daily
  // record, so the result for given minima does not have them.
  out["first_day"] = series.first_day;
  out["last_day"] = series.last_day();
  // Adds the days listed without a flow to those in gaps between dates: 3 listed and 10 in gaps
  // give 13. Counts go out as doubles because R's integers have 32 bits.
  out["missing_days"] = static_cast<double>(series.listed_missing + series.gap_days);
  out["excluded_days"] = static_cast<double>(series.excluded);
  out["provisional_days"] = static_cast<double>(total.provisional);
  out["estimated_days"] = static_cast<double>(total.estimated);
  out["ice_days"] = static_cast<double>(total.ice);
  return out;
}

// Annual minima given as they are (years ascending, minima 0 or above),
// fitted as `q7est gage --minima` fits them.
// [[Rcpp::export]]
Rcpp::List gage_analyse_minima(Rcpp::IntegerVector years, Rcpp::NumericVector minima, Rcpp::List options,
                               Rcpp::NumericVector basin) {
  // The loop indexes both vectors by the length of `years`, so the lengths have to agree before it
  // starts.
  if (years.size() != minima.size()) Rcpp::stop("years and minima must be of one length");
  if (years.size() == 0) Rcpp::stop("no years given");
  std::vector<climatic_year> given;
  for (R_xlen_t i = 0; i < years.size(); ++i) {
    // The position and year shared by the messages below: the third element, 1987, is shown as
    // "[3] (1987)".
    const std::string at = "[" + std::to_string(i + 1) + "] (" + std::to_string(years[i]) + ")";
    if (years[i] == NA_INTEGER || years[i] < 1 || years[i] > 9999)
      Rcpp::stop("years" + at + " is outside the years 1 to 9999");
    // Years must strictly ascend, so 1990 followed by 1990 is refused as well as a step back. Gaps
    // between years are allowed.
    if (i > 0 && years[i] <= years[i - 1]) Rcpp::stop("years" + at + " is not after the year before it");
    // Written as a negation so that NA and NaN, which fail every comparison, are refused too.
    // Infinity passes that test and needs its own.
    if (!(minima[i] >= 0.0) || std::isinf(minima[i])) Rcpp::stop("minima" + at + " is not a flow of 0 or above");
    climatic_year y;
    y.year = years[i];
    // A negative zero passes the check above, since it equals 0. This replaces it with plain 0, so
    // that its sign cannot show up in a result.
    y.minimum = minima[i] == 0.0 ? 0.0 : minima[i];
    given.push_back(y);
  }
  const gage_options chosen = options_of(options);
  gage_regression regression;
  const bool basin_given = regression_given(basin, chosen.regression, regression);
  gage_analysis a;
  analyse_given_minima(std::move(given), chosen, basin_given ? &regression : nullptr, a);
  return result_of(a, basin_given);
}

// The frequency curve of a fit, for plot_frequency: at each nonexceedance
// probability `p` (above p0), the frequency factor K(G, p') and its 90
// percent confidence factors K_L, K_U for n years, by the gage code's own
// functions; and z, the standard normal quantile of `p`.
//   curve_factors(0, 0.5, 0, 20, "exact") -> z 0, k 0, ...
// [[Rcpp::export]]
Rcpp::List curve_factors(double skew, Rcpp::NumericVector p, double p0, int n, std::string limits) {
  const limits_method method = limits_of(limits);
  const R_xlen_t count = p.size();
  Rcpp::NumericVector z(count), k(count), lower(count), upper(count);
  for (R_xlen_t i = 0; i < count; ++i) {
    // Computed for every p, including those at or below p0, so those points keep their z while the
    // factors are NA.
    z[i] = normal_quantile(p[i]);
    // The negated test also catches an NA probability, and it keeps the adjusted probability below
    // from being zero or negative.
    if (!(p[i] > p0)) {
      k[i] = lower[i] = upper[i] = NA_REAL;
      continue;
    }
    // Rescales p to the part of the distribution above p0, which the fit describes: with p0 0.1
    // and p 0.55 this is 0.45 / 0.9 = 0.5.
    const double fitted = p0 > 0.0 ? (p[i] - p0) / (1.0 - p0) : p[i];
    k[i] = frequency_factor(skew, fitted);
    // The confidence factors are worked out from the frequency factor just stored, so k[i] has to
    // be set first.
    const confidence_factors f = confidence_factors_of(k[i], n, method);
    lower[i] = f.lower;
    upper[i] = f.upper;
  }
  return Rcpp::List::create(Rcpp::Named("z") = z, Rcpp::Named("k") = k, Rcpp::Named("lower") = lower,
                            Rcpp::Named("upper") = upper);
}
