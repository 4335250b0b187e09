#pragma once
#include <cstddef>
#include <cstdint>

#include "console/console_state.h"

// The three console reads of the dialogue. Each starts at a new line, either
// completes or ends the run with a diagnostic naming `statement`, and discards
// the rest of the line it stopped in.
//
// Number answers are free form: blanks and tabs are skipped, empty lines too;
// a comma before any value, or a slash, supplies no value and leaves the
// target as it was; "r*" is a repeat factor ("3*5" reads 5, "3*" nothing).
//   "  +2 7"  -> 2        ","    -> unchanged     "2.0" -> diagnostic 173 naming "."
//   ".125e2"  -> 12.5     "inf"  -> +infinity     "1e39" -> diagnostic 176

void read_free_integer(console_state& console, int statement, std::int32_t& target);
void read_free_real(console_state& console, int statement, float& target);

// A text field of `width` characters: the first `width` characters of the
// next line as typed, padded with blanks. An empty line is an answer.
//   width 3, "yes please" -> "yes";  "" -> "   "
void read_text_field(console_state& console, int statement, char* target, std::size_t width);
