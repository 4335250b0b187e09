#pragma once
#include <cstddef>

#include "io/streams.h"

// Everything the console remembers between calls, in one value: the devices
// it is bound to, the writer's buffered output and owed line end, the line
// reader's buffered input, and how the process ends. Its owner (the dialogue,
// a test, a fuzz target) makes one over its streams and hands it to every
// read and write; a new console is a new run, with nothing kept. The writer,
// the line reader and the diagnostics work on their own parts of it; this
// header includes nothing above the devices.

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
  // Compiled runs are copied whole (off the console, and unless turned off).
  bool copies_runs = true;
  bool output_failed = false;
  bool report_failures = true;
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

  // Nothing read yet: the line feed stands at the start. (The blocks are
  // not filled: most of them is never touched.)
  reader_state() { raw[0] = '\n'; }

  // Standard input and output are both the console: the prompt's line is
  // ended before each read.
  bool ends_line_first = false;
  // A line whole in the buffer is handed out where it stands.
  bool takes_whole_lines = true;
  // A number answer that is one value on its line is converted at once.
  bool converts_one_value = true;
  std::size_t raw_at = 0;
  std::size_t raw_end = 0;
  bool input_ended = false;
  // The last piece handed out was not the end of its line.
  bool line_open = false;
  // A character read ahead after a full piece, handed out first next time.
  int pushed_back = nothing_pushed;
  // The bytes read, `raw_end` of them, and after them a line feed that
  // ends every scan for a line end within the buffer.
  static constexpr std::size_t raw_size = 1 << 16;
  char raw[raw_size + 1];
  // The piece being built when a line is not whole in `raw`: up to
  // `piece_limit` characters (input_line.h).
  char line[8192];
};

// The second ways the console has to the same bytes, each faster than the
// plain way beside it and kept because it pays (bench/README.md, "One way or
// two"). All are on in a run; tests and fuzz targets turn them off to run
// both ways on the same input and compare every byte. The writer and the
// reader keep them as flags of their own, beside those they test anyway.
struct console_shortcuts {
  // A run of statements copied from its compiled bytes (compiled_writes.h)
  // instead of written statement by statement.
  bool compiled_runs = true;
  // A line whole in the read buffer handed out where it stands
  // (input_line.cc) instead of gathered character by character.
  bool whole_lines = true;
  // A number answer that is one value on its line converted at once
  // (free_input.cc) instead of walked through character by character.
  bool one_value_answers = true;
};

// How the process finally ends: std::exit in a run, a throw in tests and fuzz
// targets. It must not return.
using process_end = void (*)(int status);

struct console_state {
  console_streams streams;
  writer_state writer;
  reader_state reader;
  // How the process finally ends (diagnostics.h).
  process_end end_process;

  console_state(const console_streams& bound, process_end end, console_shortcuts shortcuts = {})
      : streams(bound), end_process(end) {
    writer.console_output = bound.is_console.output;
    writer.copies_runs = shortcuts.compiled_runs && !bound.is_console.output;
    reader.ends_line_first = bound.is_console.input && bound.is_console.output;
    reader.takes_whole_lines = shortcuts.whole_lines;
    reader.converts_one_value = shortcuts.one_value_answers;
  }
  console_state(const console_state&) = delete;
  console_state& operator=(const console_state&) = delete;
};
