#include "cli/gage_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "site/column_names.h"
#include "table/csv_errors.h"
#include "table/csv_reader.h"
#include "numbers/number_text.h"
#include "table/output_buffer.h"
#include "cli/error_line.h"
#include "cli/option_value.h"
#include "cli/process_setup.h"
#include "cli/size_option.h"
#include "io/descriptor_devices.h"
#include "gage/gage_analysis.h"
#include "gage/gage_output.h"
#include "gage/record_reader.h"
#include "gage/sites_table.h"

namespace {

constexpr std::string_view usage = "Usage: q7est gage [OPTIONS] FILE, or q7est gage --sites FILE [OPTIONS]";

constexpr std::string_view help_text =
    "Q(7,2) and Q(7,10) of a gauged site from its daily-flow record, weighted with\n"
    "the regression estimate when the basin's characteristics are given\n"
    "Usage: q7est gage [OPTIONS] FILE\n"
    "       q7est gage --sites FILE [OPTIONS]\n"
    "\n"
    "Positionals:\n"
    "  FILE TEXT                   the daily record: CSV or tab-separated, a header\n"
    "                              row, a date column (YYYY-MM-DD) and a flow column\n"
    "                              (cubic feet per second); - for standard input\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --date NAME                 the date column (default: date, or an unnamed\n"
    "                              first column)\n"
    "  --flow NAME                 the flow column (default: flow, or the other of\n"
    "                              two columns)\n"
    "  --days N                    the n of the n-day minima (default 7)\n"
    "  --year-start MM-DD          the first day of each year (default 04-01); a\n"
    "                              year is named by the calendar year it ends in\n"
    "  --allow-missing N           count a year with up to N days without a flow\n"
    "                              (default 0)\n"
    "  --recurrence LIST           recurrence intervals in years (default 2,10)\n"
    "  --min-years N               the fewest nonzero years to fit (default 10)\n"
    "  --format TEXT:{report,csv,jsonl}\n"
    "                              the report (the default for FILE) or one\n"
    "                              machine-readable row (csv, the default for\n"
    "                              --sites, or jsonl)\n"
    "  --region R --area A --slope S [--precip P]\n"
    "                              the basin's characteristics, as the batch reads\n"
    "                              them: the regression estimate and the weighted\n"
    "  --pct-region1 X, --pct-region2 X, --pct-region3 X\n"
    "                              a basin across regions, instead of --region\n"
    "  --extrapolate               estimate values outside a region's ranges, as\n"
    "                              the batch does (not weighted)\n"
    "  --sites FILE                a CSV table of gauges: a column record naming\n"
    "                              each record file (relative to the table), and\n"
    "                              optionally region, area, slope, precip and\n"
    "                              pct_region1..3; one output row per gauge\n"
    "  --column ROLE=NAME          read ROLE of the --sites table from the column\n"
    "                              NAME, e.g. --column record=FILE; repeatable\n"
    "  --max-line BYTES            the longest row read, in bytes, or with K, M or\n"
    "                              G (default 64M)\n"
    "\n"
    "Exit status: 0 when the report or every row was written, 1 for a file that\n"
    "cannot be read or used, or output that cannot be written, 2 for a wrong\n"
    "command line. See q7est(1).\n";

struct gage_request {
  std::string_view file;
  bool file_given = false;
  std::string_view sites;
  bool sites_given = false;
  bool help = false;
  gage_options options;
  record_columns columns;
  std::optional<gage_format> format;
  bool report = true;
  bool report_asked = false;  // --format report given
  site_fields basin;
  bool basin_given = false;
  sites_mapping sites_columns;  // --column ROLE=NAME, for the --sites table
};

struct usage_problem {
  std::string message;
};

bool whole_in(std::string_view text, int lowest, int highest, int& value) {
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  return r.ec == std::errc() && r.ptr == text.data() + text.size() && value >= lowest && value <= highest;
}

std::optional<std::string> read_year_start(std::string_view text, minima_options& o) {
  int month = 0;
  int day = 0;
  if (text.size() == 5 && text[2] == '-' && whole_in(text.substr(0, 2), 1, 12, month) &&
      whole_in(text.substr(3, 2), 1, 31, day)) {
    static constexpr int longest[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (day <= longest[month - 1]) {
      o.start_month = month;
      o.start_day = day;
      return std::nullopt;
    }
  }
  return "\"" + std::string(text) + "\" is not a day of every year (MM-DD, not 02-29)";
}

std::optional<std::string> read_recurrence(std::string_view text, std::vector<double>& list) {
  list.clear();
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = std::min(text.find(',', at), text.size());
    const std::string_view item = text.substr(at, comma - at);
    double t = 0.0;
    const auto r = std::from_chars(item.data(), item.data() + item.size(), t);
    if (item.empty() || r.ec != std::errc() || r.ptr != item.data() + item.size() || !(t > 1.0) ||
        !std::isfinite(t)) {
      return "\"" + std::string(item) + "\" is not a recurrence interval (a number of years above 1)";
    }
    for (double before : list) {
      if (before == t) return std::string(item) + " is given twice";
    }
    list.push_back(t);
    if (list.size() > 20) return "at most 20 recurrence intervals";
    if (comma == text.size()) return std::nullopt;
    at = comma + 1;
  }
}

// Reads the command line after "gage"; a usage problem, or nothing.
std::optional<usage_problem> read_request(int argc, const char* const* argv, gage_request& request) {
  bool words_only = false;
  std::vector<std::string> seen;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    if (words_only || word == "-" || word.empty() || word[0] != '-') {
      if (request.file_given) return usage_problem{"The following argument was not expected: " + std::string(word)};
      request.file = word;
      request.file_given = true;
      continue;
    }
    if (word == "--") {
      words_only = true;
      continue;
    }
    if (word == "--help" || word == "-h") {
      request.help = true;
      continue;
    }
    if (word == "--extrapolate") {
      request.options.regression.extrapolate = true;
      continue;
    }
    const std::size_t equals = word.find('=');
    const std::string name(word.substr(0, equals));
    static constexpr std::string_view valued[] = {
        "--date",   "--flow",   "--days",   "--year-start", "--allow-missing", "--recurrence",  "--min-years",
        "--format", "--region", "--area",   "--slope",      "--precip",        "--pct-region1", "--pct-region2",
        "--pct-region3", "--sites", "--column", "--max-line"};
    bool known = false;
    for (std::string_view v : valued) known |= v == name;
    if (!known) return usage_problem{"The following argument was not expected: " + std::string(word)};
    std::string_view value;
    if (!take_option_value(argc, argv, i, value)) return usage_problem{name + ": a value is missing"};
    for (const std::string& before : seen) {
      if (before == name && name != "--column") return usage_problem{name + ": given twice"};
    }
    seen.push_back(name);
    std::optional<std::string> wrong;
    int number = 0;
    minima_options& minima = request.options.minima;
    if (name == "--date") {
      request.columns.date = value;
    } else if (name == "--flow") {
      request.columns.flow = value;
    } else if (name == "--days") {
      if (!whole_in(value, 1, 366, minima.days)) wrong = "\"" + std::string(value) + "\" is not a whole number from 1 to 366";
    } else if (name == "--allow-missing") {
      if (!whole_in(value, 0, 365, minima.allow_missing)) {
        wrong = "\"" + std::string(value) + "\" is not a whole number from 0 to 365";
      }
    } else if (name == "--min-years") {
      if (!whole_in(value, 3, 100000, number)) {
        wrong = "\"" + std::string(value) + "\" is not a whole number of at least 3";
      } else {
        request.options.fit.min_years = number;
      }
    } else if (name == "--year-start") {
      wrong = read_year_start(value, minima);
    } else if (name == "--recurrence") {
      wrong = read_recurrence(value, request.options.fit.recurrence);
    } else if (name == "--format") {
      if (value == "report") {
        request.format.reset();
        request.report = true;
        request.report_asked = true;
      } else if (value == "csv" || value == "jsonl") {
        request.format = value == "csv" ? gage_format::csv : gage_format::jsonl;
        request.report = false;
      } else {
        wrong = std::string(value) + " not in {report,csv,jsonl}";
      }
    } else if (name == "--column") {
      if (std::string problem = request.sites_columns.take(value); !problem.empty()) wrong = std::move(problem);
    } else if (name == "--max-line") {
      wrong = check_size(value);
      if (!wrong) request.columns.max_line = *size_named(value);
    } else if (name == "--sites") {
      request.sites = value;
      request.sites_given = true;
    } else {
      request.basin_given = true;
      if (name == "--region") request.basin.region = value;
      if (name == "--area") request.basin.area = value;
      if (name == "--slope") request.basin.slope = value;
      if (name == "--precip") request.basin.precip = value;
      if (name == "--pct-region1") request.basin.shares[0] = value;
      if (name == "--pct-region2") request.basin.shares[1] = value;
      if (name == "--pct-region3") request.basin.shares[2] = value;
    }
    if (wrong) return usage_problem{name + ": " + *wrong};
  }
  if (request.help) return std::nullopt;
  if (std::string conflict = request.sites_columns.conflict(); !conflict.empty()) {
    return usage_problem{"--column: " + conflict};
  }
  if (request.sites_given && request.file_given) {
    return usage_problem{"a record FILE and --sites: give one or the other"};
  }
  if (request.sites_given && request.basin_given) {
    return usage_problem{"--sites: the characteristics come from the sites table, not the command line"};
  }
  if (!request.sites_given && !request.file_given) return usage_problem{"FILE is required: the daily record"};
  if (request.sites_given && request.report_asked) {
    return usage_problem{"--sites writes rows: --format csv (the default) or jsonl"};
  }
  if (request.sites_given && request.report && !request.format) request.format = gage_format::csv;
  if (request.sites_given) request.report = false;
  return std::nullopt;
}

