#include "batch/batch_run.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <string_view>
#include <vector>

#include "batch/csv_reader.h"
#include "batch/csv_writer.h"
#include "batch/jsonl_writer.h"
#include "batch/output_buffer.h"
#include "batch/result_writer.h"
#include "batch/site_estimate.h"

namespace {

enum column { site_id, region, area, slope, precip };
constexpr std::array<std::string_view, 5> required_columns = {"site_id", "region", "area", "slope", "precip"};

// Where the required columns stand in the header.
using column_places = std::array<std::size_t, required_columns.size()>;

void append_count(std::string& text, std::size_t count) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, count).ptr);
}

std::string quoted(std::string_view name) {
  std::string text = "\"";
  text += name;
  text += '"';
  return text;
}

// Finds the required columns; an empty result when all are there, else
// what is wrong with the header.
std::string check_header(const std::vector<std::string>& names, column_places& places) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (std::find(names.begin(), names.begin() + static_cast<long>(i), names[i]) !=
        names.begin() + static_cast<long>(i)) {
      return "column " + quoted(names[i]) + " appears twice in the header";
    }
    const auto is_name = [&](std::string_view result) { return result == names[i]; };
    if (std::any_of(result_columns.begin(), result_columns.end(), is_name) || names[i] == status_column) {
      return "column " + quoted(names[i]) + " is the name of a result column";
    }
  }
  std::string missing;
  std::size_t missing_count = 0;
  for (std::size_t c = 0; c < required_columns.size(); ++c) {
    const auto found = std::find(names.begin(), names.end(), required_columns[c]);
    places[c] = static_cast<std::size_t>(found - names.begin());
    if (found != names.end()) continue;
    if (missing_count++ > 0) missing += ", ";
    missing += required_columns[c];
  }
  if (missing_count == 0) return {};
  return (missing_count == 1 ? "the header lacks the column " : "the header lacks the columns ") + missing;
}

std::string_view message_of(csv_status status) {
  switch (status) {
    case csv_status::unterminated_quote: return "unterminated quote: the quoted field that opens here never closes";
    case csv_status::text_after_quote:
      return "text after a closing quote (a double quote inside a quoted field is written twice)";
    default: return {};
  }
}

std::unique_ptr<result_writer> writer_for(batch_format format, output_buffer& out) {
  if (format == batch_format::jsonl) return std::make_unique<jsonl_results>(out);
  return std::make_unique<csv_results>(out);
}

}  // namespace

batch_outcome run_batch(input_device& input, output_device& output, batch_format format, bool flush_each_row) {
  batch_outcome outcome;
  csv_reader reader(input);
  output_buffer out(output);
  const std::unique_ptr<result_writer> writer = writer_for(format, out);

  // Ends the run on what the reader found; rows already written stay so.
  const auto stop_at = [&](csv_status status) {
    if (status == csv_status::read_failed) {
      outcome.stop = batch_stop::read_error;
    } else {
      outcome.stop = batch_stop::file_error;
      outcome.message = message_of(status);
    }
    outcome.line = reader.error_line();
    if (!out.flush()) outcome.stop = batch_stop::write_error;
    return outcome;
  };

  csv_record record;
  csv_status status = reader.next(record);
  if (status == csv_status::end) {
    outcome.stop = batch_stop::file_error;
    outcome.line = 1;
    outcome.message = "no header row: the input is empty";
    return outcome;
  }
  if (status != csv_status::record) return stop_at(status);

  const std::vector<std::string> names(record.fields.begin(), record.fields.end());
  column_places places{};
  outcome.message = check_header(names, places);
  if (!outcome.message.empty()) {
    outcome.stop = batch_stop::file_error;
    outcome.line = record.line;
    return outcome;
  }
  writer->header(names);
  if (flush_each_row) out.flush();

  site_results results{};
  std::string row_status;
  for (;;) {
    status = reader.next(record);
    if (status == csv_status::end) break;
    if (status != csv_status::record) return stop_at(status);

    ++outcome.rows;
    const std::span<const std::string_view> fields = record.fields;
    bool estimated = false;
    if (fields.size() == names.size()) {
      const site_fields site{fields[places[region]], fields[places[area]], fields[places[slope]],
                             fields[places[precip]]};
      estimated = estimate_site(site, results, row_status);
    } else {
      row_status = "row has ";
      append_count(row_status, fields.size());
      row_status += fields.size() == 1 ? " field, the header has " : " fields, the header has ";
      append_count(row_status, names.size());
    }
    writer->row(fields, estimated ? &results : nullptr, row_status);
    ++(estimated ? outcome.estimated : outcome.refused);
    if (flush_each_row) out.flush();
    if (out.failed()) {
      outcome.stop = batch_stop::write_error;
      return outcome;
    }
  }
  if (!out.flush()) outcome.stop = batch_stop::write_error;
  return outcome;
}
