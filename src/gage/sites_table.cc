/*
 * Reads the site table in two steps that must run in order: read_header finds each role's column
 * and keeps the names, then next turns one row per call into a sites_row through that layout. Both
 * skip rows whose fields are all empty. The rows are views of the one record_ the reader refills,
 * so a row must be used before the following call. A faulty row comes back with a refusal, while a
 * fault in the file ends the reading with a status.
 */
#include "gage/sites_table.h"

#include "table/csv_errors.h"
#include "numbers/number_text.h"
#include "site/column_names.h"

// The position in this list is the role number that next() uses: 0 the record, 1 to 4 and 5 to 7
// the basin, 8 and 9 the date and flow columns. A change of order here needs the same change
// there.
const std::array<std::string_view, sites_role_count> sites_roles = {"record",
                                                                    role_name(input_role::region),
                                                                    role_name(input_role::area),
                                                                    role_name(input_role::slope),
                                                                    role_name(input_role::precip),
                                                                    share_columns[0],
                                                                    share_columns[1],
                                                                    share_columns[2],
                                                                    "date_column",
                                                                    "flow_column"};

namespace {

// Role numbers, not column positions: a header may put `record` anywhere.
constexpr std::array<std::size_t, 1> record_required = {0};
constexpr std::size_t date_column_role = 8;  // and flow_column after it

}  // namespace

sites_table::sites_table(input_device& source, const sites_mapping& mapping, std::size_t max_line, char delimiter)
    : reader_(source, csv_reader::default_buffer, delimiter, max_line), mapping_(mapping) {}

// The line is set for either outcome, but a failed read leaves message_ as it was, so only
// error_line() tells about it.
record_status sites_table::stopped(csv_status status) {
  line_ = reader_.error_line();
  if (status == csv_status::read_failed) return record_status::read_failed;
  message_ = message_of(status, reader_.max_record());
  return record_status::file_error;
}

record_status sites_table::read_header(std::span<const std::string> results) {
  bool skipped = false;
  csv_status status;
  while ((status = reader_.next(record_)) == csv_status::record && record_.all_empty()) skipped = true;
  if (status == csv_status::end) {
    // No record was read to take a line number from.
    line_ = 1;
    message_ = no_header_message(skipped);
    return record_status::file_error;
  }
  if (status != csv_status::record) return stopped(status);
  line_ = record_.line;
  // Copied into strings because the fields are views that later rows replace, while the names
  // serve every row.
  names_.assign(record_.fields.begin(), record_.fields.end());
  const std::vector<std::string_view> reserved(results.begin(), results.end());
  column_rules rules;
  rules.mapping = &mapping_;
  rules.required = record_required;
  rules.reserved = reserved;
  rules.delimiter = reader_.delimiter();
  header_refusal refusal = find_columns(names_, rules, layout_);
  if (!refusal.faulty()) return record_status::record;
  message_ = std::move(refusal.message);
  return record_status::file_error;
}

record_status sites_table::next(sites_row& row) {
  csv_status status;
  while ((status = reader_.next(record_)) == csv_status::record && record_.all_empty()) {}
  if (status == csv_status::end) return record_status::end;
  if (status != csv_status::record) return stopped(status);
  row.fields = record_.fields;
  row.line = line_ = record_.line;
  row.refusal.clear();
  row.record = {};
  row.basin = site_fields{};
  row.basin_given = false;
  // The width is tested before any field is looked up: the places come from the header, and a
  // shorter row could be indexed past its end. The status is still `record`, so the caller must
  // look at the refusal.
  if (record_.fields.size() != names_.size()) {
    append_width_refusal(row.refusal, record_.fields.size(), names_.size());
    return record_status::record;
  }
  // A role without a column keeps its empty view.
  std::array<std::string_view, sites_role_count> field{};
  for (std::size_t role = 0; role < sites_role_count; ++role) {
    const std::size_t place = layout_.places[role];
    if (place == column_layout::absent) continue;
    field[role] = record_.fields[place];
    // Only roles 1 to 7 count: a row with just a record and a date_column gives no basin, nor does
    // one whose basin fields are blanks.
    row.basin_given |= role > 0 && role < date_column_role && !trim_blanks(field[role]).empty();
  }
  row.record = trim_blanks(field[0]);
  // Passed on with their blanks, unlike the names around them.
  row.basin = site_fields{field[1], field[2], field[3], field[4], {field[5], field[6], field[7]}};
  row.date_column = trim_blanks(field[date_column_role]);
  row.flow_column = trim_blanks(field[date_column_role + 1]);
  return record_status::record;
}
