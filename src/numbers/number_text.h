#pragma once
#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Numbers in the batch files: the characteristics and the region as read
// from CSV fields, and the results as written. Nothing here allocates but
// what a string given to append to may need.

// Blanks and tabs around a field's text are not part of its number.
//   trim_blanks(" 12.5\t") -> "12.5"
inline std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// What R, pandas, spreadsheets and databases write for a missing value. A
// field that holds one of them, blanks around it allowed, reads as an empty
// field wherever the batch reads a value (and is passed through as given).
inline constexpr std::array<std::string_view, 8> missing_value_markers = {"NA",  "N/A",  "#N/A", "NaN",
                                                                          "nan", "null", "NULL", "None"};

// Whether a text without blanks around it is one of those markers. None of
// them reads as a number, so a reader that has a number needs no check.
//   is_missing_value_marker("NA") -> true,  is_missing_value_marker("na") -> false
inline bool is_missing_value_marker(std::string_view text) {
  if (text.size() > 4 || text.size() < 2) return false;
  return std::find(missing_value_markers.begin(), missing_value_markers.end(), text) != missing_value_markers.end();
}

// A field's text as a value is read from it: without the blanks around it,
// and empty for a missing-value marker.
//   value_text(" 12.5 ") -> "12.5",  value_text("NA") -> "",  value_text("na") -> "na"
inline std::string_view value_text(std::string_view field) {
  const std::string_view text = trim_blanks(field);
  return is_missing_value_marker(text) ? std::string_view{} : text;
}

enum class real_kind {
  number,        // `value` holds it
  empty,         // nothing but blanks
  not_a_number,  // anything else, "inf" and "nan" included
  out_of_float,  // a well-formed number too large or too small for a 32-bit float
};

struct real_text {
  real_kind kind;
  float value;  // meaningful when kind is number
};

// A characteristic as typed in a CSV field: plain decimal or scientific
// notation (e or E, digits after it), an optional sign, blanks around it
// allowed, nothing after it. The value is the one the dialogue stores for
// the same text (convert_real of numbers/real_number.h): the first 10
// significant digits, scaled in double precision, rounded to a float.
//   "100" -> 100,  " 2.08 " -> 2.08f,  "+4.5e1" -> 45,  "-3" -> -3
//   "100.0000038147" -> 100 (the full decimal would round up)
//   "" and "  " -> empty
//   "abc", "12 ft", "1e", "1d5", "125-1", "0x10", "inf", "nan", "1,5" -> not a number
//   "1e39", "1e5000" -> out_of_float
//   "1e-50" -> out_of_float: not zero, yet the dialogue would store 0
//   "0e-50", "-0" -> +0 (a zero keeps no sign in the dialogue either)
real_text parse_real(std::string_view field);

// The same for a text already without blanks around it.
real_text parse_trimmed_real(std::string_view text);

// The same with a comma as the decimal mark, as spreadsheets write numbers
// in much of Europe: the comma reads as a point, and a point is refused
// (it would be a thousands separator there, "1.000,5"). `room` holds the
// converted text; it keeps its capacity from call to call.
//   "100,5" -> 100.5,  "100" -> 100,  "1e3" -> 1000,  "100.5" and "1.000,5" -> not a number
real_text parse_comma_real(std::string_view text, std::string& room);

// A region number: a whole number, an optional sign, blanks around it, and
// optionally a point with nothing but zeros after it. Nothing for anything
// else (empty text, "2.5", ".0", "two", overflow).
//   "3" -> 3,  " +2 " -> 2,  "-1" -> -1,  "3.0" and "3." -> 3
std::optional<int> parse_whole(std::string_view field);

// The same for a text already without blanks around it.
std::optional<int> parse_trimmed_whole(std::string_view text);

// The same with a comma as the decimal mark, as a sheet of 100,5 writes a
// whole number it holds as a real; a text without blanks around it.
//   "2,0" and "2," -> 2,  "+3,00" -> 3,  "2,5", ",0", "2.0", "2,0,0" -> nothing
std::optional<int> parse_comma_whole(std::string_view text);

// Room enough for any float written by write_shortest.
inline constexpr std::size_t shortest_room = 32;

// The shortest decimal that reads back as exactly `value` (std::to_chars of
// the float), written at `out`; returns the end of the text. Infinities and
// not-a-number are written "inf", "-inf" and "nan".
//
// std::to_chars is the one way to these digits: a way of the batch's own
// that saved instructions was no faster by the clock, on the batch
// benchmark or the whole program (bench/README.md, "The shortest digits").
//   0.91f -> "0.91",  100.0f -> "100",  0.0001782f -> "0.0001782",  1e-05f -> "1e-05"
char* write_shortest(char* out, float value);

// The same for a double (its own shortest digits, 17 at most).
//   0.32560427479218415 -> "0.3256042747921841",  0.5 -> "0.5"
char* write_shortest(char* out, double value);

// write_shortest of a float at the end of `text`.
//   "takes " + 2.08f -> "takes 2.08"
void append_shortest(std::string& text, float value);

// write_shortest's text as a string of its own, for a float or a double.
//   shortest_text(2.08f) -> "2.08",  shortest_text(2.5) -> "2.5",  shortest_text(0.1) -> "0.1"
inline std::string shortest_text(float value) {
  char digits[shortest_room];
  return std::string(digits, write_shortest(digits, value));
}
inline std::string shortest_text(double value) {
  char digits[shortest_room];
  return std::string(digits, write_shortest(digits, value));
}

// A count in decimal digits at the end of `text`.
//   "line " + 12 -> "line 12"
void append_count(std::string& text, std::size_t count);
