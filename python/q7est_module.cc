// q7est._core: the estimates of the program's own core and the batch's
// statuses and notes, for Python. The package (python/q7est) checks the
// arguments' types and shapes; this module takes numbers, one-dimensional
// arrays of exactly the types it names, and, for rows given as text, lists of
// str and float.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site/column_names.h"
#include "numbers/number_text.h"
#include "site/site_estimate.h"
#include "console/fixed_field.h"
#include "table_columns.h"
#include "table_records.h"
#include "text_table.h"
#include "number_column.h"
#include "thread_runs.h"

#ifndef Q7EST_VERSION
#error "Q7EST_VERSION must be defined by the build (the project's version)"
#endif

namespace py = pybind11;

namespace {

constexpr float not_estimated = std::numeric_limits<float>::quiet_NaN();
constexpr double not_given = std::numeric_limits<double>::quiet_NaN();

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

// One site as the package hands it over: NaN for a value not given; no
// shares at all when the call gives none.
struct site_numbers {
  double region;
  float area, slope, precip;
  const std::array<double, 3>* shares;  // percent in regions 1, 2, 3, or null
};

// One site: the six results (NaN when refused) and, in `outcome`, status,
// note and p_zero. A region not given (NaN) is the batch's empty region
// field; a site with any share given is a basin across regions. The outcome
// is the caller's, so that its strings keep their room from site to site.
void estimate_one(const site_numbers& site, const estimate_options& options, region_estimates& out,
                  site_outcome& outcome) {
  const std::optional<long long> region_number =
      std::isnan(site.region) ? std::nullopt : std::optional<long long>(region_number_of(site.region));
  bool across = false;
  region_shares shares{};
  if (site.shares != nullptr) {
    for (std::size_t i = 0; i < shares.size(); ++i) {
      across |= !std::isnan((*site.shares)[i]);
      shares[i] = share_of((*site.shares)[i]);
    }
  }
  estimate_numbers(region_number, site.area, site.slope, site.precip, across ? &shares : nullptr, options, outcome);
  out = results_of(outcome);
}

// A site's results as Python sees them: a float widens to a double exactly.
py::tuple outcome_tuple(const region_estimates& out, const site_outcome& outcome) {
  return py::make_tuple(double{out.q72.value}, double{out.q72.lower}, double{out.q72.upper}, double{out.q710.value},
                        double{out.q710.lower}, double{out.q710.upper}, outcome.status, outcome.note, outcome.p_zero);
}

// The values come as Python floats and are rounded to 32 bits here, as the
// batch rounds the decimals it reads.
py::tuple estimate_site_numbers(double region, double area, double slope, double precip, bool extrapolate,
                                double pct_region1, double pct_region2, double pct_region3) {
  region_estimates out{};
  site_outcome outcome;
  const std::array<double, 3> shares{pct_region1, pct_region2, pct_region3};
  estimate_one({region, static_cast<float>(area), static_cast<float>(slope), static_cast<float>(precip), &shares},
               estimate_options{extrapolate}, out, outcome);
  return outcome_tuple(out, outcome);
}

// One site given as the texts of its CSV fields, read by the batch's own
// rules: what the batch writes for the same row (with decimal_comma, what
// the batch's --decimal-comma writes).
py::tuple estimate_site_fields(const std::string& region, const std::string& area, const std::string& slope,
                               const std::string& precip, const std::string& pct_region1,
                               const std::string& pct_region2, const std::string& pct_region3, bool extrapolate,
                               bool decimal_comma) {
  site_outcome outcome;
  estimate_site({region, area, slope, precip, {pct_region1, pct_region2, pct_region3}},
                estimate_options{extrapolate, decimal_comma}, outcome);
  return outcome_tuple(results_of(outcome), outcome);
}

py::list texts_of(const text_table& table) {
  py::list texts;
  for (std::size_t number = 0; number < table.size(); ++number) {
    const std::string_view text = table.text_of(number);
    texts.append(py::str(text.data(), text.size()));
  }
  return texts;
}

// The tables of one run of sites, with how many sites have each text: "ok"
// is status 0 and the empty note is note 0, whether or not any site has
// them, so that the commonest texts need no search.
struct site_texts {
  text_table statuses;
  text_table notes;
  std::vector<py::ssize_t> status_counts{0};
  std::vector<py::ssize_t> note_counts{0};
  site_texts() {
    statuses.number_of("ok");
    notes.number_of("");
  }
  void add(const site_outcome& outcome, std::int32_t& status, std::int32_t& note) {
    status = outcome.status == "ok" ? 0 : statuses.number_of(outcome.status);
    note = outcome.note.empty() ? 0 : notes.number_of(outcome.note);
    status_counts.resize(statuses.size());
    note_counts.resize(notes.size());
    ++status_counts[static_cast<std::size_t>(status)];
    ++note_counts[static_cast<std::size_t>(note)];
  }
  void give_up() {
    statuses = text_table();
    notes = text_table();
    status_counts = {};
    note_counts = {};
  }
};

// Where each site's number into its texts goes: an int32 array, or the
// 8-byte slots of the array of str objects it becomes, which hold the
// number in their first 4 bytes until settle_numbers puts the text's object
// in its place, so that no int32 array is made for them.
struct number_slots {
  std::int32_t* first = nullptr;
  py::ssize_t step = 1;  // in int32s
  std::int32_t& operator[](py::ssize_t site) const { return first[site * step]; }
};

// Where the results of the sites go.
struct result_arrays {
  std::array<float*, 6> values;
  number_slots statuses;
  number_slots notes;
  double* p_zeros;
};

// The columns of the sites as given, each converted one value at a time as
// its site is estimated: no converted copy of a whole column is made.
struct site_columns {
  number_column region, area, slope, precip;
  std::optional<std::array<number_column, 3>> shares;  // none when no share is given
};

// A value as the numbers' path holds it: rounded to 32 bits, beyond the
// 32-bit range an infinity.
float float_of(double number) {
  constexpr double overflow = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  if (std::fabs(number) >= overflow)
    return number > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
  return static_cast<float>(number);
}

// A run of sites takes about 15 ms on one core: short enough that an
// interrupt is seen within a fraction of a second, long enough that the
// check, the interpreter's lock taken and given back, costs nothing.
constexpr py::ssize_t run_sites = 1 << 16;

struct site_range {
  py::ssize_t begin, end;
};

site_range range_of_run(std::size_t run, py::ssize_t count) {
  const py::ssize_t begin = static_cast<py::ssize_t>(run) * run_sites;
  return {begin, std::min(count, begin + run_sites)};
}

// Sites [begin, end): their results, and their statuses and notes numbered
// in `texts`, the run's own table.
void estimate_run(const site_columns& sites, const estimate_options& options, site_range range,
                  const result_arrays& out, site_texts& texts, site_outcome& outcome) {
  region_estimates results{};
  std::array<double, 3> shares{};
  for (py::ssize_t site = range.begin; site < range.end; ++site) {
    if (sites.shares) {
      for (std::size_t i = 0; i < shares.size(); ++i) shares[i] = (*sites.shares)[i][site];
    }
    estimate_one({sites.region[site], float_of(sites.area[site]), float_of(sites.slope[site]),
                  float_of(sites.precip[site]), sites.shares ? &shares : nullptr},
                 options, results, outcome);
    out.values[0][site] = results.q72.value;
    out.values[1][site] = results.q72.lower;
    out.values[2][site] = results.q72.upper;
    out.values[3][site] = results.q710.value;
    out.values[4][site] = results.q710.lower;
    out.values[5][site] = results.q710.upper;
    texts.add(outcome, out.statuses[site], out.notes[site]);
    out.p_zeros[site] = outcome.p_zero;
  }
}

// The distinct texts of the whole call as str objects, each site's
// reference to its text counted. Texts are first numbered as the runs that
// hold them are read, in whatever order the runs end; `put_in_order` then
// numbers them in the order they first appear, as one thread going through
// the sites would, so that the numbers are the same whatever the number of
// threads.
struct whole_texts {
  text_table index{false};        // views of the str objects' own characters
  std::vector<py::object> found;  // by the number of finding
  std::vector<py::ssize_t> counts;
  py::list texts;                  // in order, once put in order
  std::vector<PyObject*> objects;  // the same

