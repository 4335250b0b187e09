// q7est._gage_core: the gage command's analysis for Python: a daily record's
// annual minima, the at-site frequency analysis and its weighting with the
// regression, by the program's own code. The package (python/q7est/_gage.py)
// turns dates into day numbers and flows into float64 arrays; this module
// takes those and returns plain dicts and lists.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/descriptor_devices.h"
#include "gage/calendar.h"
#include "gage/fit_warnings.h"
#include "gage/flow_cell.h"
#include "gage/gage_analysis.h"
#include "gage/gage_output.h"
#include "gage/qualifier_counts.h"
#include "gage/record_reader.h"

namespace py = pybind11;

namespace {

// Gives the wording Python sees under "verdict" in a year's row. There is no default case, so a
// compiler that warns about unhandled enumerators can point here when a verdict is added; the
// return after the switch covers values outside the enumeration.
const char* verdict_name(year_verdict v) {
  switch (v) {
    case year_verdict::counted: return "counted";
    case year_verdict::record_begins: return "record begins";
    case year_verdict::record_ends: return "record ends";
    case year_verdict::missing_days: return "days without a flow";
    case year_verdict::no_mean: return "no n-day mean";
  }
  return "";
}

// The string gets its full length first because write_iso_date writes into the characters in
// place. Day 0 is 1970-01-01.
std::string date_text(int day) {
  std::string text(iso_date_size, ' ');
  write_iso_date(text.data(), day);
  return text;
}

// The phrase that ends series_of_arrays' message after the index and the date, as in "dates[3]
// (1970-01-04) repeats the date before it". `added` is no refusal, and the caller does not ask for
// its phrase.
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

// Turns Python's None into NaN, the mark regression_given puts in a basin for a value not given.
double none_as_nan(const std::optional<double>& value) { return value ? *value : std::nan(""); }

// The bits of the qualifiers whose days are to be left out. read_qualifier_list fills `bits` and
// returns the reason it cannot take the list; an empty reason means it was accepted.
unsigned char exclusion_of(const std::string& list) {
  unsigned char bits = 0;
  if (list.empty()) return bits;
  if (const std::string why = read_qualifier_list(list, bits); !why.empty()) {
    throw py::value_error("exclude_qualifiers: " + why);
  }
  return bits;
}

using qualifier_array = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;

// The record as two arrays of one length, day numbers and flows (and the
// days' qualifier bits, or an empty array), made a series as the record
// reader makes one; ValueError with the first fault.
daily_series series_of_arrays(const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& days,
                              const py::array_t<double, py::array::c_style | py::array::forcecast>& flows,
                              const qualifier_array& qualifiers, unsigned char exclude) {
  // ndim is tested first because shape(0) raises an error of its own on an array without
  // dimensions; the short circuit keeps the message below the one the caller sees.
  if (days.ndim() != 1 || flows.ndim() != 1 || days.shape(0) != flows.shape(0)) {
    throw py::value_error("dates and flows must be one-dimensional and of one length");
  }
  const std::size_t count = static_cast<std::size_t>(days.shape(0));
  // A length of 0 stands for "no qualifiers at all" and is accepted beside a record of whatever
  // length; otherwise there must be one entry for each day.
  if (qualifiers.ndim() != 1 || (qualifiers.shape(0) != 0 && static_cast<std::size_t>(qualifiers.shape(0)) != count)) {
    throw py::value_error("qualifiers must be one-dimensional and as long as the flows");
  }
  std::vector<int> day_numbers(count);
  const std::int64_t* d = days.data();
  for (std::size_t i = 0; i < count; ++i) {
    // Day numbers of years 0001 to 9999, the dates the record reader takes.
    if (d[i] < -719162 || d[i] > 2932896)
      throw py::value_error("dates[" + std::to_string(i) + "] is outside the years 1 to 9999");
    // The range check above comes before this cast: both bounds fit an int, so narrowing from 64
    // bits keeps the value.
    day_numbers[i] = static_cast<int>(d[i]);
  }
  daily_series series;
  std::size_t refused = 0;
  // A view of the NumPy array's own memory, not a copy. It stays valid here because the caller
  // holds the array until this function returns.
  const std::span<const unsigned char> bits(qualifiers.data(), static_cast<std::size_t>(qualifiers.shape(0)));
  // On a refusal `refused` receives the index of the day at fault, which the message below uses
  // for both the position and the date.
  const day_verdict verdict =
      series_of(day_numbers, std::span<const double>(flows.data(), count), bits, exclude, series, refused);
  if (verdict != day_verdict::added) {
    // A negative value is the flow's fault; the other refusals concern the day number. Flows {5,
    // 2, -1} on days {0, 1, 2} give "flows[2] (1970-01-03) is negative".
    const std::string what = verdict == day_verdict::negative ? "flows" : "dates";
    throw py::value_error(what + "[" + std::to_string(refused) + "] (" + date_text(day_numbers[refused]) + ") " +
                          refusal_of(verdict));
  }
  // Two arrays of length 0 pass the shape checks and skip the loop, so an empty record has to be
  // caught here.
  if (series.flows.empty()) throw py::value_error("the record has no days");
  return series;
}

// Flows given as text (an object Series of a file read by hand), read as
// the record reader reads a flow cell: (flows, qualifier bits), or
// ValueError naming the first that cannot be read.
py::tuple flows_of_text(const std::vector<std::optional<std::string>>& cells, const std::string& thousands) {
  // The empty string is the form "no separator" takes here; it becomes the character 0 below. A
  // comma is the one separator accepted.
  if (!thousands.empty() && thousands != ",") throw py::value_error("thousands must be \",\" or None");
  const char separator = thousands.empty() ? 0 : ',';
  py::array_t<double> flows(static_cast<py::ssize_t>(cells.size()));
  py::array_t<std::uint8_t> bits(static_cast<py::ssize_t>(cells.size()));
  double* flow = flows.mutable_data();
  std::uint8_t* qualifiers = bits.mutable_data();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // A new NumPy array's memory is not initialised, so both slots are written before a branch can
    // leave the cell. NaN with no bits is the result for None, and for text that does not speak of
    // ice.
    flow[i] = std::nan("");
    qualifiers[i] = 0;
    if (!cells[i]) continue;
    double value = 0.0;
    // A number replaces the NaN, text leaves the day missing, and whatever other kind the reader
    // reports ends the call with the cell's index. With cells {"3.2", None}, flows become {3.2,
    // NaN}.
    const flow_kind kind = read_flow_cell(*cells[i], separator, value);
    if (kind == flow_kind::number) {
      flow[i] = value;
    } else if (kind == flow_kind::text) {
      // The flow stays NaN, but the bit keeps the reason, so that a day missing because of ice can
      // still be told from one that is simply blank.
      qualifiers[i] = ice_text(*cells[i]) ? ice_day : 0;
    } else {
      throw py::value_error("flows[" + std::to_string(i) + "]: " + flow_cell_problem(*cells[i], kind));
    }
  }
  return py::make_tuple(flows, bits);
}

