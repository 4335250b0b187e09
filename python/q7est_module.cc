// q7est._core: the estimates of the program's own core and the batch's
// statuses and notes, for Python. The package (python/q7est) checks the
// arguments' types and shapes; this module takes numbers and contiguous
// arrays.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/site_estimate.h"

namespace py = pybind11;

namespace {

constexpr float not_estimated = std::numeric_limits<float>::quiet_NaN();

// The six results of a site as the package gives them: NaN when refused.
region_estimates results_of(const site_outcome& outcome) {
  if (outcome.estimated) return outcome.results;
  constexpr flow_estimate none{not_estimated, not_estimated, not_estimated};
  return {none, none};
}

// Regions the package lets through are whole numbers of at most 2^53 or NaN;
// anything else ends up here as a region that names no region.
long long region_number_of(double region) {
  constexpr double largest = 9007199254740992.0;  // 2^53
  return static_cast<long long>(std::fmax(-largest, std::fmin(largest, region)));
}

// A share as the batch holds it: NaN (not given) is 0; a share it could use
// is rounded to 32 bits, as the batch rounds the decimal it reads; a share
// it refuses (below 0, above 100) stays as given, so that the status shows
// the number the caller gave rather than its 32-bit neighbour.
//   NaN -> 0,  40.6 -> 40.599998474121094 (float 40.6),  -0.1 -> -0.1
double share_of(double given) {
  if (std::isnan(given)) return 0.0;
  if (!(std::fabs(given) <= std::numeric_limits<float>::max())) return given;
  const float rounded = static_cast<float>(given);
  return rounded >= 0.0f && rounded <= 100.0f ? double{rounded} : given;
}

// One site as the package hands it over: NaN for a value not given.
struct site_numbers {
  double region;
  float area, slope, precip;
  std::array<double, 3> shares;  // percent in regions 1, 2, 3
};

// One site: the six results (NaN when refused) and, in `outcome`, status,
// note and p_zero. A region not given (NaN) is the batch's empty region
// field; a site with any share given is a basin across regions. The outcome
// is the caller's, so that its strings keep their room from site to site.
void estimate_one(const site_numbers& site, const estimate_options& options, region_estimates& out,
                  site_outcome& outcome) {
  const std::optional<long long> region_number =
      std::isnan(site.region) ? std::nullopt
                              : std::optional<long long>(region_number_of(site.region));
  bool across = false;
  region_shares shares{};
  for (std::size_t i = 0; i < shares.size(); ++i) {
    across |= !std::isnan(site.shares[i]);
    shares[i] = share_of(site.shares[i]);
  }
  estimate_numbers(region_number, site.area, site.slope, site.precip, across ? &shares : nullptr,
                   options, outcome);
  out = results_of(outcome);
}

// A site's results as Python sees them: a float widens to a double exactly.
py::tuple outcome_tuple(const region_estimates& out, const site_outcome& outcome) {
  return py::make_tuple(double{out.q72.value}, double{out.q72.lower}, double{out.q72.upper},
                        double{out.q710.value}, double{out.q710.lower}, double{out.q710.upper},
                        outcome.status, outcome.note, outcome.p_zero);
}

// The values come as Python floats and are rounded to 32 bits here, as the
// batch rounds the decimals it reads.
py::tuple estimate_site_numbers(double region, double area, double slope, double precip,
                                bool extrapolate, double pct_region1, double pct_region2,
                                double pct_region3) {
  region_estimates out{};
  site_outcome outcome;
  estimate_one({region, static_cast<float>(area), static_cast<float>(slope),
                static_cast<float>(precip), {pct_region1, pct_region2, pct_region3}},
               estimate_options{extrapolate}, out, outcome);
  return outcome_tuple(out, outcome);
}

// One site given as the texts of its CSV fields, read by the batch's own
// rules: what the batch writes for the same row.
py::tuple estimate_site_fields(const std::string& region, const std::string& area,
                               const std::string& slope, const std::string& precip,
                               const std::string& pct_region1, const std::string& pct_region2,
                               const std::string& pct_region3, bool extrapolate) {
  site_outcome outcome;
  estimate_site({region, area, slope, precip, {pct_region1, pct_region2, pct_region3}},
                estimate_options{extrapolate}, outcome);
  return outcome_tuple(results_of(outcome), outcome);
}

// Statuses repeat ("ok", the same refusal row after row), and so do many
// notes; but a note holds the site's numbers (a probability, the shares, how
// far a value lies outside its range), so that a million sites may have
// nearly a million notes. Each site gets the number of its text in a table
// of distinct texts, made while the sites are computed, without the
// interpreter's lock and without a Python object. The texts stand end to end
// in one buffer, found again through an open-addressing index of their
// numbers: a few bytes beyond the text itself for each distinct text, and
// memory that grows by doubling rather than once a site.
class text_table {
 public:
  text_table() : slots_(64, empty_slot) { starts_.push_back(0); }