// An open file, or standard input for "-".
struct opened {
  int fd = -1;
  std::string name;  // as messages show it
  bool owned = false;
  ~opened() {
    if (owned) ::close(fd);
  }
};

bool open_input(std::string_view file, opened& f) {
  if (file == "-") {
    f.fd = 0;
    f.name = "(standard input)";
    return true;
  }
  f.name = std::string(file);
  f.fd = ::open(f.name.c_str(), O_RDONLY | O_CLOEXEC);
  f.owned = f.fd >= 0;
  return f.fd >= 0;
}

// Reads a record; false with the error (its file and line) in `error`.
bool read_record(std::string_view file, const std::string& path, const record_columns& columns, daily_series& series,
                 std::string& error) {
  opened f;
  if (!open_input(path, f)) {
    error = std::string(file) + ": cannot open: " + std::strerror(errno);
    return false;
  }
  descriptor_input input(f.fd);
  const record_outcome got = read_daily_record(input, columns, series);
  if (got.ok) return true;
  error = at_line(file, got.line) + got.message;
  if (got.read_failed) error += std::string(": ") + std::strerror(input.error);
  return false;
}

std::vector<std::string> statistic_keys(const gage_options& options) {
  std::vector<std::string> keys;
  for (double t : options.fit.recurrence) keys.push_back(statistic_key(options.minima.days, t));
  return keys;
}

