/*
 * Writes results as delimited text, one record per call. header() must come before row(), for it
 * sets width_, the number of input columns each row then fills; write_csv_field() quotes the
 * fields that need it.
 */
#include "batch/csv_writer.h"

#include "batch/number_text.h"

namespace {

// A plain loop: find_first_of would search the field once per special byte.
bool needs_quotes(std::string_view field, char delimiter) {
  for (const char c : field) {
    if (c == delimiter || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

}  // namespace

void write_csv_field(output_buffer& out, std::string_view field, char delimiter) {
  if (!needs_quotes(field, delimiter)) {
    out.append(field);
    return;
  }
  out.push('"');
  for (;;) {
    // Each pass writes up to and including a quote and then a second one: a"b goes out as "a""b".
    const std::size_t quote = field.find('"');
    if (quote == std::string_view::npos) break;
    out.append(field.substr(0, quote + 1));
    out.push('"');
    field.remove_prefix(quote + 1);
  }
  out.append(field);
  out.push('"');
}

void csv_results::header(std::span<const std::string> input_columns) {
  width_ = input_columns.size();
  for (const std::string& column : input_columns) {
    write_csv_field(out_, column, delimiter_);
    out_.push(delimiter_);
  }
  for (std::string_view column : result_columns) {
    out_.append(column);
    out_.push(delimiter_);
  }
  out_.append(status_column);
  out_.push('\n');
}

void csv_results::row(std::span<const std::string_view> fields, const site_results* results,
                      std::string_view status) {
  // A short row is padded with empty fields and fields beyond width_ are dropped, so columns stay
  // aligned.
  for (std::size_t i = 0; i < width_; ++i) {
    if (i < fields.size()) write_csv_field(out_, fields[i], delimiter_);
    out_.push(delimiter_);
  }
  // Without results the default values only set the number of empty columns.
  for (float value : in_column_order(results != nullptr ? *results : site_results{})) {
    if (results != nullptr) out_.commit(write_shortest(out_.room(shortest_room), value));
    out_.push(delimiter_);
  }
  write_csv_field(out_, status, delimiter_);
  out_.push('\n');
}