// One dict for each climatic year, in the order of a.years, years that were not counted included;
// their verdict says why they were left out.
py::list years_of(const gage_analysis& a) {
  py::list years;
  for (const climatic_year& y : a.years) {
    py::dict row;
    row["year"] = y.year;
    row["first_day"] = y.first_day;
    row["last_day"] = y.last_day;
    row["missing"] = y.missing;
    row["verdict"] = verdict_name(y.verdict);
    row["counted"] = y.verdict == year_verdict::counted;
    // A year that was not counted has no minimum to show, and NaN keeps a stale or default number
    // from being taken for one.
    row["minimum"] = y.verdict == year_verdict::counted ? y.minimum : std::nan("");
    row["minimum_day"] = y.minimum_day;
    // Given minima have no days, and so no qualified ones.
    const std::size_t at = static_cast<std::size_t>(&y - a.years.data());
    // `at` is found by subtracting addresses, which works because the loop takes `y` by reference;
    // with a copy it would be meaningless. Past the end of a.qualified the counts are those of a
    // default qualified_days.
    const qualified_days q = at < a.qualified.size() ? a.qualified[at] : qualified_days{};
    row["provisional"] = q.provisional;
    row["estimated"] = q.estimated;
    row["ice"] = q.ice;
    // Marks a minimum that entered the analysis although days were missing. Counted with 3 missing
    // days gives True; a year refused for its missing days gives False, as its minimum is not
    // used.
    row["flagged"] = y.verdict == year_verdict::counted && y.missing > 0;
    years.append(row);
  }
  return years;
}

