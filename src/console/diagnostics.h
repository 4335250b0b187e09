#pragma once
#include <cstddef>
#include <string_view>

// Runtime diagnostics. Each one ends the run: its message goes to standard
// error with a location line naming the statement of the read or write that
// raised it, and the exit status is its level (4, 8 or 12).

enum class diagnostic_number {
  endfile = 21,             // S: end of input where a read needs a line
  io_error = 22,            // S: a failed read or write
  integer_range = 171,      // E: whole number out of range
  invalid_character = 173,  // W: a character that cannot belong to the number
  real_range = 176,         // E: real out of range
  character_constant = 182, // W: a quoted item where a number is wanted
  complex_constant = 184,   // E: "(" where a number is wanted
  repeat_count = 185,       // E: "*" first, or a repeat factor below 1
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
//   raise_diagnostic(diagnostic_number::endfile, {}, 47) writes
//     "An endfile record was detected in a READ statement (unit= 5).\r\n"
//     " Error occurs at or near line 47 of _MAIN__   \r\n"   and exits with 12.
[[noreturn]] void raise_diagnostic(diagnostic_number number, std::string_view insert, int statement,
                                   const shown_line* line = nullptr);

// An insert handed on in pieces: a value too long to hold as one text.
class long_insert {
 public:
  // Calls `put` with each piece in turn.
  virtual void put_pieces(void (*put)(std::string_view)) const = 0;

 protected:
  ~long_insert() = default;
};

// raise_diagnostic with an insert given in pieces (171 and 176).
[[noreturn]] void raise_diagnostic_in_pieces(diagnostic_number number, const long_insert& insert, int statement);

// Diagnostic 22 for a write to standard output that failed.
[[noreturn]] void raise_output_failure(int statement);

// The plain end of the run: the owed line end, everything flushed, status 0.
[[noreturn]] void end_run();

// How the process finally ends. Tests and fuzz targets replace it (the
// replacement must not return; it may throw).
using process_end = void (*)(int status);
void set_process_end(process_end end);
