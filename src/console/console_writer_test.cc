#include "console/console_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "console/formatted_write.h"
#include "console/free_input.h"
#include "console/memory_console.h"

namespace {

constexpr field_item prompt[] = {literal("  Enter site id")};
constexpr field_item line_then_empty[] = {literal(" Title"), new_record()};
// After an open prompt, four line ends come before the text: the one the prompt still owes and one
// for each of the three empty records.
constexpr field_item three_empty_then_text[] = {new_record(), new_record(), new_record(), literal(" Again?")};

struct Case {
  const char* name;
  std::function<void(console_state&)> writes;
  std::string on_console;  // standard output a terminal
  std::string redirected;  // standard output a file or pipe
};

// Writes one record as statement 1 with `c` in column 1. The literal only views `text`, which
// therefore has to live until the write returns.
void control(console_state& console, char c, const char* rest) {
  const std::string text = std::string(1, c) + rest;
  const field_item item[] = {literal(text)};
  write_formatted(console, 1, item);
}

TEST(ConsoleWriter, BytesOfRecordsOnTheConsoleAndRedirected) {
  const Case cases[] = {
      {"three empty free-form records",
       [](console_state& io) {
         for (int i = 0; i < 3; ++i) write_free(io, 20);
       },
       "\r\r\n\r\n", " \r\n\r\n"},
      {"prompt after an open line",
       [](console_state& io) {
         write_free(io, 20);
         write_formatted(io, 34, prompt);
       },
       "\r\r\n Enter site id", " \r\n Enter site id"},
      {"line ended at once by a new-record item",
       [](console_state& io) {
         write_free(io, 20);
         write_formatted(io, 23, line_then_empty);
         write_free(io, 27);
       },
       "\r\r\nTitle\r\n\r\n", " \r\nTitle\r\n\r\n"},
      {"three new records before a text, after an open line",
       [](console_state& io) {
         write_formatted(io, 34, prompt);
         write_formatted(io, 222, three_empty_then_text);
       },
       "\r Enter site id\r\n\r\n\r\n\r\n\rAgain?", " Enter site id\r\n\r\n\r\n\r\nAgain?"},
      {"record after the pending line was ended",
       [](console_state& io) {
         write_formatted(io, 34, prompt);
         end_pending_line(io);
         write_formatted(io, 34, prompt);
       },
       "\r Enter site id\r\n\r Enter site id", " Enter site id\r\n Enter site id"},
      {"end_pending_line with nothing owed writes nothing",
       [](console_state& io) {
         end_pending_line(io);
         write_free(io, 20);
         end_pending_line(io);
         end_pending_line(io);
       },
       "\r\r\n", " \r\n"},
      {"carriage control 0, 1 and + after an open line",
       [](console_state& io) {
         write_free(io, 20);
         control(io, '0', "a");
         control(io, '1', "b");
         control(io, '+', "c");
       },
       "\r\r\n\r\na\r\n\fb\rc", " \r\n\r\na\r\n\fb\rc"},
      {"carriage control 0 and 1 on a fresh line",
       [](console_state& io) {
         control(io, '0', "a");
         end_pending_line(io);
         control(io, '1', "b");
       },
       "\r\na\r\n\fb", "\r\na\r\n\fb"},
      {"other control characters",
       [](console_state& io) {
         control(io, 'x', "a");
         end_pending_line(io);
         control(io, 'x', "");
       },
       "\ra\r\n\r", "a\r\nx"},
  };
  for (const Case& c : cases) {
    for (const bool on_console : {true, false}) {
      memory_console io("", {on_console, on_console, on_console});
      c.writes(io.console);
      flush_output(io.console);
      EXPECT_EQ(io.output.bytes, on_console ? c.on_console : c.redirected)
          << c.name << (on_console ? " (console)" : " (redirected)");
    }
  }
}

TEST(ConsoleWriter, ConsoleGetsEachRecordAtOnceRedirectedOutputIsBuffered) {
  memory_console console_run("", {true, true, true});
  for (int i = 0; i < 10; ++i) write_free(console_run.console, 20);
  // A record's lead and text are buffered first and handed on together, so each record costs one
  // device write.
  EXPECT_EQ(console_run.output.writes, 10u);

  memory_console redirected_run("");
  for (int i = 0; i < 10; ++i) write_free(redirected_run.console, 20);
  // Ten empty records make 19 bytes, one for the first and a line end for each of the others, far
  // below the buffer size.
  EXPECT_EQ(redirected_run.output.writes, 0u);
  flush_output(redirected_run.console);
  EXPECT_EQ(redirected_run.output.writes, 1u);
}

TEST(ConsoleWriter, FailedWriteNamesTheStatementWhoseBytesWereLost) {
  // Room for " \r\n" (statement 20 and the line end written by 21) and two
  // bytes of statement 34's prompt: the first lost byte is 34's.
  memory_console io("", {}, 5);
  // The buffered spans end at bytes 1, 3 and 19, so a write that stops after 5 is past those of
  // statements 20 and 21 and falls in statement 34's.
  write_free(io.console, 20);
  write_free(io.console, 21);
  write_formatted(io.console, 34, prompt);
  try {
    flush_output(io.console);
    FAIL() << "the failed write went unreported";
  } catch (const run_ended& end) {
    EXPECT_EQ(end.status, 12);
  }
  EXPECT_EQ(io.error.bytes,
            "An I/O error was detected (C library=fwrite, unit= 6).\r\n"
            " Error occurs at or near line 34 of _MAIN__   \r\n");
}

}  // namespace

namespace {

// Output that fails after input has ended is still reported before the end
// of input, as unbuffered output would be.
TEST(ConsoleWriter, FailedWriteBeforeEndOfInputIsReportedFirst) {
  constexpr field_item region_prompt[] = {literal("  Enter region")};
  memory_console io("KL-7", {}, 1);  // a last line without a line feed; room for " " only
  write_free(io.console, 20);
  char siteid[4];
  read_text_field(io.console, 36, siteid, sizeof siteid);
  write_formatted(io.console, 44, region_prompt);
  std::int32_t region = 0;
  try {
    // The read hands on the buffered prompt before it asks for input, so the write error of
    // statement 44 comes up before the missing line of statement 47.
    read_free_integer(io.console, 47, region);
    FAIL() << "the read went on";
  } catch (const run_ended& end) {
    EXPECT_EQ(end.status, 12);
  }
  // End of input also ends the run with status 12, so only the message text shows which of the two
  // diagnostics was raised.
  EXPECT_EQ(io.error.bytes,
            "An I/O error was detected (C library=fwrite, unit= 6).\r\n"
            " Error occurs at or near line 44 of _MAIN__   \r\n");
}

}  // namespace