// The counts and the refusal's text are passed on whether or not a fit was made, so Python can
// explain a refusal. The moments are replaced by NaN without a fit.
py::dict fit_of(const gage_analysis& a) {
  py::dict fit;
  fit["fitted"] = a.fit.fitted;
  fit["refusal"] = a.fit.refusal;
  fit["years"] = a.fit.years;
  fit["zero_years"] = a.fit.zero_years;
  fit["p0"] = a.fit.p0;
  fit["n"] = a.fit.moments.n;
  fit["mean"] = a.fit.fitted ? a.fit.moments.mean : std::nan("");
  fit["sd"] = a.fit.fitted ? a.fit.moments.sd : std::nan("");
  fit["skew"] = a.fit.fitted ? a.fit.moments.skew : std::nan("");
  return fit;
}

// Three separate conditions decide what a row shows: the fit for the at-site values,
// has_regression for the regression's, and weighted.formed for the weighted ones. A group whose
// condition fails is NaN, while the keys stay the same, so that the rows make a regular table.
py::list statistics_of(const gage_analysis& a) {
  py::list statistics;
  const double nan = std::nan("");
  for (const gage_statistic& s : a.statistics) {
    py::dict row;
    row["label"] = s.label;
    row["key"] = s.key;
    row["recurrence"] = s.site.recurrence;
    row["p"] = s.site.p;
    row["p_fitted"] = a.fit.fitted ? s.site.p_fitted : nan;
    row["zero"] = s.site.zero;
    row["k"] = a.fit.fitted ? s.site.k : nan;
    row["value"] = a.fit.fitted ? s.site.value : nan;
    row["lower"] = a.fit.fitted ? s.site.lower : nan;
    row["upper"] = a.fit.fitted ? s.site.upper : nan;
    // A statistic marked zero keeps its value and limits from the fit but has no variance to show,
    // hence the second condition.
    row["variance"] = a.fit.fitted && !s.site.zero ? s.site.variance : nan;
    row["regression"] = s.has_regression ? double(s.regression.value) : nan;
    row["regression_lo"] = s.has_regression ? double(s.regression.lower) : nan;
    row["regression_hi"] = s.has_regression ? double(s.regression.upper) : nan;
    row["weighted"] = s.weighted.formed ? s.weighted.value : nan;
    row["weighted_lo"] = s.weighted.formed ? s.weighted.lower : nan;
    row["weighted_hi"] = s.weighted.formed ? s.weighted.upper : nan;
    row["weighted_variance"] = s.weighted.formed ? s.weighted.variance : nan;
    statistics.append(row);
  }
  return statistics;
}

// The names are matched exactly, so "Exact" is refused. Both analyses and confidence_factors go
// through here and so refuse a name with the same message.
limits_method limits_of(const std::string& name) {
  if (name == "exact") return limits_method::exact;
  if (name == "approximate") return limits_method::approximate;
  throw py::value_error("limits must be \"exact\" or \"approximate\", not \"" + name + "\"");
}

// The options that read and fit the minima.
gage_options options_of(int n_days, int start_month, int start_day, int allow_missing, bool within_year,
                        std::vector<double> recurrence, int min_years, const std::string& limits, bool extrapolate) {
  // Takes over the recurrence vector by moving it, so a caller must not use its own afterwards.
  // limits_of may throw here, which is before an analysis has begun.
  gage_options options;
  options.minima.days = n_days;
  options.minima.start_month = start_month;
  options.minima.start_day = start_day;
  options.minima.allow_missing = allow_missing;
  options.minima.within_year = within_year;
  options.fit.recurrence = std::move(recurrence);
  options.fit.min_years = min_years;
  options.fit.limits = limits_of(limits);
  options.regression.extrapolate = extrapolate;
  return options;
}

