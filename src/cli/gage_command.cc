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

#include "batch/batch_header.h"
#include "site/column_names.h"
#include "table/csv_errors.h"
#include "table/csv_reader.h"
#include "numbers/number_text.h"
#include "table/output_buffer.h"
#include "cli/error_line.h"
#include "cli/gage_options.h"
#include "cli/process_setup.h"
#include "io/descriptor_devices.h"
#include "gage/gage_analysis.h"
#include "gage/gage_output.h"
#include "gage/record_reader.h"

namespace {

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

int run_sites(const gage_request& request) {
  opened table;
  if (!open_input(request.sites, table)) {
    write_error_line(std::string(request.sites) + ": cannot open: " + std::strerror(errno));
    return 1;
  }
  // Record files are named relative to the table's own folder.
  std::string folder;
  if (request.sites != "-") {
    const std::size_t slash = request.sites.rfind('/');
    if (slash != std::string_view::npos) folder = std::string(request.sites.substr(0, slash + 1));
  }
  descriptor_input input(table.fd);
  csv_reader reader(input);
  csv_record record;
  const csv_status first = reader.next(record);
  if (first != csv_status::record) {
    write_error_line(at_line(table.name, first == csv_status::end ? 0 : reader.error_line()) +
                     (first == csv_status::end ? "the file has no header" : "cannot read the header"));
    return 1;
  }
  std::vector<std::string> header(record.fields.begin(), record.fields.end());
  const standard_terminals terminals = find_terminals();
  descriptor_output device(1);
  output_buffer out(device);
  gage_rows rows(out, *request.format, ',', statistic_keys(request.options));

  long record_index = -1;
  std::array<long, 7> basin_index;  // region, area, slope, precip, pct_region1..3
  basin_index.fill(-1);
  // The batch's columns after site_id.
  static constexpr std::span<const std::string_view> basin_names = std::span(role_names).subspan(1);
  static_assert(basin_names.size() == 7);
  for (std::size_t i = 0; i < header.size(); ++i) {
    const std::string key = folded(header[i]);
    if (key == "record") record_index = static_cast<long>(i);
    for (std::size_t b = 0; b < 7; ++b) {
      if (key == basin_names[b]) basin_index[b] = static_cast<long>(i);
    }
    for (const std::string& added : rows.added_columns()) {
      if (key == added) {
        write_error_line(at_line(table.name, record.line) + "the column " + added + " is one of the results");
        return 1;
      }
    }
  }
  if (record_index < 0) {
    write_error_line(at_line(table.name, record.line) + "the header lacks the column record");
    return 1;
  }
  rows.header(header);

  long gauges = 0;
  long fitted = 0;
  descriptor_output errors(2);
  std::size_t progress_shown = 0;
  auto next_progress = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  daily_series series;
  gage_regression regression;
  gage_analysis analysis;
  std::string error;
  for (;;) {
    const csv_status got = reader.next(record);
    if (got == csv_status::end) break;
    if (got != csv_status::record) {
      out.flush();
      write_error_line(at_line(table.name, reader.error_line()) +
                       (got == csv_status::read_failed ? std::string("cannot read: ") + std::strerror(input.error)
                        : got == csv_status::unterminated_quote || got == csv_status::text_after_quote
                            ? std::string("a quoted field is not closed properly")
                            : message_of(got, csv_reader::default_max_record, "")));
      return 1;
    }
    const std::span<const std::string_view> fields(record.fields);
    bool all_empty = true;
    for (std::string_view f : fields) all_empty &= trim_blanks(f).empty();
    if (all_empty) continue;  // ",,,," as spreadsheets write an empty row
    ++gauges;
    if (fields.size() != header.size()) {
      rows.refused_row(fields, "row has " + std::to_string(fields.size()) + " fields, the header has " +
                                   std::to_string(header.size()), "");
    } else {
      const auto field = [&](long index) { return index < 0 ? std::string_view() : fields[index]; };
      site_fields basin{field(basin_index[0]), field(basin_index[1]), field(basin_index[2]), field(basin_index[3]),
                        {field(basin_index[4]), field(basin_index[5]), field(basin_index[6])}};
      bool basin_given = false;
      for (std::size_t b = 0; b < 7; ++b) basin_given |= !trim_blanks(field(basin_index[b])).empty();
      if (basin_given) regression_of(basin, request.options.regression, regression);
      const std::string_view name = trim_blanks(fields[record_index]);
      const std::string path = !name.empty() && name[0] == '/' ? std::string(name) : folder + std::string(name);
      if (name.empty()) {
        rows.refused_row(fields, "the record is empty", basin_given ? regression.outcome.status : "");
      } else if (!read_record(name, path, request.columns, series, error)) {
        rows.refused_row(fields, error, basin_given ? regression.outcome.status : "");
      } else {
        analyse_gage(series, request.options, basin_given ? &regression : nullptr, analysis);
        fitted += analysis.fit.fitted ? 1 : 0;
        rows.row(fields, analysis, series);
      }
    }
    if (terminals.output) out.flush();
    if (out.failed()) break;
    // Someone watching a terminal sees the count go up, twice a second.
    if (terminals.error && std::chrono::steady_clock::now() >= next_progress) {
      const std::string progress = "q7est: " + std::to_string(gauges) + " gauges so far\r";
      std::size_t done = 0;
      errors.write(progress.data(), progress.size(), done);
      progress_shown = progress.size();
      next_progress = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    }
  }
  if (progress_shown > 0) {
    const std::string blank = std::string(progress_shown, ' ') + "\r";
    std::size_t done = 0;
    errors.write(blank.data(), blank.size(), done);
  }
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
    for (char& c : message) c = c == '\n' ? ' ' : c;
    write_error_line(message, gage_usage);
    return 2;
  }
  if (read.help) return write_help();
  return request.sites_given ? run_sites(request) : run_one(request);
}
