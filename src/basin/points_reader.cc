/*
 * Reads a points file record by record into rows of site, coordinates and extra columns. The first
 * call of next() also reads the header, which fixes where each role is found and how many fields a
 * record must have. A fault in the file's form ends the reading with a message and a line, while a
 * fault in one point is put in that row's refusal and reading goes on.
 */
#include "basin/points_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "table/csv_errors.h"
#include "table/name_folding.h"
#include "numbers/number_text.h"

// The order matters: all_required refers to these by index, and the header's places come back in
// the same order.
const std::array<std::string_view, 3> point_roles = {"site_id", "x", "y"};

namespace {

constexpr std::array<std::size_t, 3> all_required = {0, 1, 2};

}  // namespace

// The value is meaningful only when this returns true, since text such as "12m" may set it before
// being refused. " +12.5 " is read as 12.5, and "-.5" is accepted.
bool parse_coordinate(std::string_view text, double& value) {
  text = trim_blanks(text);
  if (text.empty()) return false;
  // A sign, then a digit or a point: no "inf" or "nan". from_chars takes no
  // leading plus.
  const std::size_t start = text.front() == '+' || text.front() == '-' ? 1 : 0;
  // A sign alone is refused here, before the character after it is read.
  if (start == text.size()) return false;
  const char first = text[start];
  if (!(first >= '0' && first <= '9') && first != '.') return false;
  // Only the plus is dropped; from_chars reads a minus itself. "+-5" has already been refused, as
  // its second character is neither a digit nor a point.
  const std::string_view digits = text.front() == '+' ? text.substr(1) : text;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  return error == std::errc() && end == digits.data() + digits.size() && std::isfinite(value);
}

points_reader::points_reader(input_device& source, char delimiter, const points_mapping* mapping, std::size_t max_line,
                             std::span<const std::string_view> reserved)
    : reader_(source, csv_reader::default_buffer, delimiter, max_line),
      delimiter_(delimiter),
      mapping_(mapping),
      reserved_(reserved) {}

record_status points_reader::stopped(csv_status status) {
  // A failed read sets the line but no message, which is why points_problem supplies its own words
  // for it.
  line_ = reader_.error_line();
  if (status == csv_status::read_failed) return record_status::read_failed;
  message_ = message_of(status, reader_.max_record());
  return record_status::file_error;
}

record_status points_reader::read_header() {
  // Blank records before the header are passed over, but remembered, so that the message for a
  // file without a header can take them into account.
  bool skipped = false;
  csv_status status;
  while ((status = reader_.next(record_)) == csv_status::record && record_.all_empty()) skipped = true;
  if (status == csv_status::end) {
    message_ = no_header_message(skipped);
    line_ = 1;
    return record_status::file_error;
  }
  if (status != csv_status::record) return stopped(status);
  line_ = record_.line;
  width_ = record_.fields.size();
  // Stands in when the caller gives no mapping. It is static because the rules hold only a pointer
  // to it.
  static const points_mapping own_names;
  const std::vector<std::string> names(record_.fields.begin(), record_.fields.end());
  column_rules rules;
  rules.mapping = mapping_ != nullptr ? mapping_ : &own_names;
  rules.required = all_required;
  rules.reserved = reserved_;
  rules.delimiter = delimiter_;
  column_layout layout;
  if (header_refusal refusal = find_columns(names, rules, layout); refusal.faulty()) {
    message_ = std::move(refusal.message);
    return record_status::file_error;
  }
  site_column_ = layout.places[0];
  x_column_ = layout.places[1];
  y_column_ = layout.places[2];
  for (std::size_t i = 0; i < layout.kept.size(); ++i) {
    const std::size_t column = layout.kept[i];
    // The roles' own columns have their place in the row already, so they are not repeated among
    // the extras.
    if (column == site_column_ || column == x_column_ || column == y_column_) continue;
    // A column under a role's own name, the role read from another (x with
    // --column x=EASTING), would repeat the row's column of that name.
    const std::string name = folded(layout.kept_names[i]);
    if (std::find(point_roles.begin(), point_roles.end(), name) != point_roles.end()) continue;
    extra_columns_.push_back(column);
    extra_names_.push_back(layout.kept_names[i]);
  }
  // Set only once the header is accepted and the extra names are complete; answer_each waits for
  // it before writing its own header.
  header_read_ = true;
  return record_status::record;
}

record_status points_reader::next(point_row& row) {
  if (!header_read_) {
    const record_status status = read_header();
    if (status != record_status::record) return status;
  }
  csv_status status;
  do {
    status = reader_.next(record_);
  } while (status == csv_status::record && record_.all_empty());
  if (status == csv_status::end) {
    line_ = reader_.error_line();
    return record_status::end;
  }
  if (status != csv_status::record) return stopped(status);
  row.line = line_ = record_.line;
  // The caller passes the same row each time, so what the last point left is cleared.
  row.refusal.clear();
  row.x = row.y = 0;
  const auto field_at = [&](std::size_t column) {
    // A short record lacks some columns; they read as empty, so the refused row can still show the
    // fields that are there.
    return column < record_.fields.size() ? trim_blanks(record_.fields[column]) : std::string_view();
  };
  row.site_id = site_column_ < record_.fields.size() ? record_.fields[site_column_] : std::string_view();
  row.x_text = field_at(x_column_);
  row.y_text = field_at(y_column_);
  row.extras.clear();
  for (const std::size_t column : extra_columns_) {
    row.extras.push_back(column < record_.fields.size() ? record_.fields[column] : std::string_view());
  }
  // Returned before the coordinates are parsed, since with a field missing or added the columns
  // may be shifted. It still counts as a record, so the reading goes on.
  if (record_.fields.size() != width_) {
    append_width_refusal(row.refusal, record_.fields.size(), width_);
    return record_status::record;
  }
  // Both coordinates are tried, so one refusal can name both: x is empty; y "abc" is not a number.
  for (auto [name, place, value] : {std::tuple{"x", x_column_, &row.x}, {"y", y_column_, &row.y}}) {
    const std::string_view text = trim_blanks(record_.fields[place]);
    if (parse_coordinate(text, *value)) continue;
    if (!row.refusal.empty()) row.refusal += "; ";
    row.refusal += name;
    row.refusal += text.empty() ? " is empty" : " \"" + std::string(text) + "\" is not a number";
  }
  return record_status::record;
}