// The regression estimate of the basin, when any characteristic is given.
bool regression_given(std::optional<long long> region, std::optional<double> area, std::optional<double> slope,
                      std::optional<double> precip, std::optional<double> pct1, std::optional<double> pct2,
                      std::optional<double> pct3, const gage_options& options, gage_regression& regression) {
  // The test is whether a value is present, not what it is: an area of 0.0 counts as given. When
  // it returns false, `regression` is untouched and the callers pass a null pointer instead.
  const bool basin_given = region || area || slope || precip || pct1 || pct2 || pct3;
  if (!basin_given) return false;
  gage_basin basin;
  basin.region = region;
  // The double is rounded to 32 bits; NaN survives the cast, so a value not given stays
  // recognisable.
  basin.area = static_cast<float>(none_as_nan(area));
  basin.slope = static_cast<float>(none_as_nan(slope));
  basin.precip = static_cast<float>(none_as_nan(precip));
  // One share is enough to make the basin span regions, and those left out count as 0: 60 and 40
  // for regions 1 and 2 give {60, 40, 0}. With no share given, basin.shares is left as it was
  // made.
  if (pct1 || pct2 || pct3) basin.shares = region_shares{pct1.value_or(0.0), pct2.value_or(0.0), pct3.value_or(0.0)};
  // The return value says that a basin was given, not that an estimate came of it; how it went is
  // in the outcome's status and note, which result_of passes on.
  regression_of(basin, options.regression, regression);
  return true;
}

// Declared ahead because `analyse` uses it before its definition below.
py::dict result_of(const gage_analysis& a, bool basin_given);

py::dict analyse(py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> days,
                 py::array_t<double, py::array::c_style | py::array::forcecast> flows, qualifier_array qualifiers,
                 const std::string& exclude_qualifiers, int n_days, int start_month, int start_day, int allow_missing,
                 bool within_year, std::vector<double> recurrence, int min_years, const std::string& limits,
                 std::optional<long long> region, std::optional<double> area, std::optional<double> slope,
                 std::optional<double> precip, std::optional<double> pct1, std::optional<double> pct2,
                 std::optional<double> pct3, bool extrapolate) {
  // Faults surface in this order: the qualifier list, the arrays, the limits' name. A call with
  // several gets the message of the first.
  const daily_series series = series_of_arrays(days, flows, qualifiers, exclusion_of(exclude_qualifiers));
  const gage_options options = options_of(n_days, start_month, start_day, allow_missing, within_year,
                                          std::move(recurrence), min_years, limits, extrapolate);
  gage_regression regression;
  const bool basin_given = regression_given(region, area, slope, precip, pct1, pct2, pct3, options, regression);
  gage_analysis a;
  // The null pointer is how the analysis learns that there is no regression to weight with; an
  // empty gage_regression would not say so.
  analyse_gage(series, options, basin_given ? &regression : nullptr, a);
  py::dict out = result_of(a, basin_given);
  out["first_day"] = series.first_day;
  out["last_day"] = series.last_day();
  // The series keeps two counts of missing days, listed ones and those in gaps; Python gets their
  // sum.
  out["missing_days"] = series.listed_missing + series.gap_days;
  out["excluded_days"] = series.excluded;
  const qualified_days total = qualified_in(series);
  out["provisional_days"] = total.provisional;
  out["estimated_days"] = total.estimated;
  out["ice_days"] = total.ice;
  return out;
}

