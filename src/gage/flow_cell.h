#pragma once
#include <string>
#include <string_view>

// One day's cells of a daily record: the flow and its qualifier codes, read
// alike by the record reader and by Python's arrays of text.

// What a day's qualifiers say of its flow, as bits.
inline constexpr unsigned char provisional_day = 1;  // P: not yet approved
inline constexpr unsigned char estimated_day = 2;    // e: estimated
inline constexpr unsigned char ice_day = 4;          // i, or a flow given as Ice

enum class flow_kind {
  number,        // a flow
  text,          // no flow: empty, or text that is not a number (Ice, Eqp, ***, a dash, nan)
  too_large,     // a number past the doubles' range
  not_a_number,  // begins as a number and is none ("1.5x", "1,5")
  thousands,     // a number with a thousands separator ("1,234") that was not asked for
};

// A flow cell: blanks around it allowed, an optional '+', then a decimal
// number (as strtod reads one, without hexadecimal, infinities and NaN).
// `thousands` (',', or 0 for none) may group the digits before the point
// in threes. A number too small for a double is 0.
//   "2.5" -> number 2.5;  "Ice", "", "-", "nan", "***" -> text;  "1e999" -> too_large
//   "1,234" -> thousands;  with thousands ',': "1,234.5" -> number 1234.5, "12,34" -> not_a_number
flow_kind read_flow_cell(std::string_view cell, char thousands, double& value);

// The problem of a cell that is not read, for a message after "column flow: ".
//   ("1,234", thousands) -> "\"1,234\" has a thousands separator (--thousands , reads such flows)"
//   ("1.5x", not_a_number) -> "\"1.5x\" is not a number"
std::string flow_cell_problem(std::string_view cell, flow_kind kind);

// Whether a flow text says the day was ice-affected.
//   "Ice", " ice " -> true;  "Eqp" -> false
bool ice_text(std::string_view cell);

// The qualifier bits of a qualifier cell: codes separated by ':' (or
// blanks), P provisional, e or E estimated, i or Ice ice-affected; others
// (A approved, <, >, R) say nothing here.
//   "P" -> provisional_day;  "A:e" -> estimated_day;  "P:e:Ice" -> all three;  "A" -> 0
unsigned char qualifier_bits(std::string_view cell);

// The qualifiers of --exclude-qualifiers: a comma-separated list of P, e
// and i (ice-affected; the letters in either case, Ice too); empty when
// read, else why not.
//   "e,P" -> estimated_day | provisional_day;  "x" -> "\"x\" is not a qualifier: P, e or i"
std::string read_qualifier_list(std::string_view list, unsigned char& bits);

// The qualifiers of `bits` as their codes.
//   provisional_day | estimated_day -> "P, e"
std::string qualifier_codes(unsigned char bits);
