#pragma once
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "numbers/number_format.h"
#include "table/output_buffer.h"
#include "site/result_writer.h"

// One CSV field, as it is, or quoted (RFC 4180) when it holds the
// delimiter, a double quote, a carriage return or a line feed; the text
// itself is never changed.
//   KL-7               -> KL-7
//   Mill Creek, upper  -> "Mill Creek, upper"   (with ';': as it is)
//   6" culvert         -> "6"" culvert"
void write_csv_field(output_buffer& out, std::string_view field, char delimiter = ',');

// The batch output as CSV, with the input's delimiter: the input's columns,
// then q72, q72_lo, q72_hi, q710, q710_lo, q710_hi, status, note and p_zero.
// Records end with a line feed. A result is the shortest decimal that reads
// back as its 32-bit value; a refused row's results, and withheld limits,
// are empty; p_zero is the shortest decimal of the double, or empty. A row with more fields than the header keeps only
// the first ones, a row with fewer gets empty ones, so that every row has
// the header's width. A header whose first name begins with the bytes of a
// byte order mark (U+FEFF in UTF-8, UTF-16 or UTF-32, either byte order) has
// that name quoted, so that the output does not begin with them: a reader
// would drop UTF-8's as the file's own, and take the others for a file in
// UTF-16 or UTF-32.
//   header site_id,region,area,slope   row KL-7,3,100,10
//   -> site_id,region,area,slope,q72,q72_lo,q72_hi,q710,q710_lo,q710_hi,status,note,p_zero
//      KL-7,3,100,10,9.185...,...,ok,,
// With a decimal comma the results and p_zero are written 9,185...; where
// the delimiter is a comma too, such a number is quoted ("9,185...").
class csv_results final : public result_writer {
 public:
  explicit csv_results(output_buffer& out, char delimiter = ',', decimal_mark mark = decimal_mark::point)
      : out_(out), delimiter_(delimiter), mark_(mark) {
    empty_results_.fill(delimiter);
  }

  void header(std::span<const std::string> input_columns) override;
  using result_writer::row;
  void row(std::span<const std::string_view> fields, const row_report& report) override;
  void plain_row(std::span<const std::string_view> fields, std::string_view text, const row_report& report) override;

 private:
  // Everything after the input's fields.
  void write_results(const row_report& report);
  // The six results with the decimal comma (the point's way is the loop in
  // write_results).
  void write_with_comma(const region_estimates& results);
  // The number just written from `begin` to `end` in the decimal comma's
  // way, quoted where the delimiter is a comma; returns its new end.
  char* with_comma(char* begin, char* end);

  output_buffer& out_;
  char delimiter_;
  decimal_mark mark_;
  std::size_t width_ = 0;
  // A refused row's results: six empty fields, each closed by the delimiter.
  std::array<char, result_columns.size()> empty_results_{};
};