// Annual minima given as they are: years ascending, minima 0 or above.
py::dict analyse_minima(const std::vector<long long>& years, const std::vector<double>& minima, int n_days,
                        std::vector<double> recurrence, int min_years, const std::string& limits,
                        std::optional<long long> region, std::optional<double> area, std::optional<double> slope,
                        std::optional<double> precip, std::optional<double> pct1, std::optional<double> pct2,
                        std::optional<double> pct3, bool extrapolate) {
  if (years.size() != minima.size()) throw py::value_error("years and minima must be of one length");
  if (years.empty()) throw py::value_error("no years given");
  std::vector<climatic_year> given;
  for (std::size_t i = 0; i < years.size(); ++i) {
    // Built before the checks so that their messages share it: index 2 of year 1999 reads
    // "years[2] (1999)".
    const std::string at = "[" + std::to_string(i) + "] (" + std::to_string(years[i]) + ")";
    if (years[i] < 1 || years[i] > 9999) throw py::value_error("years" + at + " is outside the years 1 to 9999");
    // Equal years are refused too, so a year cannot enter the fit twice.
    if (i > 0 && years[i] <= years[i - 1]) throw py::value_error("years" + at + " is not after the year before it");
    // Written as a negated comparison so that NaN, which fails every comparison, is refused along
    // with negative values. Infinity passes `>= 0.0` and needs its own test.
    if (!(minima[i] >= 0.0) || std::isinf(minima[i])) {
      throw py::value_error("minima" + at + " is not a flow of 0 or above");
    }
    climatic_year y;
    y.year = static_cast<int>(years[i]);
    // Negative zero passes the check above and equals 0.0, so this turns it into plain zero and no
    // "-0" can reach the results.
    y.minimum = minima[i] == 0.0 ? 0.0 : minima[i];
    given.push_back(y);
  }
  // The year starting on April 1, no missing days allowed and within_year false merely fill the
  // parameters for reading daily flows; the minima here are already formed.
  const gage_options options =
      options_of(n_days, 4, 1, 0, false, std::move(recurrence), min_years, limits, extrapolate);
  gage_regression regression;
  const bool basin_given = regression_given(region, area, slope, precip, pct1, pct2, pct3, options, regression);
  gage_analysis a;
  analyse_given_minima(std::move(given), options, basin_given ? &regression : nullptr, a);
  // `analyse` goes on to add the record's first and last day and its day counts; given minima have
  // no daily record to take them from.
  return result_of(a, basin_given);
}

// The part of the answer common to both analyses, so that Python finds the same keys for the
// years, the fit, the statistics and the notes.
py::dict result_of(const gage_analysis& a, bool basin_given) {
  py::dict out;
  out["years"] = years_of(a);
  out["fit"] = fit_of(a);
  out["statistics"] = statistics_of(a);
  out["note"] = analysis_note(a);
  py::list warnings;
  for (const std::string& warning : a.warnings) warnings.append(warning);
  out["warnings"] = warnings;
  out["counted_with_missing"] = counted_with_missing(a);
  out["basin_given"] = basin_given;
  // Without a basin both texts are empty. The explicit std::string() gives both arms of the
  // conditional one type.
  out["regression_status"] = basin_given ? a.regression.outcome.status : std::string();
  out["regression_note"] = basin_given ? a.regression.outcome.note : std::string();
  return out;
}

// A record file read as the gage command reads it: (first day, flows,
// qualifier bits: an empty array when no day has any), or ValueError with
// the command's message.
py::tuple read_record(const std::string& path, const std::string& date, const std::string& flow,
                      const std::string& thousands) {
  // Checked before the file is opened, so that this throw leaves no descriptor behind.
  if (!thousands.empty() && thousands != ",") throw py::value_error("thousands must be \",\" or None");
  // O_CLOEXEC keeps the descriptor from passing to a program the Python process may start
  // meanwhile.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw py::value_error(path + ": cannot open: " + std::strerror(errno));
  descriptor_input input(fd);
  daily_series series;
  record_columns columns{date, flow};
  columns.thousands = thousands.empty() ? 0 : ',';
  const record_outcome got = read_daily_record(input, columns, series);
  ::close(fd);
  // The descriptor is closed by now, so neither the throw nor the return below leaves it open. The
  // system's error is taken from input.error because close may change errno.
  if (got.faulty()) {
    // A line number above 0 goes between path and message, as in "flows.csv:12: ..."; otherwise
    // the message follows the path directly.
    std::string message = path + (got.line > 0 ? ":" + std::to_string(got.line) : std::string()) + ": " + got.message;
    if (got.read_failed) message += std::string(": ") + std::strerror(input.error);
    throw py::value_error(message);
  }
  // The flows are copied into an array NumPy owns, since `series` ends with this function.
  py::array_t<double> flows(static_cast<py::ssize_t>(series.flows.size()));
  std::memcpy(flows.mutable_data(), series.flows.data(), series.flows.size() * sizeof(double));
  py::array_t<std::uint8_t> qualifiers(static_cast<py::ssize_t>(series.qualifiers.size()));
  // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
  if (!series.qualifiers.empty())
    std::memcpy(qualifiers.mutable_data(), series.qualifiers.data(), series.qualifiers.size());
  return py::make_tuple(series.first_day, flows, qualifiers);
}

}  // namespace