  std::int32_t number_of(std::string_view text) {
    std::size_t slot = std::hash<std::string_view>{}(text) & (slots_.size() - 1);
    while (slots_[slot] != empty_slot) {
      if (text_of(slots_[slot]) == text) return slots_[slot];
      slot = (slot + 1) & (slots_.size() - 1);
    }
    const auto number = static_cast<std::int32_t>(size());
    chars_.append(text);
    starts_.push_back(chars_.size());
    slots_[slot] = number;
    // At most half full, so that a search ends soon at an empty slot.
    if (2 * size() > slots_.size()) grow();
    return number;
  }

  std::size_t size() const { return starts_.size() - 1; }
  std::string_view text_of(std::int32_t number) const {
    const auto index = static_cast<std::size_t>(number);
    return std::string_view(chars_).substr(starts_[index], starts_[index + 1] - starts_[index]);
  }

 private:
  static constexpr std::int32_t empty_slot = -1;

  void grow() {
    std::vector<std::int32_t> larger(2 * slots_.size(), empty_slot);
    for (std::size_t number = 0; number < size(); ++number) {
      const auto n = static_cast<std::int32_t>(number);
      std::size_t slot = std::hash<std::string_view>{}(text_of(n)) & (larger.size() - 1);
      while (larger[slot] != empty_slot) slot = (slot + 1) & (larger.size() - 1);
      larger[slot] = n;
    }
    slots_.swap(larger);
  }