  explicit whole_texts(std::string_view first) { number_of(first); }

  std::int32_t number_of(std::string_view text) {
    if (const std::optional<std::int32_t> number = index.find(text)) return *number;
    py::str object(text.data(), text.size());
    Py_ssize_t size = 0;
    const char* characters = PyUnicode_AsUTF8AndSize(object.ptr(), &size);
    if (characters == nullptr) throw py::error_already_set();
    found.push_back(std::move(object));
    counts.push_back(0);
    return index.add({characters, static_cast<std::size_t>(size)});
  }

  // `numbers[run][n]`, the number of finding of run's text n, becomes the
  // number in order of first appearance; a run whose numbers are then its
  // own gets an empty map.
  void put_in_order(std::vector<std::vector<std::int32_t>>& numbers) {
    std::vector<std::int32_t> in_order(found.size(), -1);
    std::int32_t next = 0;
    for (std::vector<std::int32_t>& run : numbers) {
      bool same = true;
      for (std::size_t number = 0; number < run.size(); ++number) {
        std::int32_t& ordered = in_order[static_cast<std::size_t>(run[number])];
        if (ordered < 0) ordered = next++;
        run[number] = ordered;
        same &= ordered == static_cast<std::int32_t>(number);
      }
      if (same) run = {};
    }
    // The first text ("ok" or "") when there is no site at all.
    for (std::int32_t& ordered : in_order) {
      if (ordered < 0) ordered = next++;
    }
    std::vector<py::ssize_t> ordered_counts(found.size());
    objects.assign(found.size(), nullptr);
    for (std::size_t number = 0; number < found.size(); ++number) {
      const auto place = static_cast<std::size_t>(in_order[number]);
      objects[place] = found[number].ptr();
      ordered_counts[place] = counts[number];
    }
    for (PyObject* object : objects) texts.append(py::reinterpret_borrow<py::object>(object));
    counts.swap(ordered_counts);
    index = text_table(false);
    found = {};  // the list keeps them
  }

