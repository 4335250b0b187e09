#include "console/input_line.h"

#include <algorithm>

#include "console/console_writer.h"
#include "console/diagnostics.h"
#include "console/streams.h"

namespace {

constexpr int end_of_input = -1;
constexpr int nothing_pushed = -2;

char raw[1 << 16];
std::size_t raw_at = 0;
std::size_t raw_end = 0;
bool input_ended = false;
int pushed_back = nothing_pushed;

char line[piece_limit + 1];
bool line_open = false;  // the last piece handed out was not the end of its line

// Refills the raw buffer. Everything written so far reaches standard output
// first, so that a program driving us through pipes sees each prompt before
// it has to answer.
bool refill(int statement) {
  // Also once input has ended: a write that fails is reported before the end
  // of input it came before, as it would be without buffering.
  flush_output();
  if (input_ended) return false;
  const long got = streams().input->read(raw, sizeof raw);
  if (got < 0) raise_diagnostic(diagnostic_number::io_error, "fgets, unit= 5", statement);
  if (got == 0) {
    input_ended = true;
    return false;
  }
  raw_at = 0;
  raw_end = static_cast<std::size_t>(got);
  return true;
}

int next_byte(int statement) {
  if (raw_at == raw_end && !refill(statement)) return end_of_input;
  return static_cast<unsigned char>(raw[raw_at++]);
}

// The next character in text mode: a carriage return before a line feed is
// dropped.
int next_char(int statement) {
  if (pushed_back != nothing_pushed) {
    const int c = pushed_back;
    pushed_back = nothing_pushed;
    return c;
  }
  const int c = next_byte(statement);
  if (c != '\r') return c;
  const int after = next_byte(statement);
  if (after == '\n') return '\n';
  // The byte after a lone carriage return is read again as a character of
  // its own: it may be a carriage return before a line feed itself.
  if (after != end_of_input) --raw_at;
  return '\r';
}

}  // namespace

input_piece next_input_line(int statement) {
  if (streams().is_console.input && streams().is_console.output) end_pending_line();

  // A whole short line already buffered, without a carriage return in it,
  // is handed out where it stands: the character loop below would give the
  // same characters, consume the same bytes and read nothing more.
  if (pushed_back == nothing_pushed) {
    const char* from = raw + raw_at;
    const std::size_t most = std::min(raw_end - raw_at, piece_limit);
    std::size_t length = 0;
    while (length < most && from[length] != '\n' && from[length] != '\r') ++length;
    if (length < most && from[length] == '\n') {
      raw_at += length + 1;
      line_open = false;
      return {{from, length}, false};
    }
  }

  std::size_t length = 0;
  for (;;) {
    const int c = next_char(statement);
    if (c == end_of_input) {
      if (length == 0) raise_diagnostic(diagnostic_number::endfile, {}, statement);
      break;
    }
    if (c == '\n') break;
    line[length++] = static_cast<char>(c);
    if (length == piece_limit) {
      // A full piece is the end of its line when the line feed or the end of
      // input comes next; only then is nothing left over for another piece.
      const int after = next_char(statement);
      if (after == '\n' || after == end_of_input) break;
      pushed_back = after;
      line_open = true;
      return {{line, length}, true};
    }
  }
  line_open = false;
  return {{line, length}, false};
}

void discard_rest_of_line(int statement) {
  if (!line_open) return;
  line_open = false;
  for (;;) {
    const int c = next_char(statement);
    if (c == '\n' || c == end_of_input) return;
  }
}

void reset_input_lines() {
  raw_at = raw_end = 0;
  input_ended = false;
  pushed_back = nothing_pushed;
  line_open = false;
}
