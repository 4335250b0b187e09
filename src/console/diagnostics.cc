#include "console/diagnostics.h"

#include <cstdlib>
#include <cstring>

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
    {diagnostic_number::integer_range, 8, "Integer(kind=1), integer(kind=2) or integer(kind=4) number (",
     ")is out of range (unit= 5)."},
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

// Normally `end_process` exits or throws, and a throw passes through here to the caller. _Exit
// keeps the promise not to return, without running exit handlers.
[[noreturn]] void finish(console_state& console, int status) {
  console.end_process(status);
  std::_Exit(status);  // a replacement that returned
}

// Standard error is written in pieces without buffering; a failure there has
// nowhere to be reported.
void put_error(console_state& console, std::string_view text) {
  std::size_t done = 0;
  // Empty parts, such as the insert of an endfile diagnostic, cause no device write.
  if (!text.empty()) console.streams.error->write(text.data(), text.size(), done);
}

class error_sink final : public piece_sink {
 public:
  explicit error_sink(console_state& console) : console_(console) {}
  void put(std::string_view piece) override { put_error(console_, piece); }

 private:
  console_state& console_;
};

// Writes whole chunks and then the rest; a count of 0 writes nothing, which puts the mark under
// the first character.
void put_blanks(console_state& console, long count) {
  static constexpr char blanks[] = "                                                                ";
  constexpr long chunk = sizeof blanks - 1;
  for (; count > 0; count -= chunk) {
    put_error(console, {blanks, static_cast<std::size_t>(count < chunk ? count : chunk)});
  }
}

// Digits are stored from the end of the array backwards: 34 stores '4', then '3' before it. The
// test at the bottom of the loop makes 0 print as "0".
void put_decimal(console_state& console, long value) {
  char digits[24];
  char* at = digits + sizeof digits;
  do {
    *--at = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  put_error(console, {at, static_cast<std::size_t>(digits + sizeof digits - at)});
}

// The diagnostic's text, the run's end and the exit status; `put_insert`
// writes the insert.
template <class PutInsert>
[[noreturn]] void raise(console_state& console, diagnostic_number number, PutInsert put_insert, int statement,
                        const shown_line* line) {
  // This has to come before the first flush: a write failing there would otherwise raise a second
  // diagnostic from inside this one.
  stop_reporting_output_failures(console);
  const diagnostic_kind& kind = kind_of(number);

  // On a shared console the diagnostic starts on a fresh line; everywhere,
  // what the dialogue wrote before it comes first.
  if (console.streams.is_console.error && console.streams.is_console.output) end_pending_line(console);
  flush_output(console);

  put_error(console, kind.before);
  put_insert();
  put_error(console, kind.after);
  put_error(console, "\r\n");
  if (line != nullptr) {
    if (line->mark >= 0) {
      put_error(console, "(the relative position causing an error in a record = ");
      put_decimal(console, line->mark);
      put_error(console, " )\r\n");
    }
    put_error(console, line->chars);
    put_error(console, "\r\n");
    if (line->mark >= 0) {
      // The mark counts from 0: with "12x4" and mark 2, two blanks put the "?" under the "x".
      put_blanks(console, line->mark);
      put_error(console, "?\r\n");
    }
  }
  put_error(console, " Error occurs at or near line ");
  put_decimal(console, statement);
  put_error(console, " of _MAIN__   \r\n");

  // When the line was not ended before the message, as with redirected output, its owed line end
  // goes out now. After a failed write both calls write nothing.
  end_pending_line(console);
  flush_output(console);
  // The first diagnostic is the only one, so the run's status is its level.
  finish(console, kind.level);
}

}  // namespace

void raise_diagnostic(console_state& console, diagnostic_number number, std::string_view insert, int statement,
                      const shown_line* line) {
  raise(
      console, number, [&console, insert] { put_error(console, insert); }, statement, line);
}

void raise_diagnostic_in_pieces(console_state& console, diagnostic_number number, const long_insert& insert,
                                int statement) {
  raise(
      console, number,
      [&console, &insert] {
        error_sink sink(console);
        insert.put_pieces(sink);
      },
      statement, nullptr);
}

void raise_output_failure(console_state& console, int statement) {
  raise_diagnostic(console, diagnostic_number::io_error, "fwrite, unit= 6", statement);
}

// Failures are still reported here, so a last flush that fails ends the run with diagnostic 22 and
// status 12 instead of 0. The owed line end goes first so that the flush includes it.
void end_run(console_state& console) {
  end_pending_line(console);
  flush_output(console);
  finish(console, 0);
}