// The py::arg names are the keywords Python callers use, and they are matched to the C++
// parameters by position. Swapping two of the same type would still compile but exchange their
// values, so change both lists together.
PYBIND11_MODULE(_gage_core, module) {
  module.doc() = "The q7est gage analysis: annual minima, the at-site fit and its weighting.";
  // No argument has a default here, so the caller passes each one; None is accepted for the
  // region, the basin values and the shares, which are optionals.
  module.def("analyse", &analyse, py::arg("days"), py::arg("flows"), py::arg("qualifiers"),
             py::arg("exclude_qualifiers"), py::arg("n_days"), py::arg("start_month"), py::arg("start_day"),
             py::arg("allow_missing"), py::arg("within_year"), py::arg("recurrence"), py::arg("min_years"),
             py::arg("limits"), py::arg("region"), py::arg("area"), py::arg("slope"), py::arg("precip"),
             py::arg("pct_region1"), py::arg("pct_region2"), py::arg("pct_region3"), py::arg("extrapolate"),
             "Day numbers (days since 1970-01-01) and flows (NaN: missing): a dict of the years, "
             "the fit, each statistic and the notes.");
  module.def("analyse_minima", &analyse_minima, py::arg("years"), py::arg("minima"), py::arg("n_days"),
             py::arg("recurrence"), py::arg("min_years"), py::arg("limits"), py::arg("region"), py::arg("area"),
             py::arg("slope"), py::arg("precip"), py::arg("pct_region1"), py::arg("pct_region2"),
             py::arg("pct_region3"), py::arg("extrapolate"),
             "Annual minima given as they are (years ascending, zero years included): the dict of analyse.");
  module.def("grubbs_beck_k", &grubbs_beck_k, py::arg("n"),
             "The 10 percent critical value K_N of the Grubbs-Beck low-outlier test.");
  module.def("read_record", &read_record, py::arg("path"), py::arg("date") = "", py::arg("flow") = "",
             py::arg("thousands") = "",
             "A record file as the gage command reads it: (first day number, float64 flows, uint8 qualifier bits).");
  // Returns one entry for each cell, in the same order; the vector reaches Python as a list of
  // ints, not as an array.
  module.def(
      "qualifier_bits_of",
      [](const std::vector<std::string>& cells) {
        std::vector<std::uint8_t> bits;
        bits.reserve(cells.size());
        for (const std::string& cell : cells) bits.push_back(qualifier_bits(cell));
        return bits;
      },
      py::arg("cells"), "The qualifier bits of each cell's codes (\"A:e\" -> 2).");
  module.def("flows_of_text", &flows_of_text, py::arg("cells"), py::arg("thousands") = "",
             "Flows given as text (None: missing), read as a record's flow cells: (float64 flows, uint8 qualifier "
             "bits).");
  module.def("frequency_factor", &frequency_factor, py::arg("skew"), py::arg("p"),
             "K(G, p): the Pearson type III quantile of mean 0, sd 1 and skew G.");
  module.def("normal_quantile", &normal_quantile, py::arg("p"));
  // A lambda because the confidence_factors struct is not registered with Python; its two members
  // go out as a plain tuple, and the method's name is read by limits_of.
  module.def(
      "confidence_factors",
      [](double k, int n, const std::string& limits) {
        const confidence_factors f = confidence_factors_of(k, n, limits_of(limits));
        return py::make_tuple(f.lower, f.upper);
      },
      py::arg("k"), py::arg("n"), py::arg("limits") = "exact",
      "(K_L, K_U) of the 90 percent confidence limits: from the noncentral t (exact) or its approximation.");
}
