#include "gage/record_reader.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include "gage/calendar.h"
#include "gage/flow_cell.h"
#include "numbers/number_text.h"
#include "table/column_finder.h"
#include "table/csv_errors.h"
#include "table/name_folding.h"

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
  std::size_t qualifiers = column_layout::absent;  // the flow's "_cd" column
  bool format_line_possible = false;               // the next row may be the column-format line
};

// A cell shown in a message: at most 40 bytes of it, then "...".
std::string shown(std::string_view text) {
  if (text.size() > 40) return std::string(text.substr(0, 40)) + "...";
  return std::string(text);
}

record_outcome failure(long line, std::string message) {
  record_outcome outcome;
  outcome.line = line;
  outcome.message = std::move(message);
  return outcome;
}

// The date column of a header without one named as asked: "datetime", as
// the published daily files name it, or a nameless first column.
std::size_t published_date_column(const std::vector<std::string>& names) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names_match(names[i], "datetime")) return i;
  }
  return is_nameless(names[0]) ? 0 : column_layout::absent;
}

// The one column of daily mean discharge (its name ends in the parameter
// code 00060 and the statistic code 00003), at `flow`; empty, or the
// refusal of a header that has several.
std::string discharge_column(const std::vector<std::string>& names, std::size_t& flow) {
  constexpr std::string_view codes = "_00060_00003";
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (trim_blanks(names[i]).ends_with(codes)) found.push_back(i);
  }
  if (found.size() == 1) flow = found[0];
  if (found.size() < 2) return {};
  std::string message = "the header has " + std::to_string(found.size()) + " columns of daily mean discharge (";
  for (const std::size_t i : found) {
    if (i != found.front()) message += ", ";
    message += "\"" + std::string(trim_blanks(names[i])) + "\"";
  }
  return message + "); --flow names the one to read";
}

// Whether a row is the published format's column-format line: every field
// a width and a type, as "5s 15s 20d 14n 10s".
bool is_format_line(const csv_record& record) {
  if (record.fields.size() != record.field_count) return false;
  for (const std::string_view field : record.fields) {
    const std::string_view text = trim_blanks(field);
    if (text.empty()) return false;
    const char type = text.back();
    if (type != 's' && type != 'd' && type != 'n') return false;
    for (const char c : text.substr(0, text.size() - 1)) {
      if (c < '0' || c > '9') return false;
    }
  }
  return true;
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
  if (date == column_layout::absent && !mapping.mapped(date_role)) date = published_date_column(names);
  if (flow == column_layout::absent && !mapping.mapped(flow_role)) {
    if (std::string several = discharge_column(names, flow); !several.empty()) return several;
  }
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
  header.qualifiers = column_layout::absent;
  const std::string qualifier_name = std::string(trim_blanks(names[flow])) + "_cd";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i != date && i != flow && names_match(names[i], qualifier_name)) header.qualifiers = i;
  }
  header.format_line_possible = true;
  header.names.clear();
  for (const std::string& name : names) {
    header.names.emplace_back(is_nameless(name) ? std::to_string(header.names.size() + 1) : trim_blanks(name));
  }
  return {};
}

// Whether a cell is `low` to `high` digits.
bool digits_only(std::string_view cell, std::size_t low, std::size_t high) {
  cell = trim_blanks(cell);
  if (cell.size() < low || cell.size() > high) return false;
  return std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Why a row has fields past the header that hold text, or empty; a flow
// that looks split at a thousands separator is said to be.
std::string long_row(const csv_record& record, const record_header& header) {
  const auto holds_text = [](std::string_view field) { return !trim_blanks(field).empty(); };
  if (std::none_of(record.fields.begin() + static_cast<std::ptrdiff_t>(header.names.size()), record.fields.end(),
                   holds_text)) {
    return {};
  }
  std::string message;
  append_width_refusal(message, record.fields.size(), header.names.size());
  const std::size_t after = header.flow + 1;
  if (digits_only(record.fields[header.flow], 1, 3) && digits_only(record.fields[after], 3, 3)) {
    message += " (" + std::string(trim_blanks(record.fields[header.flow])) + "," +
               std::string(trim_blanks(record.fields[after])) +
               " with a thousands separator? quote it and give --thousands ,)";
  }
  return message;
}

// The flow of a row's cell (NaN for none) and its qualifier bits: empty, or
// why the cell cannot be read.
std::string read_flow(const csv_record& record, const record_header& header, const record_columns& columns,
                      double& flow, unsigned char& qualifiers) {
  const std::string_view flow_cell = record.fields[header.flow];
  flow = std::numeric_limits<double>::quiet_NaN();
  qualifiers = 0;
  if (header.qualifiers < record.fields.size()) qualifiers = qualifier_bits(record.fields[header.qualifiers]);
  const flow_kind kind = read_flow_cell(flow_cell, columns.thousands, flow);
  if (kind == flow_kind::number) return {};
  flow = std::numeric_limits<double>::quiet_NaN();
  if (kind == flow_kind::text) {
    if (ice_text(flow_cell)) qualifiers |= ice_day;
    return {};
  }
  return "column " + header.names[header.flow] + ": " + flow_cell_problem(flow_cell, kind);
}

// Adds the day of the row `record` to `builder`: empty, or why it cannot be.
// `last_line` is the line of the last day added.
std::string add_day(const csv_record& record, const record_header& header, const record_columns& columns,
                    series_builder& builder, long& last_line) {
  const std::size_t needed = std::max(header.date, header.flow) + 1;
  if (record.fields.size() < needed) {
    std::string message;
    append_width_refusal(message, record.fields.size(), header.names.size());
    return message;
  }
  if (record.fields.size() > header.names.size()) {
    if (std::string wrong = long_row(record, header); !wrong.empty()) return wrong;
  }
  const std::string& date_name = header.names[header.date];
  const std::string& flow_name = header.names[header.flow];
  const std::string_view date_cell = trim_blanks(record.fields[header.date]);
  int day = 0;
  if (!parse_iso_date(date_cell, day)) {
    if (date_cell.empty()) return "column " + date_name + ": the date is empty";
    return "column " + date_name + ": \"" + shown(date_cell) + "\" is not a date (YYYY-MM-DD)";
  }
  double flow = 0.0;
  unsigned char qualifiers = 0;
  if (std::string wrong = read_flow(record, header, columns, flow, qualifiers); !wrong.empty()) return wrong;
  switch (builder.add(day, flow, qualifiers)) {
    case day_verdict::added: last_line = record.line; return {};
    case day_verdict::negative:
      return "column " + flow_name + ": " + shown(trim_blanks(record.fields[header.flow])) + " is negative";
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
  series_builder builder(series, columns.exclude);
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
    if (header.format_line_possible) {
      header.format_line_possible = false;
      if (is_format_line(record)) continue;
    }
    std::string wrong = header_read ? add_day(record, header, columns, builder, last_line)
                                    : find_record_columns(record, columns, header);
    if (!wrong.empty()) return failure(record.line, std::move(wrong));
    header_read = true;
  }
  if (!header_read) return failure(1, std::string(no_header_message(skipped)));
  if (builder.empty()) return failure(0, "the record has no days");
  return record_outcome();
}
