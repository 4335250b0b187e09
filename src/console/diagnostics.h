#pragma once
#include <cstddef>
#include <string_view>

#include "console/console_state.h"

// Runtime diagnostics. Each one ends the run: its message goes to standard
// error with a location line naming the statement of the read or write that
// raised it, and the exit status is its level (4, 8 or 12).

enum class diagnostic_number {
  endfile = 21,              // S: end of input where a read needs a line
  io_error = 22,             // S: a failed read or write
  integer_range = 171,       // E: whole number out of range
  invalid_character = 173,   // W: a character that cannot belong to the number
  real_range = 176,          // E: real out of range
  character_constant = 182,  // W: a quoted item where a number is wanted
  complex_constant = 184,    // E: "(" where a number is wanted
  repeat_count = 185,        // E: "*" first, or a repeat factor below 1
};

// The input line shown under diagnostics 173, 184 and 185. `mark` is the
// position of the offending character (173 only), or -1 for no mark.
struct shown_line {
  std::string_view chars;
  long mark = -1;
};

// `insert` fills the message's one variable part: the offending character
// (173), the value as typed (171, 176) or the failing library call and unit
// (22, for example "fgets, unit= 5").
//   raise_diagnostic(console, diagnostic_number::endfile, {}, 47) writes
//     "An endfile record was detected in a READ statement (unit= 5).\r\n"
//     " Error occurs at or near line 47 of _MAIN__   \r\n"   and exits with 12.
// The process ends by the console's `end_process`.
[[noreturn]] void raise_diagnostic(console_state& console, diagnostic_number number, std::string_view insert,
                                   int statement, const shown_line* line = nullptr);

// Where the pieces of a long insert go, one after the other.
class piece_sink {
 public:
  virtual void put(std::string_view piece) = 0;

 protected:
  ~piece_sink() = default;
};

// An insert handed on in pieces: a value too long to hold as one text.
class long_insert {
 public:
  // Hands each piece to `sink` in turn.
  virtual void put_pieces(piece_sink& sink) const = 0;

 protected:
  ~long_insert() = default;
};

// raise_diagnostic with an insert given in pieces (171 and 176).
[[noreturn]] void raise_diagnostic_in_pieces(console_state& console, diagnostic_number number,
                                             const long_insert& insert, int statement);

// Diagnostic 22 for a write to standard output that failed.
[[noreturn]] void raise_output_failure(console_state& console, int statement);

// The plain end of the run: the owed line end, everything flushed, status 0.
[[noreturn]] void end_run(console_state& console);
