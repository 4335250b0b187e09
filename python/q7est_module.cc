// q7est._core: the estimates of the program's own core and the batch's
// statuses, for Python. The package (python/q7est) checks the arguments'
// types and shapes; this module takes numbers and contiguous arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "batch/site_estimate.h"

namespace py = pybind11;

namespace {

constexpr float not_estimated = std::numeric_limits<float>::quiet_NaN();

// The six results of one site, in the order of the package's columns.
struct six_results {
  float q72, q72_lo, q72_hi, q710, q710_lo, q710_hi;
};

// Regions the package lets through are whole numbers of at most 2^53 or NaN;
// anything else ends up here as a region that names no region.
long long region_number_of(double region) {
  constexpr double largest = 9007199254740992.0;  // 2^53
  return static_cast<long long>(std::fmax(-largest, std::fmin(largest, region)));
}

// One site: the six results (NaN when refused) and, in `outcome`, the
// status. A region not given (NaN) is the batch's empty region field. The
// outcome is the caller's, so that its strings keep their room from site to
// site.
bool estimate_one(double region, float area, float slope, float precip, six_results& out,
                  site_outcome& outcome) {
  const std::optional<long long> region_number =
      std::isnan(region) ? std::nullopt : std::optional<long long>(region_number_of(region));
  estimate_numbers(region_number, area, slope, precip, nullptr, {}, outcome);
  if (!outcome.estimated) {
    out = {not_estimated, not_estimated, not_estimated,
           not_estimated, not_estimated, not_estimated};
    return false;
  }
  const site_results& r = outcome.results;
  out = {r.q72, r.q72lo, r.q72hi, r.q710, r.q710lo, r.q710hi};
  return true;
}

// The values come as Python floats and are rounded to 32 bits here, as the
// batch rounds the decimals it reads.
py::tuple estimate_site_numbers(double region, double area, double slope, double precip) {
  six_results out{};
  site_outcome outcome;
  estimate_one(region, static_cast<float>(area), static_cast<float>(slope),
               static_cast<float>(precip), out, outcome);
  // A float widens to a double exactly: Python sees the 32-bit values.
  return py::make_tuple(double{out.q72}, double{out.q72_lo}, double{out.q72_hi},
                        double{out.q710}, double{out.q710_lo}, double{out.q710_hi},
                        outcome.status);
}

// One site given as the texts of its CSV fields, read by the batch's own
// rules: what the batch writes for the same row.
py::tuple estimate_site_fields(const std::string& region, const std::string& area,
                               const std::string& slope, const std::string& precip) {
  site_outcome outcome;
  estimate_site({region, area, slope, precip}, {}, outcome);
  site_results results = outcome.results;
  if (!outcome.estimated) {
    results = {not_estimated, not_estimated, not_estimated,
               not_estimated, not_estimated, not_estimated};
  }
  return py::make_tuple(double{results.q72}, double{results.q72lo}, double{results.q72hi},
                        double{results.q710}, double{results.q710lo}, double{results.q710hi},
                        outcome.status);
}

// Statuses repeat ("ok", the same refusal row after row): each site gets the
// number of its text in a table of distinct texts, so that no Python object
// is made while the sites are computed, without the interpreter's lock.
class status_table {
 public:
  std::int32_t number_of(const std::string& status) {
    const auto found = numbers_.find(status);
    if (found != numbers_.end()) return found->second;
    const auto number = static_cast<std::int32_t>(texts_.size());
    texts_.push_back(status);
    numbers_.emplace(status, number);
    return number;
  }
  const std::vector<std::string>& texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
  std::unordered_map<std::string, std::int32_t> numbers_;
};

using region_array = py::array_t<double, py::array::c_style>;
using value_array = py::array_t<float, py::array::c_style>;

// Sites in arrays of equal length (the package has checked): a tuple of the
// six result arrays, the status number of each site and the status texts.
py::tuple estimate_site_arrays(const region_array& region, const value_array& area,
                               const value_array& slope, const value_array& precip) {
  const py::ssize_t count = region.size();
  if (region.ndim() != 1 || area.ndim() != 1 || slope.ndim() != 1 || precip.ndim() != 1 ||
      area.size() != count || slope.size() != count || precip.size() != count) {
    throw py::value_error("the arrays must be one-dimensional and of the same length");
  }
  std::vector<value_array> columns;
  for (int column = 0; column < 6; ++column) columns.emplace_back(count);
  py::array_t<std::int32_t> numbers(count);

  const double* regions = region.data();
  const float* areas = area.data();
  const float* slopes = slope.data();
  const float* precips = precip.data();
  float* out[6];
  for (int column = 0; column < 6; ++column) out[column] = columns[column].mutable_data();
  std::int32_t* status_numbers = numbers.mutable_data();
  status_table table;
  {
    py::gil_scoped_release unlocked;
    site_outcome outcome;
    // "ok" is number 0 whether or not any site is estimated.
    const std::int32_t ok = table.number_of("ok");
    six_results results{};
    for (py::ssize_t site = 0; site < count; ++site) {
      estimate_one(regions[site], areas[site], slopes[site], precips[site], results, outcome);
      out[0][site] = results.q72;
      out[1][site] = results.q72_lo;
      out[2][site] = results.q72_hi;
      out[3][site] = results.q710;
      out[4][site] = results.q710_lo;
      out[5][site] = results.q710_hi;
      status_numbers[site] = outcome.status == "ok" ? ok : table.number_of(outcome.status);
    }
  }
  py::list texts;
  for (const std::string& text : table.texts()) texts.append(py::str(text));
  return py::make_tuple(columns[0], columns[1], columns[2], columns[3], columns[4], columns[5],
                        numbers, texts);
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The q7est estimating core and the batch's site statuses.";
  module.def("estimate_site", &estimate_site_numbers, py::arg("region"), py::arg("area"),
             py::arg("slope"), py::arg("precip"),
             "One site as numbers (NaN for a value not given): "
             "(q72, q72_lo, q72_hi, q710, q710_lo, q710_hi, status).");
  module.def("estimate_fields", &estimate_site_fields, py::arg("region"), py::arg("area"),
             py::arg("slope"), py::arg("precip"),
             "One site as the texts of its batch CSV fields, read as the batch reads them: "
             "(q72, q72_lo, q72_hi, q710, q710_lo, q710_hi, status).");
  // No conversion: the package hands over arrays of exactly these types.
  module.def("estimate_sites", &estimate_site_arrays, py::arg("region").noconvert(),
             py::arg("area").noconvert(), py::arg("slope").noconvert(),
             py::arg("precip").noconvert(),
             "Sites as a float64 region array and float32 value arrays of one length: "
             "(six float32 result arrays, status numbers, status texts).");
}
