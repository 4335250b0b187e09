/*
 * Writes the batch's answer as CSV into an output_buffer. The header comes first, because it sets
 * the width to which row pads or cuts the input's fields; plain_row copies a record's text whole
 * when its field count matches that width. Both end in write_results, which adds the results,
 * status, note and p_zero. Numbers are written straight into room taken from the buffer and
 * committed up to their end, while free text goes through write_csv_field.
 */
#include "site/csv_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "numbers/number_text.h"

namespace {

bool needs_quotes(std::string_view field, char delimiter) {
  for (const char c : field) {
    if (c == delimiter || c == '"' || c == '\r' || c == '\n') return true;
  }
  return false;
}

void write_quoted_field(output_buffer& out, std::string_view field) {
  out.push('"');
  for (;;) {
    const std::size_t quote = field.find('"');
    if (quote == std::string_view::npos) break;
    // Copies up to and including the quote, and the push then doubles it: 6" culvert goes out as
    // 6", then ", then the rest.
    out.append(field.substr(0, quote + 1));
    out.push('"');
    field.remove_prefix(quote + 1);
  }
  out.append(field);
  out.push('"');
}

// Whether a name at the start of the output would read as a byte order mark:
// UTF-8's, or the start of UTF-16's or UTF-32's in either byte order (UTF-32
// little-endian begins as UTF-16 little-endian does).
bool begins_with_a_mark(std::string_view name) {
  using namespace std::string_view_literals;
  // The sv suffix keeps the zero bytes: as a C string the last mark would end at its first byte
  // and be empty, and every name starts with an empty text.
  for (const std::string_view mark : {"\xEF\xBB\xBF"sv, "\xFF\xFE"sv, "\xFE\xFF"sv, "\0\0\xFE\xFF"sv}) {
    if (name.starts_with(mark)) return true;
  }
  return false;
}

}  // namespace

void write_csv_field(output_buffer& out, std::string_view field, char delimiter) {
  if (needs_quotes(field, delimiter)) {
    write_quoted_field(out, field);
  } else {
    out.append(field);
  }
}

void csv_results::header(std::span<const std::string> input_columns) {
  width_ = input_columns.size();
  for (const std::string& column : input_columns) {
    // Compared by address, so that only the first column is tested, even if a later one has the
    // same text.
    if (&column == input_columns.data() && begins_with_a_mark(column)) {
      write_quoted_field(out_, column);
    } else {
      write_csv_field(out_, column, delimiter_);
    }
    out_.push(delimiter_);
  }
  for (std::string_view column : result_columns) {
    out_.append(column);
    out_.push(delimiter_);
  }
  out_.append(status_column);
  out_.push(delimiter_);
  out_.append(note_column);
  out_.push(delimiter_);
  out_.append(p_zero_column);
  out_.push('\n');
}

void csv_results::row(std::span<const std::string_view> fields, const row_report& report) {
  // With a width of 3, the single field C gives "C,,,": the delimiter is written whether or not
  // the field is there.
  for (std::size_t i = 0; i < width_; ++i) {
    if (i < fields.size()) write_csv_field(out_, fields[i], delimiter_);
    out_.push(delimiter_);
  }
  write_results(report);
}

void csv_results::plain_row(std::span<const std::string_view> fields, std::string_view text, const row_report& report) {
  // `text` is copied unexamined, so it must already be valid CSV with this delimiter and have no
  // line end.
  if (fields.size() != width_) {
    row(fields, report);
    return;
  }
  out_.append(text);
  out_.push(delimiter_);
  write_results(report);
}

void csv_results::write_results(const row_report& report) {
  const region_estimates* results = report.results;
  if (results == nullptr) {
    out_.append(std::string_view(empty_results_.data(), empty_results_.size()));
  } else if (mark_ == decimal_mark::point) {
    for (float value : in_column_order(*results)) {
      // The extra byte is for the delimiter. A NaN writes nothing before it, which leaves the
      // field empty.
      char* at = out_.room(shortest_room + 1);
      if (!std::isnan(value)) at = write_shortest(at, value);
      *at++ = delimiter_;
      out_.commit(at);
    }
  } else {
    write_with_comma(*results);
  }
  write_csv_field(out_, report.status, delimiter_);
  out_.push(delimiter_);
  write_csv_field(out_, report.note, delimiter_);
  out_.push(delimiter_);
  if (!std::isnan(report.p_zero)) {
    // Two spare bytes for the quotes with_comma may add; no delimiter follows the last column.
    char* const begin = out_.room(shortest_room + 2);
    char* end = write_shortest(begin, report.p_zero);
    if (mark_ != decimal_mark::point) end = with_comma(begin, end);
    out_.commit(end);
  }
  out_.push('\n');
}

void csv_results::write_with_comma(const region_estimates& results) {
  for (float value : in_column_order(results)) {
    // Three spare bytes: two quotes and the delimiter.
    char* at = out_.room(shortest_room + 3);
    if (!std::isnan(value)) at = with_comma(at, write_shortest(at, value));
    *at++ = delimiter_;
    out_.commit(at);
  }
}

char* csv_results::with_comma(char* begin, char* end) {
  char* const point = std::find(begin, end, '.');
  // A number without a point, such as 2 or 1e-05, needs neither a comma nor quotes.
  if (point == end) return end;
  *point = static_cast<char>(mark_);
  if (delimiter_ != ',') return end;
  // Moves the number one byte right to make way for the opening quote: 0,5 becomes "0,5", two
  // bytes longer. The ranges overlap, hence memmove.
  std::memmove(begin + 1, begin, static_cast<std::size_t>(end - begin));
  *begin = '"';
  end[1] = '"';
  return end + 2;
}
