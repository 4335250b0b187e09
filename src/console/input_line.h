#pragma once
#include <cstddef>
#include <string_view>

#include "console/console_state.h"

// Lines of standard input, read as bytes. A line ends at a line feed, which is
// not part of it; a carriage return right before the line feed is dropped; a
// last line without a line feed is a line all the same. A line longer than
// `piece_limit` characters arrives in successive pieces.

inline constexpr std::size_t piece_limit = 8191;

struct input_piece {
  std::string_view chars;  // valid until the next fetch
  bool line_goes_on;       // more pieces of the same line follow
};

// The next line, or the next piece of the current long line. On a console
// (standard input and output both terminals) the prompt's owed line end is
// written first. End of input raises diagnostic 21 and a failing device 22,
// both naming `statement`.
//   input "12\r\nq" -> {"12", false}, then {"q", false}, then diagnostic 21
input_piece next_input_line(console_state& console, int statement);

// Skips the rest of the current line, all its remaining pieces included.
// Stops quietly at end of input.
void discard_rest_of_line(console_state& console, int statement);
