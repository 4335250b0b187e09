#include "gage/record_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "gage/calendar.h"
#include "numbers/number_text.h"
#include "table/column_finder.h"
#include "table/csv_errors.h"

namespace {

constexpr std::array<std::string_view, 2> record_roles = {"date", "flow"};
constexpr std::size_t date_role = 0;
constexpr std::size_t flow_role = 1;

// Where a record's columns stand, and the names messages give them (a
// column without a name by its place, "1").
struct record_header {
  std::vector<std::string> names;
  std::size_t date = 0;
  std::size_t flow = 0;
};

// A cell shown in a message: at most 40 bytes of it, then "...".
std::string shown(std::string_view text) {
  if (text.size() > 40) return std::string(text.substr(0, 40)) + "...";
  return std::string(text);
}

enum class flow_kind { number, missing, too_large };

// A flow cell: blanks around it allowed, an optional '+', then a decimal
// number (as strtod reads one, without hexadecimal, infinities and NaN).
flow_kind parse_flow(std::string_view text, double& value) {
  text = trim_blanks(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return flow_kind::missing;
  const char c = text.front();
  if (!((c >= '0' && c <= '9') || c == '-' || c == '.')) return flow_kind::missing;
  const std::from_chars_result r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ptr != text.data() + text.size()) return flow_kind::missing;
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; strtod tells overflow (a
    // huge value) from underflow (a tiny one, a zero flow in all but name).
    const std::string copy(text);
    value = std::strtod(copy.c_str(), nullptr);
    if (std::fabs(value) >= 1.0) return flow_kind::too_large;
    value = std::signbit(value) ? -0.0 : 0.0;
    return flow_kind::number;
  }
  if (r.ec != std::errc()) return flow_kind::missing;
  if (std::isnan(value) || std::isinf(value)) return flow_kind::missing;
  return flow_kind::number;
}

record_outcome failure(long line, std::string message) {
  record_outcome outcome;
  outcome.line = line;
  outcome.message = std::move(message);
  return outcome;
}

// Finds the date and the flow columns in the header `record`: empty, or
// what is wrong with it.
std::string find_record_columns(const csv_record& record, const record_columns& columns, record_header& header) {
  const std::vector<std::string> names(record.fields.begin(), record.fields.end());
  role_mapping mapping(record_roles, "gage");
  mapping.set_option(date_role, "--date");
  mapping.set_option(flow_role, "--flow");
  if (!trim_blanks(columns.date).empty()) mapping.take_name(date_role, columns.date);
  if (!trim_blanks(columns.flow).empty()) mapping.take_name(flow_role, columns.flow);
  if (std::string conflict = mapping.conflict(); !conflict.empty()) return conflict;
  column_rules rules;
  rules.mapping = &mapping;
  rules.csv_input = false;  // the delimiter is found, not chosen
  column_layout layout;
  if (header_refusal refusal = find_columns(names, rules, layout); refusal.faulty()) {
    return std::move(refusal.message);
  }
  std::size_t& date = layout.places[date_role];
  std::size_t& flow = layout.places[flow_role];
  if (date == column_layout::absent && !mapping.mapped(date_role) && is_nameless(names[0])) date = 0;
  if (flow == column_layout::absent && !mapping.mapped(flow_role) && names.size() == 2 &&
      date != column_layout::absent) {
    flow = 1 - date;
  }
  std::vector<std::size_t> missing;
  for (const std::size_t role : {date_role, flow_role}) {
    if (layout.places[role] == column_layout::absent) missing.push_back(role);
  }
  if (!missing.empty()) return lacking_columns(names, rules, missing);
  header.date = date;
  header.flow = flow;
  header.names.clear();
  for (const std::string& name : names) {
    header.names.emplace_back(is_nameless(name) ? std::to_string(header.names.size() + 1) : trim_blanks(name));
  }
  return {};
}

// Adds the day of the row `record` to `builder`: empty, or why it cannot be.
// `last_line` is the line of the last day added.
std::string add_day(const csv_record& record, const record_header& header, series_builder& builder, long& last_line) {
  const std::size_t needed = std::max(header.date, header.flow) + 1;
  if (record.fields.size() < needed) {
    std::string message;
    append_width_refusal(message, record.fields.size(), header.names.size());
    return message;
  }
  const std::string& date_name = header.names[header.date];
  const std::string& flow_name = header.names[header.flow];
  const std::string_view date_cell = trim_blanks(record.fields[header.date]);
  int day = 0;
  if (!parse_iso_date(date_cell, day)) {
    if (date_cell.empty()) return "column " + date_name + ": the date is empty";
    return "column " + date_name + ": \"" + shown(date_cell) + "\" is not a date (YYYY-MM-DD)";
  }
  double flow = std::numeric_limits<double>::quiet_NaN();
  const std::string_view flow_cell = trim_blanks(record.fields[header.flow]);
  switch (parse_flow(flow_cell, flow)) {
    case flow_kind::number: break;
    case flow_kind::missing: flow = std::numeric_limits<double>::quiet_NaN(); break;
    case flow_kind::too_large: return "column " + flow_name + ": " + shown(flow_cell) + " is too large";
  }
  switch (builder.add(day, flow)) {
    case day_verdict::added: last_line = record.line; return {};
    case day_verdict::negative: return "column " + flow_name + ": " + shown(flow_cell) + " is negative";
    case day_verdict::duplicate:
      return "column " + date_name + ": " + iso_date_text(day) + " repeats the date of line " +
             std::to_string(last_line);
    case day_verdict::out_of_order:
      return "column " + date_name + ": " + iso_date_text(day) + " is before " + iso_date_text(builder.last_day()) +
             " of line " + std::to_string(last_line);
    case day_verdict::too_long: return "the record spans more than " + std::to_string(max_record_days) + " days";
  }
  return {};
}

// Why the reading stopped before the end, in the batch's words.
record_outcome reading_failure(csv_status status, const csv_reader& reader) {
  record_outcome outcome = failure(reader.error_line(), message_of(status, reader.max_record()));
  if (status == csv_status::read_failed) {
    outcome.message = "cannot read";
    outcome.read_failed = true;
  }
  return outcome;
}

}  // namespace

record_outcome read_daily_record(input_device& source, const record_columns& columns, daily_series& series) {
  csv_reader reader(source, csv_reader::default_buffer, ',', columns.max_line);
  reader.skip_comments();
  reader.find_delimiter();
  series_builder builder(series);
  csv_record record;
  record_header header;
  bool header_read = false;
  bool skipped = false;  // rows of empty fields before the header
  long last_line = 0;
  for (;;) {
    const csv_status status = reader.next(record);
    if (status == csv_status::end) break;
    if (status != csv_status::record) return reading_failure(status, reader);
    if (record.all_empty()) {
      skipped |= !header_read;
      continue;
    }
    std::string wrong =
        header_read ? add_day(record, header, builder, last_line) : find_record_columns(record, columns, header);
    if (!wrong.empty()) return failure(record.line, std::move(wrong));
    header_read = true;
  }
  if (!header_read) return failure(1, std::string(no_header_message(skipped)));
  if (builder.empty()) return failure(0, "the record has no days");
  return record_outcome();
}
