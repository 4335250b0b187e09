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
#include "gage/gage_analysis.h"
#include "gage/record_reader.h"

namespace py = pybind11;

namespace {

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

std::string date_text(int day) {
  std::string text(iso_date_size, ' ');
  write_iso_date(text.data(), day);
  return text;
}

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

double none_as_nan(const std::optional<double>& value) { return value ? *value : std::nan(""); }

// The record as two arrays of one length, day numbers and flows, made a
// series as the record reader makes one; ValueError with the first fault.
daily_series series_of_arrays(const py::array_t<std::int64_t, py::array::c_style | py::array::forcecast>& days,
                              const py::array_t<double, py::array::c_style | py::array::forcecast>& flows) {
  if (days.ndim() != 1 || flows.ndim() != 1 || days.shape(0) != flows.shape(0)) {
    throw py::value_error("dates and flows must be one-dimensional and of one length");
  }
  const std::size_t count = static_cast<std::size_t>(days.shape(0));
  std::vector<int> day_numbers(count);
  const std::int64_t* d = days.data();
  for (std::size_t i = 0; i < count; ++i) {
    // Day numbers of years 0001 to 9999, the dates the record reader takes.
    if (d[i] < -719162 || d[i] > 2932896)
      throw py::value_error("dates[" + std::to_string(i) + "] is outside the years 1 to 9999");
    day_numbers[i] = static_cast<int>(d[i]);
  }
  daily_series series;
  std::size_t refused = 0;
  const day_verdict verdict = series_of(day_numbers, std::span<const double>(flows.data(), count), series, refused);
  if (verdict != day_verdict::added) {
    const std::string what = verdict == day_verdict::negative ? "flows" : "dates";
    throw py::value_error(what + "[" + std::to_string(refused) + "] (" + date_text(day_numbers[refused]) + ") " +
                          refusal_of(verdict));
  }
  if (series.flows.empty()) throw py::value_error("the record has no days");
  return series;
}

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
    row["minimum"] = y.verdict == year_verdict::counted ? y.minimum : std::nan("");
    row["minimum_day"] = y.minimum_day;
    years.append(row);
  }
  return years;
}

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

py::dict analyse(py::array_t<std::int64_t, py::array::c_style | py::array::forcecast> days,
                 py::array_t<double, py::array::c_style | py::array::forcecast> flows, int n_days, int start_month,
                 int start_day, int allow_missing, std::vector<double> recurrence, int min_years,
                 std::optional<long long> region, std::optional<double> area, std::optional<double> slope,
                 std::optional<double> precip, std::optional<double> pct1, std::optional<double> pct2,
                 std::optional<double> pct3, bool extrapolate) {
  const daily_series series = series_of_arrays(days, flows);
  gage_options options;
  options.minima.days = n_days;
  options.minima.start_month = start_month;
  options.minima.start_day = start_day;
  options.minima.allow_missing = allow_missing;
  options.fit.recurrence = std::move(recurrence);
  options.fit.min_years = min_years;
  options.regression.extrapolate = extrapolate;

  const bool basin_given = region || area || slope || precip || pct1 || pct2 || pct3;
  gage_regression regression;
  if (basin_given) {
    gage_basin basin;
    basin.region = region;
    basin.area = static_cast<float>(none_as_nan(area));
    basin.slope = static_cast<float>(none_as_nan(slope));
    basin.precip = static_cast<float>(none_as_nan(precip));
    if (pct1 || pct2 || pct3) basin.shares = region_shares{pct1.value_or(0.0), pct2.value_or(0.0), pct3.value_or(0.0)};
    regression_of(basin, options.regression, regression);
  }
  gage_analysis a;
  analyse_gage(series, options, basin_given ? &regression : nullptr, a);

  py::dict out;
  out["first_day"] = series.first_day;
  out["last_day"] = series.last_day();
  out["missing_days"] = series.listed_missing + series.gap_days;
  out["years"] = years_of(a);
  out["fit"] = fit_of(a);
  out["statistics"] = statistics_of(a);
  out["note"] = a.note;
  out["basin_given"] = basin_given;
  out["regression_status"] = basin_given ? a.regression.outcome.status : std::string();
  out["regression_note"] = basin_given ? a.regression.outcome.note : std::string();
  return out;
}

// A record file read as the gage command reads it: (first day, flows), or
// ValueError with the command's message.
py::tuple read_record(const std::string& path, const std::string& date, const std::string& flow) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw py::value_error(path + ": cannot open: " + std::strerror(errno));
  descriptor_input input(fd);
  daily_series series;
  const record_outcome got = read_daily_record(input, {date, flow}, series);
  ::close(fd);
  if (got.faulty()) {
    std::string message = path + (got.line > 0 ? ":" + std::to_string(got.line) : std::string()) + ": " + got.message;
    if (got.read_failed) message += std::string(": ") + std::strerror(input.error);
    throw py::value_error(message);
  }
  py::array_t<double> flows(static_cast<py::ssize_t>(series.flows.size()));
  std::memcpy(flows.mutable_data(), series.flows.data(), series.flows.size() * sizeof(double));
  return py::make_tuple(series.first_day, flows);
}

}  // namespace

PYBIND11_MODULE(_gage_core, module) {
  module.doc() = "The q7est gage analysis: annual minima, the at-site fit and its weighting.";
  module.def("analyse", &analyse, py::arg("days"), py::arg("flows"), py::arg("n_days"), py::arg("start_month"),
             py::arg("start_day"), py::arg("allow_missing"), py::arg("recurrence"), py::arg("min_years"),
             py::arg("region"), py::arg("area"), py::arg("slope"), py::arg("precip"), py::arg("pct_region1"),
             py::arg("pct_region2"), py::arg("pct_region3"), py::arg("extrapolate"),
             "Day numbers (days since 1970-01-01) and flows (NaN: missing): a dict of the years, "
             "the fit, each statistic and the notes.");
  module.def("read_record", &read_record, py::arg("path"), py::arg("date") = "", py::arg("flow") = "",
             "A record file as the gage command reads it: (first day number, float64 flows).");
  module.def("frequency_factor", &frequency_factor, py::arg("skew"), py::arg("p"),
             "K(G, p): the Pearson type III quantile of mean 0, sd 1 and skew G.");
  module.def("normal_quantile", &normal_quantile, py::arg("p"));
  module.def(
      "confidence_factors",
      [](double k, int n) {
        const confidence_factors f = confidence_factors_of(k, n);
        return py::make_tuple(f.lower, f.upper);
      },
      py::arg("k"), py::arg("n"), "(K_L, K_U) of the 90 percent confidence limits.");
}
