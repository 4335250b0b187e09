#include "console/input_line.h"

#include <algorithm>

#include "console/console_writer.h"
#include "console/diagnostics.h"

namespace {

constexpr int end_of_input = -1;
constexpr int nothing_pushed = reader_state::nothing_pushed;

static_assert(sizeof reader_state::line >= piece_limit + 1);

// Refills the raw buffer. Everything written so far reaches standard output
// first, so that a program driving us through pipes sees each prompt before
// it has to answer.
bool refill(console_state& console, int statement) {
  // Also once input has ended: a write that fails is reported before the end
  // of input it came before, as it would be without buffering.
  flush_output(console);
  reader_state& reader = console.reader;
  if (reader.input_ended) return false;
  const long got = console.streams.input->read(reader.raw, reader_state::raw_size);
  if (got < 0) raise_diagnostic(console, diagnostic_number::io_error, "fgets, unit= 5", statement);
  if (got == 0) {
    reader.input_ended = true;
    return false;
  }
  reader.raw_at = 0;
  reader.raw_end = static_cast<std::size_t>(got);
  reader.raw[reader.raw_end] = '\n';
  return true;
}

int next_byte(console_state& console, int statement) {
  reader_state& reader = console.reader;
  if (reader.raw_at == reader.raw_end && !refill(console, statement)) return end_of_input;
  return static_cast<unsigned char>(reader.raw[reader.raw_at++]);
}

// The next character in text mode: a carriage return before a line feed is
// dropped.
int next_char(console_state& console, int statement) {
  reader_state& reader = console.reader;
  if (reader.pushed_back != nothing_pushed) {
    const int c = reader.pushed_back;
    reader.pushed_back = nothing_pushed;
    return c;
  }
  const int c = next_byte(console, statement);
  if (c != '\r') return c;
  const int after = next_byte(console, statement);
  if (after == '\n') return '\n';
  // The byte after a lone carriage return is read again as a character of
  // its own: it may be a carriage return before a line feed itself.
  if (after != end_of_input) --reader.raw_at;
  return '\r';
}

// The index of the first line feed or carriage return at `from`, which lies
// in the read buffer: the line feed after the bytes read ends the scan.
std::size_t line_feed_or_return(const char* from) {
  std::size_t length = 0;
  while (from[length] != '\n' && from[length] != '\r') ++length;
  return length;
}

}  // namespace

input_piece next_input_line(console_state& console, int statement) {
  reader_state& reader = console.reader;
  if (reader.ends_line_first) end_pending_line(console);

  // A whole short line already buffered, without a carriage return in it,
  // is handed out where it stands: the character loop below would give the
  // same characters, consume the same bytes and read nothing more. This
  // saves about 570 instructions a scripted site of the dialogue, a tenth
  // (bench/README.md, "One way or two"); the free-form fuzz target and
  // input_line_test read every input both ways and compare.
  if (reader.takes_whole_lines && reader.pushed_back == nothing_pushed) {
    const char* from = reader.raw + reader.raw_at;
    const std::size_t most = std::min(reader.raw_end - reader.raw_at, piece_limit);
    const std::size_t length = line_feed_or_return(from);
    if (length < most && from[length] == '\n') {
      reader.raw_at += length + 1;
      reader.line_open = false;
      return {{from, length}, false};
    }
  }

  std::size_t length = 0;
  for (;;) {
    const int c = next_char(console, statement);
    if (c == end_of_input) {
      if (length == 0) raise_diagnostic(console, diagnostic_number::endfile, {}, statement);
      break;
    }
    if (c == '\n') break;
    reader.line[length++] = static_cast<char>(c);
    if (length == piece_limit) {
      // A full piece is the end of its line when the line feed or the end of
      // input comes next; only then is nothing left over for another piece.
      const int after = next_char(console, statement);
      if (after == '\n' || after == end_of_input) break;
      reader.pushed_back = after;
      reader.line_open = true;
      return {{reader.line, length}, true};
    }
  }
  reader.line_open = false;
  return {{reader.line, length}, false};
}

void discard_rest_of_line(console_state& console, int statement) {
  reader_state& reader = console.reader;
  if (!reader.line_open) return;
  reader.line_open = false;
  for (;;) {
    const int c = next_char(console, statement);
    if (c == '\n' || c == end_of_input) return;
  }
}
