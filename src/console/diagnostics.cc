#include "console/diagnostics.h"

#include <cstdlib>
#include <cstring>

#include "console/console_state.h"
#include "console/console_writer.h"

namespace {

struct diagnostic_kind {
  diagnostic_number number;
  int level;
  std::string_view before;  // message text before the insert
  std::string_view after;   // and after it
};

constexpr diagnostic_kind kinds[] = {
    {diagnostic_number::endfile, 12, "An endfile record was detected in a READ statement (unit= 5).", ""},
    {diagnostic_number::io_error, 12, "An I/O error was detected (C library=", ")."},
    {diagnostic_number::integer_range, 8,
     "Integer(kind=1), integer(kind=2) or integer(kind=4) number (", ")is out of range (unit= 5)."},
    {diagnostic_number::invalid_character, 4, "Invalid decimal character ", " was detected (unit= 5)."},
    {diagnostic_number::real_range, 8, "Real number (", ")is out of range (unit= 5)."},
    {diagnostic_number::character_constant, 4,
     "A LIST-DIRECTED input data item for a non-character list item is a character constant (unit= 5).", ""},
    {diagnostic_number::complex_constant, 8,
     "An invalid complex constant was detected in LIST-DIRECTED or NAMELIST input data (unit= 5).", ""},
    {diagnostic_number::repeat_count, 8,
     "The invalid REPEAT count was detected in LIST-DIRECTED or NAMELIST input data (unit= 5).", ""},
};

const diagnostic_kind& kind_of(diagnostic_number number) {
  for (const auto& kind : kinds) {
    if (kind.number == number) return kind;
  }
  return kinds[1];
}

[[noreturn]] void finish(int status) {
  the_console.end_process(status);
  std::_Exit(status);  // a replacement that returned
}

// Standard error is written in pieces without buffering; a failure there has
// nowhere to be reported.
void put_error(std::string_view text) {
  std::size_t done = 0;
  if (!text.empty()) the_console.streams.error->write(text.data(), text.size(), done);
}

void put_blanks(long count) {
  static constexpr char blanks[] = "                                                                ";
  constexpr long chunk = sizeof blanks - 1;
  for (; count > 0; count -= chunk) put_error({blanks, static_cast<std::size_t>(count < chunk ? count : chunk)});
}

void put_decimal(long value) {
  char digits[24];
  char* at = digits + sizeof digits;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  put_error({at, static_cast<std::size_t>(digits + sizeof digits - at)});
}

// The diagnostic's text, the run's end and the exit status; `put_insert`
// writes the insert.
template <class PutInsert>
[[noreturn]] void raise(diagnostic_number number, PutInsert put_insert, int statement, const shown_line* line) {
  stop_reporting_output_failures();
  const diagnostic_kind& kind = kind_of(number);

  // On a shared console the diagnostic starts on a fresh line; everywhere,
  // what the dialogue wrote before it comes first.
  if (the_console.streams.is_console.error && the_console.streams.is_console.output) end_pending_line();
  flush_output();

  put_error(kind.before);
  put_insert();
  put_error(kind.after);
  put_error("\r\n");
  if (line != nullptr) {
    if (line->mark >= 0) {
      put_error("(the relative position causing an error in a record = ");
      put_decimal(line->mark);
      put_error(" )\r\n");
    }
    put_error(line->chars);
    put_error("\r\n");
    if (line->mark >= 0) {
      put_blanks(line->mark);
      put_error("?\r\n");
    }
  }
  put_error(" Error occurs at or near line ");
  put_decimal(statement);
  put_error(" of _MAIN__   \r\n");

  end_pending_line();
  flush_output();
  // The first diagnostic is the only one, so the run's status is its level.
  finish(kind.level);
}

}  // namespace

void raise_diagnostic(diagnostic_number number, std::string_view insert, int statement, const shown_line* line) {
  raise(number, [insert] { put_error(insert); }, statement, line);
}

void raise_diagnostic_in_pieces(diagnostic_number number, const long_insert& insert, int statement) {
  raise(number, [&insert] { insert.put_pieces(put_error); }, statement, nullptr);
}

void raise_output_failure(int statement) {
  raise_diagnostic(diagnostic_number::io_error, "fwrite, unit= 6", statement);
}

void end_run() {
  end_pending_line();
  flush_output();
  finish(0);
}

void set_process_end(process_end end) { the_console.end_process = end; }
