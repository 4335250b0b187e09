/*
 * Carries out `q7est gage`, from its words to an exit status. run_gage_command has the words
 * parsed into a request and hands it to one of three runs: a single record, given minima, or a
 * table of gauges. A run reads its input, makes the regression where characteristics are given,
 * passes both to the analysis, and writes a report or rows through a buffer to standard output.
 * Faults become lines on standard error, and finish_output settles the status of written results
 * once the buffer is flushed.
 */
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
#include "cli/progress_line.h"
#include "cli/gage_options.h"
#include "cli/process_setup.h"
#include "cli/size_option.h"
#include "io/descriptor_devices.h"
#include "gage/gage_analysis.h"
#include "gage/gage_output.h"
#include "gage/minima_reader.h"
#include "gage/record_reader.h"
#include "gage/sites_table.h"

namespace {

// An open file, or standard input for "-".
struct opened {
  int fd = -1;
  std::string name;  // as messages show it
  // Set only for a descriptor open_input opened itself, so standard input stays open and a failed
  // open closes nothing. A copy would close the descriptor twice, so an opened is passed by
  // reference.
  bool owned = false;
  ~opened() {
    if (owned) ::close(fd);
  }
};

// On false, errno holds the reason for the caller's message.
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

// Reads a record; why it cannot be read (its file and line first), or empty.
std::string read_record(std::string_view file, const std::string& path, const record_columns& columns,
                        daily_series& series) {
  // `file` is the name messages show and `path` the one opened: a table's gauge is shown as the
  // table names it but opened relative to the table.
  opened f;
  if (!open_input(path, f)) return std::string(file) + ": cannot open: " + std::strerror(errno);
  descriptor_input input(f.fd);
  const record_outcome got = read_daily_record(input, columns, series);
  if (!got.faulty()) return {};
  std::string why = at_line(file, got.line) + got.message;
  // A failed read adds the device's own reason; a fault in the text has only the message.
  if (got.read_failed) why += std::string(": ") + std::strerror(input.error);
  return why;
}

// One key for each recurrence interval, in the list's order: --days 7 with 2,10 gives two keys,
// both for 7 days.
std::vector<std::string> statistic_keys(const gage_options& options) {
  std::vector<std::string> keys;
  for (double t : options.fit.recurrence) keys.push_back(statistic_key(options.minima.days, t));
  return keys;
}

// Results may still sit in the buffer, so success is known only after the flush.
int finish_output(output_buffer& out, descriptor_output& device) {
  if (out.flush() && !out.failed()) return 0;
  write_error_line(std::string("cannot write the results: ") + std::strerror(device.error));
  return 1;
}

// The report or the one machine row of an analysis.
int write_analysis(const gage_request& request, std::string_view shown, std::string_view given_name,
                   const daily_series& series, const gage_analysis& analysis) {
  // The device is declared before the buffer that writes to it, so it outlives the buffer.
  descriptor_output device(1);
  output_buffer out(device);
  if (request.report) {
    out.append(gage_report(shown, series, request.options, analysis));
  } else {
    // The format must hold a value here; take_format sets one whenever it turns report off.
    gage_rows rows(out, *request.format, request.delimiter, statistic_keys(request.options));
    const std::string record_column = "record";
    rows.header(std::span<const std::string>(&record_column, 1));
    // The row carries the name as given, so standard input is `-` here while the report shows
    // (standard input).
    const std::string_view given[] = {given_name};
    rows.row(given, analysis, series);
  }
  return finish_output(out, device);
}

int run_one(const gage_request& request) {
  daily_series series;
  const std::string path(request.file);
  const std::string_view shown = request.file == "-" ? std::string_view("(standard input)") : request.file;
  if (const std::string why = read_record(shown, path, request.columns, series); !why.empty()) {
    write_error_line(why);
    return 1;
  }
  gage_regression regression;
  // Made before the analysis, which takes a pointer to it; null means no characteristics were
  // given. A regression that was refused is still passed on.
  if (request.basin_given) regression_of(request.basin, request.options.regression, regression);
  gage_analysis analysis;
  analyse_gage(series, request.options, request.basin_given ? &regression : nullptr, analysis);
  // A refused fit is a result too, so from here the status depends only on whether the output was
  // written.
  return write_analysis(request, shown, request.file, series, analysis);
}

// `--minima FILE`: the annual minima given, fitted as a record's are.
int run_minima(const gage_request& request) {
  opened f;
  if (!open_input(request.minima, f)) {
    write_error_line(std::string(request.minima) + ": cannot open: " + std::strerror(errno));
    return 1;
  }
  descriptor_input input(f.fd);
  std::vector<climatic_year> years;
  const minima_outcome got = read_given_minima(input, request.columns.max_line, years);
  if (got.faulty()) {
    std::string why = at_line(f.name, got.line) + got.message;
    if (got.read_failed) why += std::string(": ") + std::strerror(input.error);
    write_error_line(why);
    return 1;
  }
  gage_regression regression;
  if (request.basin_given) regression_of(request.basin, request.options.regression, regression);
  gage_analysis analysis;
  analyse_given_minima(std::move(years), request.options, request.basin_given ? &regression : nullptr, analysis);
  // There is no daily record here, so an empty series takes its place. `years` was moved from
  // above and must not be read again.
  return write_analysis(request, f.name, request.minima, daily_series{}, analysis);
}

// The regression status of a gauge whose row is refused, its regression
// made all the same.
constexpr std::string_view refused_regression = "not made: the record is refused";

// One gauge of the table: its row written, fitted or refused; whether it
// was fitted. Record files are named relative to the table's `folder`.
bool write_gauge(const gage_request& request, const sites_row& row, const std::string& folder, gage_rows& rows) {
  // The table refused this row itself; no regression has been made yet, so its status is empty.
  if (!row.refusal.empty()) {
    rows.refused_row(row.fields, row.refusal, "");
    return false;
  }
  gage_regression regression;
  if (row.basin_given) regression_of(row.basin, request.options.regression, regression);
  // A refused row writes no regression figures: where the regression itself
  // was made, its status says why none is written; where it was refused,
  // its own reason does.
  const std::string_view regression_status = !row.basin_given ? std::string_view()
                                             : regression.outcome.estimated
                                                 ? std::string_view(refused_regression)
                                                 : std::string_view(regression.outcome.status);
  const std::string_view name = row.record;
  if (name.empty()) {
    rows.refused_row(row.fields, "the record is empty", regression_status);
    return false;
  }
  // `folder` is empty or ends in a slash: a table data/sites.csv naming a.csv opens data/a.csv,
  // while /r/a.csv is opened as it stands.
  const std::string path = name[0] == '/' ? std::string(name) : folder + std::string(name);
  // The row's own names of the record's columns before the command line's.
  record_columns columns = request.columns;
  // `columns` is this row's own copy, so names set here do not carry over to the next gauge.
  if (!row.date_column.empty()) columns.date = row.date_column;
  if (!row.flow_column.empty()) columns.flow = row.flow_column;
  daily_series series;
  if (const std::string why = read_record(name, path, columns, series); !why.empty()) {
    rows.refused_row(row.fields, why, regression_status);
    return false;
  }
  gage_analysis analysis;
  analyse_gage(series, request.options, row.basin_given ? &regression : nullptr, analysis);
  rows.row(row.fields, analysis, series);
  // A gauge whose fit was refused has its row written all the same, but counts as refused in
  // run_sites' closing line.
  return analysis.fit.fitted;
}

// The line that ends a table that cannot be read on.
std::string table_failure(const opened& table, const sites_table& sites, record_status status, int error) {
  // `error` matters only for a failed read; a fault in the table's text brings its own message.
  return at_line(table.name, sites.error_line()) + (status == record_status::read_failed
                                                        ? std::string("cannot read: ") + std::strerror(error)
                                                        : sites.error_message());
}

int run_sites(const gage_request& request) {
  opened table;
  if (!open_input(request.sites, table)) {
    write_error_line(std::string(request.sites) + ": cannot open: " + std::strerror(errno));
    return 1;
  }
  std::string folder;
  // Standard input has no folder, so its record names are taken from the current directory, as for
  // a table named without a slash.
  if (request.sites != "-") {
    const std::size_t slash = request.sites.rfind('/');
    if (slash != std::string_view::npos) folder = std::string(request.sites.substr(0, slash + 1));
  }
  descriptor_input input(table.fd);
  sites_table sites(input, request.sites_columns, request.columns.max_line, request.delimiter);
  const standard_terminals terminals = find_terminals();
  descriptor_output device(1);
  output_buffer out(device);
  gage_rows rows(out, *request.format, request.delimiter, statistic_keys(request.options));
  // `rows` has to exist before this, since read_header is given its added columns.
  if (const record_status header = sites.read_header(rows.added_columns()); header != record_status::record) {
    write_error_line(table_failure(table, sites, header, input.error));
    return 1;
  }
  rows.header(sites.header());

  long gauges = 0;
  long fitted = 0;
  // A count of the gauges, for someone watching a terminal.
  progress_line progress(terminals.error);
  sites_row row;
  for (;;) {
    const record_status got = sites.next(row);
    if (got == record_status::end) break;
    if (got != record_status::record) {
      // Rows already made go out ahead of the error line; the flush's result is not needed, as the
      // status is 1 either way.
      out.flush();
      write_error_line(table_failure(table, sites, got, input.error));
      return 1;
    }
    ++gauges;
    fitted += write_gauge(request, row, folder, rows) ? 1 : 0;
    // On a terminal each row is sent out as soon as it is made; elsewhere rows may wait in the
    // buffer.
    if (terminals.output) out.flush();
    // Reading on is pointless once the output fails; finish_output below reports it and returns 1.
    if (out.failed()) break;
    if (progress.due()) progress.show(std::to_string(gauges) + " gauges so far");
  }
  progress.clear();
  const int status = finish_output(out, device);
  // Five gauges with three fitted end in `5 gauges, 3 fitted, 2 refused`. When standard error is
  // not a terminal, a run that succeeds adds no such line.
  if (status == 0 && terminals.error) {
    write_error_line(std::to_string(gauges) + (gauges == 1 ? " gauge, " : " gauges, ") + std::to_string(fitted) +
                     " fitted, " + std::to_string(gauges - fitted) + " refused");
  }
  return status;
}

int write_help() {
  descriptor_output output(1);
  std::size_t done = 0;
  if (output.write(gage_help.data(), gage_help.size(), done)) return 0;
  write_error_line(std::string("write error: ") + std::strerror(output.error));
  return 1;
}

}  // namespace

int run_gage_command(int argc, const char* const* argv) {
  gage_request request;
  const options_read read = read_gage_words(std::span(argv + 1, argv + argc), request);
  if (!read.fault.empty()) {
    std::string message = read.fault;
    // A message may echo an argument as typed, newline included, as read_year_start's does; a
    // blank instead keeps the error on one line.
    for (char& c : message) c = c == '\n' ? ' ' : c;
    write_error_line(message, gage_usage);
    return 2;
  }
  if (read.help) return write_help();
  // check_together has let through exactly one of FILE, --sites and --minima, so the order of
  // these tests does not matter.
  if (request.minima_given) return run_minima(request);
  return request.sites_given ? run_sites(request) : run_one(request);
}