int finish_output(output_buffer& out, descriptor_output& device) {
  if (out.flush() && !out.failed()) return 0;
  write_error_line(std::string("cannot write the results: ") + std::strerror(device.error));
  return 1;
}

int run_one(const gage_request& request) {
  daily_series series;
  std::string error;
  const std::string path(request.file);
  const std::string_view shown = request.file == "-" ? std::string_view("(standard input)") : request.file;
  if (!read_record(shown, path, request.columns, series, error)) {
    write_error_line(error);
    return 1;
  }
  gage_regression regression;
  if (request.basin_given) regression_of(request.basin, request.options.regression, regression);
  gage_analysis analysis;
  analyse_gage(series, request.options, request.basin_given ? &regression : nullptr, analysis);

  descriptor_output device(1);
  output_buffer out(device);
  if (request.report) {
    out.append(gage_report(shown, series, request.options, analysis));
  } else {
    gage_rows rows(out, *request.format, ',', statistic_keys(request.options));
    const std::string record_column = "record";
    rows.header(std::span<const std::string>(&record_column, 1));
    const std::string_view given[] = {request.file};
    rows.row(given, analysis, series);
  }
  return finish_output(out, device);
}

// A count of the gauges on standard error twice a second, for someone
// watching a terminal, blanked at the end.
class gauge_progress {
 public:
  explicit gauge_progress(bool shown) : shown_(shown) {}
  void clear() {
    if (written_ == 0) return;
    const std::string blank = std::string(written_, ' ') + "\r";
    std::size_t done = 0;
    errors_.write(blank.data(), blank.size(), done);
  }
  void count(long gauges) {
    if (!shown_ || std::chrono::steady_clock::now() < next_) return;
    const std::string progress = "q7est: " + std::to_string(gauges) + " gauges so far\r";
    std::size_t done = 0;
    errors_.write(progress.data(), progress.size(), done);
    written_ = progress.size();
    next_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  }

