#include "console/console_writer.h"

#include <cstring>

#include "console/console_state.h"
#include "console/diagnostics.h"
#include "console/record_layout.h"

namespace {

// The statement of the first buffered span that ends after `done` bytes. The
// entries split some spans in two (where a run starts or ends with the
// statement before or after it), always into pieces of the same statement.
int statement_at(const writer_state& writer, std::size_t done) {
  for (std::size_t k = 0; k < writer.entry_count; ++k) {
    const span_entry& entry = writer.entries[k];
    for (std::size_t i = 0; i + 1 < entry.run_count; ++i) {
      if (done < entry.base + entry.run[i].end) return entry.run[i].statement;
    }
    if (done < entry.end) return entry.statement;
  }
  return writer.last_statement;
}

void hand_on(console_state& console) {
  writer_state& writer = console.writer;
  if (writer.pending_used == 0) return;
  std::size_t done = 0;
  const bool ok = console.streams.output->write(writer.pending, writer.pending_used, done);
  if (ok) {
    writer.pending_used = 0;
    writer.clear_spans();
    return;
  }
  const int failed_statement = statement_at(writer, done);
  // Nothing more can reach standard output; the diagnostic's own end of the
  // run must not try again.
  writer.output_failed = true;
  writer.pending_used = 0;
  writer.clear_spans();
  if (writer.report_failures) raise_output_failure(console, failed_statement);
}

void put(console_state& console, int statement, const char* bytes, std::size_t count) {
  writer_state& writer = console.writer;
  if (writer.output_failed) return;
  while (count > 0) {
    if (writer.pending_used == writer_state::buffer_size || writer.span_count == writer_state::max_spans) {
      hand_on(console);
    }
    const std::size_t room = writer_state::buffer_size - writer.pending_used;
    const std::size_t take = count < room ? count : room;
    std::memcpy(writer.pending + writer.pending_used, bytes, take);
    writer.pending_used += take;
    writer.add_span(statement);
    bytes += take;
    count -= take;
  }
}

void put_line_end(console_state& console, int statement) { put(console, statement, "\r\n", 2); }

// A record of `length` cells: column 1 is `control` (when length >= 1), and
// columns 2 to length are `shown`. Its pieces go in one after the other: the
// lead, the shown columns, and the line end of a record closed by a
// new-record item.
void write_cells(console_state& console, int statement, std::size_t length, char control, const char* shown,
                 bool closed_by_new_record) {
  writer_state& writer = console.writer;
  const record_frame frame =
      frame_of(control, length, closed_by_new_record, writer.line_end_owed, writer.console_output);
  if (frame.lead_length > 0) put(console, statement, frame.lead, frame.lead_length);
  writer.line_end_owed = false;
  if (frame.shown_length > 0) put(console, statement, shown, frame.shown_length);
  if (closed_by_new_record) put_line_end(console, statement);
  if (!closed_by_new_record) writer.line_end_owed = true;
  writer.last_statement = statement;
  if (writer.console_output) hand_on(console);
}

}  // namespace

void write_record(console_state& console, int statement, const char* cells, std::size_t length,
                  bool closed_by_new_record) {
  write_cells(console, statement, length, length >= 1 ? cells[0] : ' ', length > 1 ? cells + 1 : nullptr,
              closed_by_new_record);
}

void write_shown_record(console_state& console, int statement, char control, const char* shown,
                        std::size_t shown_length, bool closed_by_new_record) {
  write_cells(console, statement, shown_length + 1, control, shown, closed_by_new_record);
}

void end_pending_line(console_state& console) {
  writer_state& writer = console.writer;
  if (!writer.line_end_owed) return;
  writer.line_end_owed = false;
  put_line_end(console, writer.last_statement);
  if (writer.console_output) hand_on(console);
}

void flush_output(console_state& console) {
  if (!console.writer.output_failed) hand_on(console);
}

void stop_reporting_output_failures(console_state& console) { console.writer.report_failures = false; }
