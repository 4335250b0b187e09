#include "basin/points_reader.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "table/csv_errors.h"
#include "table/name_folding.h"
#include "numbers/number_text.h"

namespace {

// Why the file cannot be read on: the quote errors in this file's own
// words, the others as the batch words them (no option sets the limit here).
std::string failure_text(csv_status status) {
  if (status == csv_status::unterminated_quote) return "a quoted field is not closed";
  if (status == csv_status::text_after_quote) return "text after a closing quote";
  return message_of(status, csv_reader::default_max_record, "");
}

constexpr std::size_t none = static_cast<std::size_t>(-1);

}  // namespace

bool parse_coordinate(std::string_view text, double& value) {
  text = trim_blanks(text);
  if (text.empty()) return false;
  // A sign, then a digit or a point: no "inf" or "nan". from_chars takes no
  // leading plus.
  const std::size_t start = text.front() == '+' || text.front() == '-' ? 1 : 0;
  if (start == text.size()) return false;
  const char first = text[start];
  if (!(first >= '0' && first <= '9') && first != '.') return false;
  const std::string_view digits = text.front() == '+' ? text.substr(1) : text;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::general);
  return error == std::errc() && end == digits.data() + digits.size() && std::isfinite(value);
}

points_reader::points_reader(input_device& source, char delimiter)
    : reader_(source, csv_reader::default_buffer, delimiter) {}

points_status points_reader::read_header() {
  for (;;) {
    const csv_status status = reader_.next(record_);
    if (status == csv_status::record && record_.all_empty()) continue;
    if (status == csv_status::record) break;
    line_ = reader_.error_line();
    if (status == csv_status::end) {
      message_ = "no header row: the input is empty";
      line_ = 1;
      return points_status::file_error;
    }
    if (status == csv_status::read_failed) return points_status::read_error;
    message_ = failure_text(status);
    return points_status::file_error;
  }
  line_ = record_.line;
  width_ = record_.fields.size();
  site_column_ = x_column_ = y_column_ = none;
  for (std::size_t i = 0; i < width_; ++i) {
    const std::string_view name = record_.fields[i];
    for (auto [wanted, place] : {std::pair{"site_id", &site_column_}, {"x", &x_column_}, {"y", &y_column_}}) {
      if (!names_match(name, wanted)) continue;
      if (*place != none) {
        message_ = "column \"" + std::string(trim_blanks(name)) + "\" appears twice in the header";
        return points_status::file_error;
      }
      *place = i;
    }
  }
  std::string missing;
  int missing_count = 0;
  for (auto [name, place] : {std::pair{"site_id", site_column_}, {"x", x_column_}, {"y", y_column_}}) {
    if (place != none) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
    ++missing_count;
  }
  if (missing_count > 0) {
    message_ = (missing_count == 1 ? "the header lacks the column " : "the header lacks the columns ") + missing;
    return points_status::file_error;
  }
  header_read_ = true;
  return points_status::row;
}

points_status points_reader::next(point_row& row) {
  if (!header_read_) {
    const points_status status = read_header();
    if (status != points_status::row) return status;
  }
  csv_status status;
  do {
    status = reader_.next(record_);
  } while (status == csv_status::record && record_.all_empty());
  if (status != csv_status::record) {
    line_ = reader_.error_line();
    if (status == csv_status::end) return points_status::end;
    if (status == csv_status::read_failed) return points_status::read_error;
    message_ = failure_text(status);
    return points_status::file_error;
  }
  row.line = line_ = record_.line;
  row.refusal.clear();
  row.x = row.y = 0;
  const auto field_at = [&](std::size_t column) {
    return column < record_.fields.size() ? trim_blanks(record_.fields[column]) : std::string_view();
  };
  row.site_id = site_column_ < record_.fields.size() ? record_.fields[site_column_] : std::string_view();
  row.x_text = field_at(x_column_);
  row.y_text = field_at(y_column_);
  if (record_.fields.size() != width_) {
    row.refusal = "row has " + std::to_string(record_.fields.size()) +
                  (record_.fields.size() == 1 ? " field, the header has " : " fields, the header has ") +
                  std::to_string(width_);
    return points_status::row;
  }
  for (auto [name, place, value] : {std::tuple{"x", x_column_, &row.x}, {"y", y_column_, &row.y}}) {
    const std::string_view text = trim_blanks(record_.fields[place]);
    if (parse_coordinate(text, *value)) continue;
    if (!row.refusal.empty()) row.refusal += "; ";
    row.refusal += name;
    row.refusal += text.empty() ? " is empty" : " \"" + std::string(text) + "\" is not a number";
  }
  return points_status::row;
}