  // Every site's reference to its text, counted at once.
  void count_references() const {
    for (std::size_t number = 0; number < objects.size(); ++number) {
      Py_SET_REFCNT(objects[number], Py_REFCNT(objects[number]) + counts[number]);
    }
  }
};

// How the numbers each run gave its texts become those of the whole call,
// by run. Runs are read as soon as they are done, with the interpreter's
// lock, and their tables given up at once: memory holds the distinct texts
// of the whole call and the tables of the runs in progress, not one table
// for every run.
struct renumbering {
  whole_texts statuses{"ok"}, notes{""};
  std::vector<std::vector<std::int32_t>> status_numbers, note_numbers;
  std::vector<bool> read;
  std::size_t runs_read = 0;

  explicit renumbering(std::size_t run_count) : status_numbers(run_count), note_numbers(run_count), read(run_count) {}

  void read_done(std::vector<site_texts>& runs, const std::vector<std::atomic<bool>>& done) {
    const auto renumber = [](const text_table& part, const std::vector<py::ssize_t>& part_counts, whole_texts& all,
                             std::vector<std::int32_t>& numbers) {
      numbers.resize(part.size());
      for (std::size_t number = 0; number < part.size(); ++number) {
        numbers[number] = all.number_of(part.text_of(number));
        all.counts[static_cast<std::size_t>(numbers[number])] += part_counts[number];
      }
    };
    for (std::size_t run = 0; run < runs.size(); ++run) {
      if (read[run] || !done[run].load(std::memory_order_acquire)) continue;
      renumber(runs[run].statuses, runs[run].status_counts, statuses, status_numbers[run]);
      renumber(runs[run].notes, runs[run].note_counts, notes, note_numbers[run]);
      runs[run].give_up();
      read[run] = true;
      ++runs_read;
    }
  }
  void put_in_order() {
    statuses.put_in_order(status_numbers);
    notes.put_in_order(note_numbers);
  }
};

// An object array of `count` NULL references (NumPy zeroes the memory of
// an array of objects), which it reads as None until they are set.
py::array empty_objects(py::ssize_t count) { return py::array(py::dtype("O"), std::vector<py::ssize_t>{count}); }

using value_array = py::array_t<float>;

void check_column(const py::array& array, py::ssize_t count) {
  if (array.ndim() != 1 || array.size() != count) {
    throw py::value_error("the arrays must be one-dimensional and of the same length");
  }
}

// The arrays of the results: the statuses and notes as int32 numbers into
// their texts, or with `objects` as arrays of str objects (see
// number_slots), which must hold nothing but NULL or their texts whenever
// they could be given up: `let_go` puts NULL back where numbers stand,
// unless the objects are all in place (`settled`).
struct result_storage {
  std::vector<value_array> columns;
  py::array statuses, notes;
  py::array_t<double> p_zero;
  bool objects;
  bool settled = false;
  result_storage(py::ssize_t count, bool as_objects)
      : statuses(as_objects ? empty_objects(count) : py::array_t<std::int32_t>(count)),
        notes(as_objects ? empty_objects(count) : py::array_t<std::int32_t>(count)),
        p_zero(count),
        objects(as_objects) {
    for (int column = 0; column < 6; ++column) columns.emplace_back(count);
  }
  result_storage(const result_storage&) = delete;
  result_storage& operator=(const result_storage&) = delete;
  ~result_storage() { let_go(); }

