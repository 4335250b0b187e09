/*
 * Reads a table of annual minima record by record and stops at the first fault. The first record
 * that is not empty goes to find_minima_columns, which fills the header; each later one goes to
 * add_year, which checks it against that header and appends a year. These helpers return an empty
 * string for success, and the loop joins any other text to the record's line. Years read before a
 * fault stay in the vector, so the outcome has to be checked before they are used.
 */
#include "gage/minima_reader.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <system_error>

#include "numbers/number_text.h"
#include "table/column_finder.h"
#include "table/csv_errors.h"

namespace {

constexpr std::array<std::string_view, 2> minima_roles = {"year", "minimum"};
// These index both minima_roles and layout.places, so they must follow the order of the names
// above.
constexpr std::size_t year_role = 0;
constexpr std::size_t minimum_role = 1;

struct minima_header {
  std::size_t year = 0;
  std::size_t minimum = 0;
  std::size_t width = 0;
  std::string year_name;
  std::string minimum_name;
};

std::string shown(std::string_view text) {
  if (text.size() > 40) return std::string(text.substr(0, 40)) + "...";
  return std::string(text);
}

minima_outcome failure(long line, std::string message) {
  minima_outcome outcome;
  outcome.line = line;
  outcome.message = std::move(message);
  return outcome;
}

std::string find_minima_columns(const csv_record& record, minima_header& header) {
  const std::vector<std::string> names(record.fields.begin(), record.fields.end());
  const role_mapping mapping(minima_roles, "gage --minima");
  column_rules rules;
  rules.mapping = &mapping;
  rules.csv_input = false;  // the delimiter is found, not chosen
  column_layout layout;
  if (header_refusal refusal = find_columns(names, rules, layout); refusal.faulty()) return std::move(refusal.message);
  std::size_t& year = layout.places[year_role];
  std::size_t& minimum = layout.places[minimum_role];
  // Places in a two-column table are 0 and 1, so 1 - year is the other column. Both names are
  // references into layout.places, which is why the loop below sees the place set here.
  if (minimum == column_layout::absent && year != column_layout::absent && names.size() == 2) minimum = 1 - year;
  std::vector<std::size_t> missing;
  for (const std::size_t role : {year_role, minimum_role}) {
    if (layout.places[role] == column_layout::absent) missing.push_back(role);
  }
  if (!missing.empty()) return lacking_columns(names, rules, missing);
  header.year = year;
  header.minimum = minimum;
  header.width = names.size();
  header.year_name = trim_blanks(names[year]);
  header.minimum_name = trim_blanks(names[minimum]);
  return {};
}

// A minimum: a decimal number, an optional '+' before it, 0 or above.
std::string read_minimum(std::string_view cell, const std::string& column, double& value) {
  if (cell.empty()) return "column " + column + ": the minimum is empty";
  std::string_view digits = cell;
  // std::from_chars does not accept a leading '+', so it is taken off first.
  if (digits.front() == '+') digits.remove_prefix(1);
  const char first = digits.empty() ? ' ' : digits.front();
  // std::from_chars also reads "inf" and "nan"; the first character rules those out, and the isnan
  // and isinf tests below catch them behind a minus sign. Comparing r.ptr with the end refuses a
  // partial read: "0x10" stops at the x.
  const bool numeric = (first >= '0' && first <= '9') || first == '-' || first == '.';
  const std::from_chars_result r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (!numeric || r.ptr != digits.data() + digits.size() || r.ec == std::errc::invalid_argument || std::isnan(value) ||
      std::isinf(value)) {
    return "column " + column + ": \"" + shown(cell) + "\" is not a number";
  }
  if (r.ec == std::errc::result_out_of_range) {
    // from_chars leaves the value alone here; strtod tells a huge value
    // from a tiny one, a zero in all but name.
    const std::string copy(digits);
    // The copy supplies the terminating null that strtod needs and a string_view does not promise.
    // "1e999" becomes infinity and is refused, while "1e-400" comes out far below 1 and is kept as
    // 0.
    if (std::fabs(std::strtod(copy.c_str(), nullptr)) >= 1.0)
      return "column " + column + ": " + shown(cell) + " is too large";
    value = 0.0;
  }
  if (value < 0.0) return "column " + column + ": " + shown(cell) + " is negative";
  value = value == 0.0 ? 0.0 : value;  // -0 is 0
  return {};
}

// The year of the row `record` added to `years`: empty, or why not.
std::string add_year(const csv_record& record, const minima_header& header, std::vector<climatic_year>& years,
                     long& last_line) {
  // The width is checked before any field is indexed: a short row might not reach the year or
  // minimum column.
  if (record.fields.size() != header.width) {
    std::string message;
    append_width_refusal(message, record.fields.size(), header.width);
    return message;
  }
  const std::string_view year_cell = trim_blanks(record.fields[header.year]);
  const std::optional<int> year = parse_whole(year_cell);
  if (!year || *year < 1 || *year > 9999) {
    return "column " + header.year_name + ": \"" + shown(year_cell) +
           "\" is not a year (a whole number from 1 to 9999)";
  }
  // Years must rise strictly, so comparing with the last one is enough to find any repeat. A gap
  // is accepted: 1994 may follow 1992.
  if (!years.empty() && *year <= years.back().year) {
    const std::string before = std::to_string(years.back().year);
    if (*year == years.back().year) {
      return "column " + header.year_name + ": " + before + " repeats the year of line " + std::to_string(last_line);
    }
    return "column " + header.year_name + ": " + std::to_string(*year) + " is before " + before + " of line " +
           std::to_string(last_line);
  }
  climatic_year y;
  y.year = *year;
  if (std::string wrong = read_minimum(trim_blanks(record.fields[header.minimum]), header.minimum_name, y.minimum);
      !wrong.empty()) {
    return wrong;
  }
  // The year is added only once its minimum has been read, so a refused row leaves nothing behind,
  // and last_line stays the line of years.back().
  years.push_back(y);
  last_line = record.line;
  return {};
}

}  // namespace

minima_outcome read_given_minima(input_device& source, std::size_t max_line, std::vector<climatic_year>& years) {
  // The test for an empty table at the end relies on this, as does the order check in add_year.
  years.clear();
  csv_reader reader(source, csv_reader::default_buffer, ',', max_line);
  // Comment lines go before the delimiter is sought, so that it is found from the header and not
  // from their text.
  reader.skip_comments();
  reader.find_delimiter();
  csv_record record;
  minima_header header;
  bool header_read = false;
  bool skipped = false;
  long last_line = 0;
  for (;;) {
    const csv_status status = reader.next(record);
    if (status == csv_status::end) break;
    if (status != csv_status::record) {
      minima_outcome outcome = failure(reader.error_line(), message_of(status, reader.max_record()));
      // A failing device gets its own message and flag, which let the caller tell it from a badly
      // formed table.
      if (status == csv_status::read_failed) {
        outcome.message = "cannot read";
        outcome.read_failed = true;
      }
      return outcome;
    }
    if (record.all_empty()) {
      // Only empty records ahead of the header are noted, for the message used when no header
      // follows.
      skipped |= !header_read;
      continue;
    }
    std::string wrong = header_read ? add_year(record, header, years, last_line) : find_minima_columns(record, header);
    if (!wrong.empty()) return failure(record.line, std::move(wrong));
    header_read = true;
  }
  if (!header_read) return failure(1, std::string(no_header_message(skipped)));
  if (years.empty()) return failure(0, "the table has no years");
  return {};
}
