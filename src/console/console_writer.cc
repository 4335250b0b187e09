#include "console/console_writer.h"

#include <cstring>

#include "console/console_state.h"
#include "console/diagnostics.h"
#include "console/record_layout.h"

namespace {

constexpr writer_state& writer = the_console.writer;

// The statement of the first buffered span that ends after `done` bytes. The
// entries split some spans in two (where a run starts or ends with the
// statement before or after it), always into pieces of the same statement.
int statement_at(std::size_t done) {
  for (std::size_t k = 0; k < writer.entry_count; ++k) {
    const span_entry& entry = writer.entries[k];
    for (std::size_t i = 0; i + 1 < entry.run_count; ++i) {
      if (done < entry.base + entry.run[i].end) return entry.run[i].statement;
    }
    if (done < entry.end) return entry.statement;
  }
  return writer.last_statement;
}

void hand_on() {
  if (writer.pending_used == 0) return;
  std::size_t done = 0;
  const bool ok = the_console.streams.output->write(writer.pending, writer.pending_used, done);
  if (ok) {
    writer.pending_used = 0;
    writer.clear_spans();
    return;
  }
  const int failed_statement = statement_at(done);
  // Nothing more can reach standard output; the diagnostic's own end of the
  // run must not try again.
  writer.output_failed = true;
  writer.pending_used = 0;
  writer.clear_spans();
  if (writer.report_failures) raise_output_failure(failed_statement);
}

void put(int statement, const char* bytes, std::size_t count) {
  if (writer.output_failed) return;
  while (count > 0) {
    if (writer.pending_used == writer_state::buffer_size || writer.span_count == writer_state::max_spans) hand_on();
    const std::size_t room = writer_state::buffer_size - writer.pending_used;
    const std::size_t take = count < room ? count : room;
    std::memcpy(writer.pending + writer.pending_used, bytes, take);
    writer.pending_used += take;
    writer.add_span(statement);
    bytes += take;
    count -= take;
  }
}

void put_line_end(int statement) { put(statement, "\r\n", 2); }

// A record's pieces one at a time, for a record that does not simply fit.
[[gnu::noinline, gnu::cold]] void put_pieces(int statement, const char* lead, std::size_t lead_length,
                                             bool ends_owed_line, const char* shown, std::size_t shown_length,
                                             bool closed_by_new_record) {
  if (lead_length > 0) put(statement, lead, lead_length);
  if (ends_owed_line) writer.line_end_owed = false;
  if (shown_length > 0) put(statement, shown, shown_length);
  if (closed_by_new_record) put_line_end(statement);
}

// A record of `length` cells: column 1 is `control` (when length >= 1), and
// columns 2 to length are `shown`.
inline void write_cells(int statement, std::size_t length, char control, const char* shown,
                        bool closed_by_new_record) {
  const bool ends_owed_line = writer.line_end_owed;
  const record_frame frame =
      frame_of(control, length, closed_by_new_record, ends_owed_line, writer.console_output);
  const std::size_t total = frame.total();

  // Most records fit in the buffer as they are: one copy and one span. Such a
  // record gives the same bytes, statement spans and hand-on points as putting its
  // pieces one by one, which neither fills the buffer nor the span table
  // before its last byte. (All 4 lead bytes are stored; those past the lead
  // are overwritten or lie beyond the buffered bytes.)
  if (total == 0) {
    // An empty record closing no owed line, such as the one after a record
    // ended by a new-record item: no bytes, only the line end owed below.
  } else if (!writer.output_failed && total + sizeof frame.lead <= writer_state::buffer_size - writer.pending_used &&
             writer.span_count + 1 < writer_state::max_spans) {
    char* to = writer.pending + writer.pending_used;
    std::memcpy(to, frame.lead, sizeof frame.lead);
    to += frame.lead_length;
    if (frame.shown_length > 0) std::memcpy(to, shown, frame.shown_length);
    if (closed_by_new_record) std::memcpy(to + frame.shown_length, "\r\n", 2);
    writer.pending_used += total;
    writer.line_end_owed = false;
    writer.add_span(statement);
  } else {
    put_pieces(statement, frame.lead, frame.lead_length, ends_owed_line, shown, frame.shown_length,
               closed_by_new_record);
  }
  if (!closed_by_new_record) writer.line_end_owed = true;
  writer.last_statement = statement;
  if (writer.console_output) hand_on();
}

}  // namespace

void write_record(int statement, const char* cells, std::size_t length, bool closed_by_new_record) {
  write_cells(statement, length, length >= 1 ? cells[0] : ' ', length > 1 ? cells + 1 : nullptr,
              closed_by_new_record);
}

void write_shown_record(int statement, char control, const char* shown, std::size_t shown_length,
                        bool closed_by_new_record) {
  write_cells(statement, shown_length + 1, control, shown, closed_by_new_record);
}

void end_pending_line() {
  if (!writer.line_end_owed) return;
  writer.line_end_owed = false;
  put_line_end(writer.last_statement);
  if (writer.console_output) hand_on();
}

void flush_output() {
  if (!writer.output_failed) hand_on();
}

void stop_reporting_output_failures() { writer.report_failures = false; }