 private:
  bool shown_;
  descriptor_output errors_{2};
  std::size_t written_ = 0;
  std::chrono::steady_clock::time_point next_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
};

// One gauge of the table: its row written, fitted or refused; whether it
// was fitted. Record files are named relative to the table's `folder`.
bool write_gauge(const gage_request& request, const sites_row& row, const std::string& folder, gage_rows& rows) {
  if (!row.refusal.empty()) {
    rows.refused_row(row.fields, row.refusal, "");
    return false;
  }
  gage_regression regression;
  if (row.basin_given) regression_of(row.basin, request.options.regression, regression);
  const std::string_view regression_status = row.basin_given ? std::string_view(regression.outcome.status) : "";
  const std::string_view name = row.record;
  if (name.empty()) {
    rows.refused_row(row.fields, "the record is empty", regression_status);
    return false;
  }
  const std::string path = name[0] == '/' ? std::string(name) : folder + std::string(name);
  daily_series series;
  std::string error;
  if (!read_record(name, path, request.columns, series, error)) {
    rows.refused_row(row.fields, error, regression_status);
    return false;
  }
  gage_analysis analysis;
  analyse_gage(series, request.options, row.basin_given ? &regression : nullptr, analysis);
  rows.row(row.fields, analysis, series);
  return analysis.fit.fitted;
}

// The line that ends a table that cannot be read on.
std::string table_failure(const opened& table, const sites_table& sites, sites_status status, int error) {
  return at_line(table.name, sites.line()) +
         (status == sites_status::read_error ? std::string("cannot read: ") + std::strerror(error) : sites.message());
}

int run_sites(const gage_request& request) {
  opened table;
  if (!open_input(request.sites, table)) {
    write_error_line(std::string(request.sites) + ": cannot open: " + std::strerror(errno));
    return 1;
  }
  std::string folder;
  if (request.sites != "-") {
    const std::size_t slash = request.sites.rfind('/');
    if (slash != std::string_view::npos) folder = std::string(request.sites.substr(0, slash + 1));
  }
  descriptor_input input(table.fd);
  sites_table sites(input, request.sites_columns, request.columns.max_line);
  const standard_terminals terminals = find_terminals();
  descriptor_output device(1);
  output_buffer out(device);
  gage_rows rows(out, *request.format, ',', statistic_keys(request.options));
  if (const sites_status header = sites.read_header(rows.added_columns()); header != sites_status::row) {
    write_error_line(table_failure(table, sites, header, input.error));
    return 1;
  }
  rows.header(sites.header());

  long gauges = 0;
  long fitted = 0;
  gauge_progress progress(terminals.error);
  sites_row row;
  for (;;) {
    const sites_status got = sites.next(row);
    if (got == sites_status::end) break;
    if (got != sites_status::row) {
      out.flush();
      write_error_line(table_failure(table, sites, got, input.error));
      return 1;
    }
    ++gauges;
    fitted += write_gauge(request, row, folder, rows) ? 1 : 0;
    if (terminals.output) out.flush();
    if (out.failed()) break;
    progress.count(gauges);
  }
  progress.clear();
  const int status = finish_output(out, device);
  if (status == 0 && terminals.error) {
    write_error_line(std::to_string(gauges) + (gauges == 1 ? " gauge, " : " gauges, ") + std::to_string(fitted) +
                     " fitted, " + std::to_string(gauges - fitted) + " refused");
  }
  return status;
}

int write_help() {
  descriptor_output output(1);
  std::size_t done = 0;
  if (output.write(help_text.data(), help_text.size(), done)) return 0;
  write_error_line(std::string("write error: ") + std::strerror(output.error));
  return 1;
}

}  // namespace

int run_gage_command(int argc, const char* const* argv) {
  gage_request request;
  if (const std::optional<usage_problem> problem = read_request(argc, argv, request)) {
    std::string message = "gage: " + problem->message;
    for (char& c : message) c = c == '\n' ? ' ' : c;
    write_error_line(message, usage);
    return 2;
  }
  if (request.help) return write_help();
  return request.sites_given ? run_sites(request) : run_one(request);
}