  result_arrays arrays() {
    result_arrays out{};
    for (std::size_t column = 0; column < 6; ++column) out.values[column] = columns[column].mutable_data();
    constexpr py::ssize_t slot_step = sizeof(PyObject*) / sizeof(std::int32_t);
    out.statuses = {static_cast<std::int32_t*>(statuses.mutable_data()), objects ? slot_step : 1};
    out.notes = {static_cast<std::int32_t*>(notes.mutable_data()), objects ? slot_step : 1};
    out.p_zeros = p_zero.mutable_data();
    return out;
  }
  PyObject** status_objects() { return objects ? static_cast<PyObject**>(statuses.mutable_data()) : nullptr; }
  PyObject** note_objects() { return objects ? static_cast<PyObject**>(notes.mutable_data()) : nullptr; }
  void let_go() {
    if (!objects || settled) return;
    std::fill_n(status_objects(), statuses.size(), nullptr);
    std::fill_n(note_objects(), notes.size(), nullptr);
    settled = true;
  }
  py::tuple tuple(const py::list& status_texts, const py::list& note_texts) {
    return py::make_tuple(columns[0], columns[1], columns[2], columns[3], columns[4], columns[5], statuses,
                          status_texts, notes, note_texts, p_zero);
  }
};

// The columns of the sites, checked to be of one length and of the types
// number_column reads. Shares not given are read as NaN from one value,
// stride 0; `share_arrays` holds those given while the columns are read.
site_columns columns_of(const std::array<py::array, 4>& given, const std::array<const py::object*, 3>& given_shares,
                        std::array<py::array, 3>& share_arrays) {
  constexpr std::array<const char*, 4> names = {"region", "area", "slope", "precip"};
  const py::ssize_t count = given[0].ndim() == 1 ? given[0].size() : -1;
  std::array<number_column, 4> columns;
  for (std::size_t i = 0; i < given.size(); ++i) {
    check_column(given[i], count);
    columns[i] = number_column::of(given[i], names[i]);
  }
  site_columns sites{columns[0], columns[1], columns[2], columns[3], std::nullopt};
  static constexpr double no_share = not_given;
  for (std::size_t i = 0; i < 3; ++i) {
    if (given_shares[i]->is_none()) continue;
    if (!py::isinstance<py::array>(*given_shares[i])) throw py::type_error("a share must be an array or None");
    share_arrays[i] = given_shares[i]->cast<py::array>();
    check_column(share_arrays[i], count);
    if (!sites.shares) {
      sites.shares.emplace();
      for (auto& share : *sites.shares) {
        share = {reinterpret_cast<const char*>(&no_share), 0, number_column::type::float64};
      }
    }
    (*sites.shares)[i] = number_column::of(share_arrays[i], "a share");
  }
  return sites;
}

// Every run of `count` sites estimated into `out`, on up to `threads`
// threads, their statuses and notes numbered in `numbering` in the order
// they first appear. False on an interrupt.
bool estimate_runs(const site_columns& sites, const estimate_options& options, py::ssize_t count, int threads,
                   const result_arrays& out, renumbering& numbering) {
  const std::size_t run_count = numbering.read.size();
  std::vector<site_texts> runs(run_count);
  std::vector<std::atomic<bool>> done(run_count);
  bool finished = false;
  {
    const py::gil_scoped_release unlocked;
    const auto estimate_a_run = [&](std::size_t run, site_outcome& outcome) {
      estimate_run(sites, options, range_of_run(run, count), out, runs[run], outcome);
      done[run].store(true, std::memory_order_release);
    };
    // Between its runs the calling thread, with the interpreter's lock for
    // the moment, looks for an interrupt and reads the runs done.
    run_window window(static_cast<std::size_t>(std::max(1, threads)));
    const auto look_in = [&] {
      const py::gil_scoped_acquire locked;
      if (PyErr_CheckSignals() != 0) return false;
      numbering.read_done(runs, done);
      window.set_read(numbering.runs_read);
      return true;
    };
    finished = for_every_run<site_outcome>(run_count, threads, estimate_a_run, look_in, &window);
  }
  if (!finished) return false;
  numbering.read_done(runs, done);
  std::vector<site_texts>().swap(runs);
  numbering.put_in_order();
  return true;
}

// Each site's number in its run's table becomes its number in the whole
// call's, and, where `status_slots` and `note_slots` are given, its text's
// object (their references not yet counted) in the slot that held it.
void settle_numbers(const renumbering& numbering, py::ssize_t count, int threads, const result_arrays& out,
                    PyObject** status_slots, PyObject** note_slots) {
  const py::gil_scoped_release unlocked;
  const bool objects = status_slots != nullptr;
  for_every_run<no_state>(
      numbering.read.size(), threads,
      [&](std::size_t run, no_state&) {
        const site_range range = range_of_run(run, count);
        const auto settle = [&](const number_slots& numbers, const std::vector<std::int32_t>& whole_numbers,
                                PyObject** site_slots, const std::vector<PyObject*>& texts) {
          for (py::ssize_t site = range.begin; site < range.end; ++site) {
            std::int32_t number = numbers[site];
            if (!whole_numbers.empty()) number = whole_numbers[static_cast<std::size_t>(number)];
            if (site_slots != nullptr) {
              site_slots[site] = texts[static_cast<std::size_t>(number)];
            } else {
              numbers[site] = number;
            }
          }
        };
        if (objects || !numbering.status_numbers[run].empty()) {
          settle(out.statuses, numbering.status_numbers[run], status_slots, numbering.statuses.objects);
        }
        if (objects || !numbering.note_numbers[run].empty()) {
          settle(out.notes, numbering.note_numbers[run], note_slots, numbering.notes.objects);
        }
      },
      [] { return true; });
}

// Sites in arrays of one length (the package has checked; an array of
// stride 0 gives its one value to every site): a tuple of the six result
// arrays, the statuses and their distinct texts, the notes and their
// distinct texts, and p_zero. The shares are None when no site has any. The
// statuses and notes are each site's number in the texts, or with `objects`
// arrays of str whose sites share one object for each text. Sites are
// computed in runs of run_sites, shared among up to `threads` threads; the
// results are the same for every number of threads.
py::tuple estimate_site_arrays(const py::array& region, const py::array& area, const py::array& slope,
                               const py::array& precip, bool extrapolate, const py::object& pct_region1,
                               const py::object& pct_region2, const py::object& pct_region3, int threads,
                               bool objects) {
  std::array<py::array, 3> share_arrays;
  const site_columns sites =
      columns_of({region, area, slope, precip}, {&pct_region1, &pct_region2, &pct_region3}, share_arrays);
  const py::ssize_t count = region.size();
  result_storage results(count, objects);
  const result_arrays out = results.arrays();
  renumbering numbering(static_cast<std::size_t>((count + run_sites - 1) / run_sites));
  if (!estimate_runs(sites, estimate_options{extrapolate}, count, threads, out, numbering)) {
    throw py::error_already_set();
  }
  settle_numbers(numbering, count, threads, out, results.status_objects(), results.note_objects());
  if (objects) {
    numbering.statuses.count_references();
    numbering.notes.count_references();
    results.settled = true;
  }
  return results.tuple(numbering.statuses.texts, numbering.notes.texts);
}

// The text of one cell of a row given as text: a str as it stands; None or
// NaN as an empty field; any other number as `write` gives it (the shortest
// text of the value as the numbers' path would hold it). `room` holds it.
template <typename Write>
std::string_view cell_text(py::handle cell, char* room, Write write) {
  if (cell.is_none()) return {};
  if (PyUnicode_Check(cell.ptr())) {
    Py_ssize_t size = 0;
    const char* text = PyUnicode_AsUTF8AndSize(cell.ptr(), &size);
    if (text == nullptr) throw py::error_already_set();
    return {text, static_cast<std::size_t>(size)};
  }
  const double number = PyFloat_AsDouble(cell.ptr());
  if (number == -1.0 && PyErr_Occurred()) throw py::error_already_set();
  if (std::isnan(number)) return {};
  return {room, static_cast<std::size_t>(write(room, number) - room)};
}

// Rows given as text (a messy sheet's column that holds "12 sq mi"): lists
// of one length, one per field, of str, float (NaN: not given) or None
// (every cell empty), read as the batch reads the texts of its fields, with
// the interpreter's lock held. The same tuple as estimate_sites.
py::tuple estimate_cell_rows(const py::object& region, const py::object& area, const py::object& slope,
                             const py::object& precip, bool extrapolate, const py::object& pct_region1,
                             const py::object& pct_region2, const py::object& pct_region3) {
  const std::array<const py::object*, 7> given = {&region,      &area,        &slope,      &precip,
                                                  &pct_region1, &pct_region2, &pct_region3};
  std::array<py::list, 7> cells;
  py::ssize_t count = -1;
  for (std::size_t field = 0; field < given.size(); ++field) {
    if (given[field]->is_none()) continue;
    cells[field] = given[field]->cast<py::list>();
    const auto size = static_cast<py::ssize_t>(cells[field].size());
    if (count >= 0 && size != count) throw py::value_error("the lists must be of one length");
    count = size;
  }
  if (count < 0) throw py::value_error("no list of cells given");
  const auto write_region = [](char* room, double number) {
    return std::to_chars(room, room + shortest_room, region_number_of(number)).ptr;
  };
  const auto write_value = [](char* room, double number) { return write_shortest(room, float_of(number)); };
  const auto write_share = [](char* room, double number) { return write_shortest(room, number); };

  result_storage results(count, false);
  const result_arrays out = results.arrays();
  site_texts texts;
  site_outcome outcome;
  const estimate_options options{extrapolate};
  std::array<std::array<char, shortest_room>, 7> room{};
  for (py::ssize_t row = 0; row < count; ++row) {
    // Text rows are a few of a sheet's, but a sheet may be all of them.
    if (row % 4096 == 4095 && PyErr_CheckSignals() != 0) throw py::error_already_set();
    std::array<std::string_view, 7> text{};
    for (std::size_t field = 0; field < given.size(); ++field) {
      if (given[field]->is_none()) continue;
      const py::handle cell = PyList_GET_ITEM(cells[field].ptr(), row);  // borrowed
      char* at = room[field].data();
      text[field] = field == 0  ? cell_text(cell, at, write_region)
                    : field < 4 ? cell_text(cell, at, write_value)
                                : cell_text(cell, at, write_share);
    }
    estimate_site({text[0], text[1], text[2], text[3], {text[4], text[5], text[6]}}, options, outcome);
    const region_estimates estimates = results_of(outcome);
    const std::array<float, 6> values = {estimates.q72.value,  estimates.q72.lower,  estimates.q72.upper,
                                         estimates.q710.value, estimates.q710.lower, estimates.q710.upper};
    for (std::size_t column = 0; column < 6; ++column) out.values[column][row] = values[column];
    texts.add(outcome, out.statuses[row], out.notes[row]);
    out.p_zeros[row] = outcome.p_zero;
  }
  return results.tuple(texts_of(texts.statuses), texts_of(texts.notes));
}

// The text the dialogue's report shows for a value, without the blanks of
// its 15-column field: its own rounding to one decimal, ties included.
std::string report_field(float value) {
  char field[15];
  fixed_field_text(value, 15, 1, field);
  std::string_view text(field, sizeof field);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

PYBIND11_MODULE(_core, module) {
  module.doc() = "The q7est estimating core and the batch's site statuses and notes.";
  module.attr("__version__") = Q7EST_VERSION;
  module.attr("RUN_SITES") = run_sites;
  // The batch's own column names, which the package does not spell again.
  const auto names = [](const auto& columns) {
    py::tuple tuple(columns.size());
    for (std::size_t i = 0; i < columns.size(); ++i) tuple[i] = py::str(columns[i].data(), columns[i].size());
    return tuple;
  };
  module.attr("RESULT_COLUMNS") = names(added_columns);
  module.attr("SHARE_COLUMNS") = names(share_columns);
  module.def("estimate_site", &estimate_site_numbers, py::arg("region"), py::arg("area"), py::arg("slope"),
             py::arg("precip"), py::arg("extrapolate") = false, py::arg("pct_region1") = not_given,
             py::arg("pct_region2") = not_given, py::arg("pct_region3") = not_given,
             "One site as numbers (NaN for a value not given): "
             "(q72, q72_lo, q72_hi, q710, q710_lo, q710_hi, status, note, p_zero).");
  module.def("estimate_fields", &estimate_site_fields, py::arg("region"), py::arg("area"), py::arg("slope"),
             py::arg("precip"), py::arg("pct_region1") = "", py::arg("pct_region2") = "", py::arg("pct_region3") = "",
             py::arg("extrapolate") = false, py::arg("decimal_comma") = false,
             "One site as the texts of its batch CSV fields, read as the batch reads them "
             "(decimal_comma: as --decimal-comma reads them, 100,5 for 100.5, the numbers in "
             "the status and note with a comma too): "
             "(q72, q72_lo, q72_hi, q710, q710_lo, q710_hi, status, note, p_zero).");
  // No conversion: the package hands over arrays of exactly these types.
  module.def("estimate_sites", &estimate_site_arrays, py::arg("region").noconvert(), py::arg("area").noconvert(),
             py::arg("slope").noconvert(), py::arg("precip").noconvert(), py::arg("extrapolate"),
             py::arg("pct_region1"), py::arg("pct_region2"), py::arg("pct_region3"), py::arg("threads") = 1,
             py::arg("objects") = false,
             "Sites as one-dimensional arrays of one length, each of float64, float32, int64 "
             "or int32 (NaN: not given; the values rounded to 32 bits one site at a time), "
             "the shares arrays or None: (six float32 result arrays, "
             "statuses, status texts, notes, note texts, float64 p_zero), the statuses and "
             "notes as numbers into their texts, or with objects=True as arrays of str.");
  module.def(
      "folded", [](const std::string& name) { return ::folded(name); }, py::arg("name"),
      "A column name as the batch matches it: without the blanks around it, ASCII letters in lower case.");
  module.def("column_problem", &table_columns::column_problem, py::arg("assignment"),
             "Why one --column ROLE=NAME cannot be taken, in the batch's words, or \"\".");
  module.def(
      "find_columns",
      [](const std::vector<std::string>& header, const std::vector<std::string>& columns,
         const std::vector<std::string>& required, const std::string& delimiter) {
        return table_columns::find_batch_columns(header, columns, required, delimiter.empty() ? ',' : delimiter[0]);
      },
      py::arg("header"), py::arg("columns"), py::arg("required"), py::arg("delimiter") = ",",
      "Where each of the batch's columns (site_id ... pct_region3) stands in the header "
      "(-1: absent), found as q7est batch finds them, the columns renamed by 'ROLE=NAME' "
      "each; ValueError in the batch's words when the header cannot be used.");
  table_records::define(module);
  module.def("report_field", &report_field, py::arg("value"),
             "The text of a 32-bit value in the dialogue's report (one decimal, its rounding).");
  module.def("estimate_cells", &estimate_cell_rows, py::arg("region"), py::arg("area"), py::arg("slope"),
             py::arg("precip"), py::arg("extrapolate"), py::arg("pct_region1"), py::arg("pct_region2"),
             py::arg("pct_region3"),
             "Rows as lists of cells (str, float, NaN: empty; None: every cell empty), read as "
             "the batch reads its fields: the same tuple as estimate_sites.");
}
