#pragma once
#include <cstddef>

#include "console/streams.h"

// Everything the console layer remembers between calls, in one place: the
// devices it is bound to, the writer's buffered output and owed line end, the
// line reader's buffered input, and how the process ends. The console is one
// per process (the dialogue's reads and writes take no session), so there is
// one instance, `the_console`; `use_streams` (streams.h) is the only code
// that starts it afresh. The writer, the line reader and the diagnostics work on
// their own parts of it; this header includes nothing above the devices.

// Bytes waiting for standard output and which statement wrote each run of
// them, so that a failed write can name the statement even after buffering.
struct statement_span {
  std::size_t end;
  int statement;
};

// The writer keeps its spans as entries: one span, or all the spans of a
// compiled run of statements (compiled_writes.h) in one go, ends counted
// from the run's first byte. Either way `end` and `statement` are those of
// the entry's last span, which the bytes written next may extend.
struct span_entry {
  const statement_span* run;  // null for one span
  std::size_t base;           // a run: where its first byte stands
  std::size_t run_count;      // a run: its spans (at least 2); the last is `end`
  std::size_t end;
  int statement;
};

struct writer_state {
  static constexpr std::size_t buffer_size = 1 << 16;
  static constexpr std::size_t max_spans = 4096;

  // The last line written is still open; its line end comes before what
  // follows it (console_writer.h).
  bool line_end_owed = false;
  // Standard output is the console: every record is handed on at once.
  bool console_output = false;
  bool output_failed = false;
  bool report_failures = true;
  // Compiled runs of statements are written record by record too
  // (compiled_writes.h); for tests that compare the two ways.
  bool records_only = false;
  std::size_t pending_used = 0;
  // The spans of the buffered bytes, consecutive spans of one statement
  // counted as one: the table is full, and the bytes are handed on, at
  // `max_spans` of them, however they are kept in `entries`.
  std::size_t span_count = 0;
  std::size_t entry_count = 0;  // at most span_count
  int last_statement = 0;
  char pending[buffer_size];
  span_entry entries[max_spans];

  // The buffered bytes up to `pending_used` not yet in a span are `statement`'s.
  void add_span(int statement) {
    if (span_count > 0 && entries[entry_count - 1].statement == statement) {
      entries[entry_count - 1].end = pending_used;
      return;
    }
    entries[entry_count++] = {nullptr, 0, 0, pending_used, statement};
    ++span_count;
  }
  void clear_spans() { span_count = entry_count = 0; }
};

struct reader_state {
  static constexpr int nothing_pushed = -2;

  std::size_t raw_at = 0;
  std::size_t raw_end = 0;
  bool input_ended = false;
  // The last piece handed out was not the end of its line.
  bool line_open = false;
  // A character read ahead after a full piece, handed out first next time.
  int pushed_back = nothing_pushed;
  char raw[1 << 16];
  // The piece being built when a line is not whole in `raw`: up to
  // `piece_limit` characters (input_line.h).
  char line[8192];
};

struct console_state {
  console_streams streams;
  writer_state writer;
  reader_state reader;
  // How the process finally ends (diagnostics.h). A property of the process
  // rather than of one run: binding other streams keeps it.
  void (*end_process)(int status);
};

extern console_state the_console;