  std::string chars_;
  std::vector<std::size_t> starts_;   // text n is chars_[starts_[n], starts_[n + 1])
  std::vector<std::int32_t> slots_;   // a power of two in size
};

py::list texts_of(const text_table& table) {
  py::list texts;
  for (std::size_t number = 0; number < table.size(); ++number) {
    const std::string_view text = table.text_of(static_cast<std::int32_t>(number));
    texts.append(py::str(text.data(), text.size()));
  }
  return texts;
}

using region_array = py::array_t<double, py::array::c_style>;
using value_array = py::array_t<float, py::array::c_style>;
using share_array = py::array_t<double, py::array::c_style>;

// Sites in arrays of equal length (the package has checked): a tuple of the
// six result arrays, the status number of each site and the status texts,
// the note number of each site and the note texts, and p_zero.
py::tuple estimate_site_arrays(const region_array& region, const value_array& area,
                               const value_array& slope, const value_array& precip,
                               bool extrapolate, const share_array& pct_region1,
                               const share_array& pct_region2, const share_array& pct_region3) {
  const py::ssize_t count = region.size();
  bool same_shape = region.ndim() == 1;
  for (const value_array* values : {&area, &slope, &precip}) {
    same_shape &= values->ndim() == 1 && values->size() == count;
  }
  for (const share_array* shares : {&pct_region1, &pct_region2, &pct_region3}) {
    same_shape &= shares->ndim() == 1 && shares->size() == count;
  }
  if (!same_shape) {
    throw py::value_error("the arrays must be one-dimensional and of the same length");
  }
  std::vector<value_array> columns;
  for (int column = 0; column < 6; ++column) columns.emplace_back(count);
  py::array_t<std::int32_t> status_numbers(count);
  py::array_t<std::int32_t> note_numbers(count);
  py::array_t<double> p_zero(count);

  const double* regions = region.data();
  const float* areas = area.data();
  const float* slopes = slope.data();
  const float* precips = precip.data();
  const double* shares[3] = {pct_region1.data(), pct_region2.data(), pct_region3.data()};
  float* out[6];
  for (int column = 0; column < 6; ++column) out[column] = columns[column].mutable_data();
  std::int32_t* statuses = status_numbers.mutable_data();
  std::int32_t* notes = note_numbers.mutable_data();
  double* p_zeros = p_zero.mutable_data();
  text_table status_table;
  text_table note_table;
  {
    py::gil_scoped_release unlocked;
    const estimate_options options{extrapolate};
    site_outcome outcome;
    // "ok" is status 0 and the empty note is note 0, whether or not any site
    // has them: the commonest texts need no search.
    const std::int32_t ok = status_table.number_of("ok");
    const std::int32_t no_note = note_table.number_of("");
    region_estimates results{};
    for (py::ssize_t site = 0; site < count; ++site) {
      estimate_one({regions[site], areas[site], slopes[site], precips[site],
                    {shares[0][site], shares[1][site], shares[2][site]}},
                   options, results, outcome);
      out[0][site] = results.q72.value;
      out[1][site] = results.q72.lower;
      out[2][site] = results.q72.upper;
      out[3][site] = results.q710.value;
      out[4][site] = results.q710.lower;
      out[5][site] = results.q710.upper;
      statuses[site] = outcome.status == "ok" ? ok : status_table.number_of(outcome.status);
      notes[site] = outcome.note.empty() ? no_note : note_table.number_of(outcome.note);
      p_zeros[site] = outcome.p_zero;
    }
  }
  return py::make_tuple(columns[0], columns[1], columns[2], columns[3], columns[4], columns[5],
                        status_numbers, texts_of(status_table), note_numbers,
                        texts_of(note_table), p_zero);
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The q7est estimating core and the batch's site statuses and notes.";
  constexpr double not_given = std::numeric_limits<double>::quiet_NaN();
  module.def("estimate_site", &estimate_site_numbers, py::arg("region"), py::arg("area"),
             py::arg("slope"), py::arg("precip"), py::arg("extrapolate") = false,
             py::arg("pct_region1") = not_given, py::arg("pct_region2") = not_given,
             py::arg("pct_region3") = not_given,
             "One site as numbers (NaN for a value not given): "
             "(q72, q72_lo, q72_hi, q710, q710_lo, q710_hi, status, note, p_zero).");
  module.def("estimate_fields", &estimate_site_fields, py::arg("region"), py::arg("area"),
             py::arg("slope"), py::arg("precip"), py::arg("pct_region1") = "",
             py::arg("pct_region2") = "", py::arg("pct_region3") = "",
             py::arg("extrapolate") = false,
             "One site as the texts of its batch CSV fields, read as the batch reads them: "
             "(q72, q72_lo, q72_hi, q710, q710_lo, q710_hi, status, note, p_zero).");
  // No conversion: the package hands over arrays of exactly these types.
  module.def("estimate_sites", &estimate_site_arrays, py::arg("region").noconvert(),
             py::arg("area").noconvert(), py::arg("slope").noconvert(),
             py::arg("precip").noconvert(), py::arg("extrapolate"),
             py::arg("pct_region1").noconvert(), py::arg("pct_region2").noconvert(),
             py::arg("pct_region3").noconvert(),
             "Sites as a float64 region array, float32 value arrays and float64 share "
             "arrays (NaN: not given) of one length: (six float32 result arrays, status "
             "numbers, status texts, note numbers, note texts, float64 p_zero).");
}
