#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The texts numbers are shown with, everywhere a value is written for a
// reader: in a result, a note, a status, a report, a log line. One family of
// formats on std::to_chars (whose texts with a precision are printf's) and
// the shortest decimal of number_text.h, with either decimal mark: a point,
// or a comma for the files of the many countries that write 100,5.
//
//   shortest         the fewest digits that read back as the value
//   fixed, n         n decimals                                    ("%.*f")
//   trimmed, n       n decimals, trailing zeros and a bare point dropped
//   significant, n   n significant digits, the shorter of fixed and
//                    scientific notation, trailing zeros dropped   ("%.*g")
//   figures, n       n significant figures in fixed notation, zeros kept,
//                    as an engineer's report shows a flow
//
// A value that rounds to zero in fixed notation is written without its sign
// ("0.000", where printf writes "-0.000"): the sign of nothing tells a
// reader nothing.

// The character between a number's whole part and its fraction.
enum class decimal_mark : char { point = '.', comma = ',' };

struct number_format {
  enum class style : std::uint8_t { shortest, fixed, trimmed, significant, figures };
  style how = style::shortest;
  // Decimals (fixed, trimmed) or significant digits (significant, figures),
  // 0 to most_format_digits.
  int digits = 0;
  decimal_mark mark = decimal_mark::point;
};

// The most decimals or significant digits a format takes.
inline constexpr int most_format_digits = 20;

// Room enough for any double in any format: the 309 digits of the largest
// double's whole part, a sign, a point and 20 decimals.
inline constexpr std::size_t number_room = 340;

constexpr number_format shortest_format(decimal_mark mark = decimal_mark::point) {
  return {number_format::style::shortest, 0, mark};
}
constexpr number_format fixed_format(int decimals, decimal_mark mark = decimal_mark::point) {
  return {number_format::style::fixed, decimals, mark};
}
constexpr number_format trimmed_format(int decimals, decimal_mark mark = decimal_mark::point) {
  return {number_format::style::trimmed, decimals, mark};
}
constexpr number_format significant_format(int digits, decimal_mark mark = decimal_mark::point) {
  return {number_format::style::significant, digits, mark};
}
constexpr number_format figures_format(int figures, decimal_mark mark = decimal_mark::point) {
  return {number_format::style::figures, figures, mark};
}

// `value` in `format`, written at `out` (number_room characters); returns
// the end of the text. Infinities are "inf" and "-inf"; not-a-number is
// "nan" in the shortest format, and as printf writes it ("nan", "-nan")
// in the others.
//   shortest:        0.1 -> "0.1",  2.5e-05 -> "2.5e-05",  100.0 -> "100"
//   fixed, 3:        2.0 -> "2.000",  0.12345 -> "0.123",  -0.0004 -> "0.000"
//   trimmed, 1:      59.79899 -> "59.8",  60.0 -> "60",  0.04 -> "0"
//   significant, 3:  390.0 -> "390",  1.8 -> "1.8",  1234.5 -> "1.23e+03"
//   significant, 17: 0.1 -> "0.10000000000000001"
//   figures, 3:      4.09252 -> "4.09",  9.996 -> "10.0",  1234.5 -> "1230",
//                    0.0123456 -> "0.0123",  0.0 -> "0" (at most 12 decimals:
//                    1e-15 -> "0.000000000000")
//   trimmed, 2, comma: 0.4 -> "0,4"
char* write_number(char* out, double value, number_format format);

// The same for a float: its own shortest digits (2.08f -> "2.08", where the
// double of 2.08f is 2.0799999237060547), the other formats of its value.
char* write_number(char* out, float value, number_format format);

// write_number at the end of `text`.
//   "p0 " + 0.25, fixed 3 -> "p0 0.250"
void append_number(std::string& text, double value, number_format format);
void append_number(std::string& text, float value, number_format format);

// write_number's text as a string of its own.
//   number_text(0.5, fixed_format(4)) -> "0.5000"
std::string number_text(double value, number_format format);

// A probability's text to hundredths, the bytes write_number writes for it
// with trimmed_format(2), by integer arithmetic alone (about a tenth of
// the instructions): for a value from 0.0625 up to but not including 1.
// Nothing for any other value and for one exactly halfway between two
// hundredths (0.125, 0.375, 0.625, 0.875), which take write_number.
//   0.38163757512831453 -> "0.38",  0.2049 -> "0.2",  0.996 -> "1",  0.0625 -> "0.06"
//   0.125, 0.05, 1.0 -> nothing
char* write_hundredths(char* out, double value);

// Makes the decimal point of a number text in [begin, end) (as this
// family or std::to_chars writes one, with at most one point) the mark.
//   "16.220165", comma -> "16,220165";  "1e-05" and "390" stay as they are
inline void put_decimal_mark(char* begin, char* end, decimal_mark mark) {
  if (mark == decimal_mark::point) return;
  for (char* at = begin; at != end; ++at) {
    if (*at == '.') {
      *at = static_cast<char>(mark);
      return;
    }
  }
}
