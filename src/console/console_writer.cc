#include "console/console_writer.h"

#include <cstring>

#include "console/diagnostics.h"
#include "console/streams.h"

bool line_end_owed = false;

namespace {

constexpr std::size_t buffer_size = 1 << 16;
constexpr std::size_t max_spans = 4096;

// Bytes waiting for standard output, and which statement wrote each run of
// them, so that a failed write can name the statement even after buffering.
struct statement_span {
  std::size_t end;
  int statement;
};

char pending[buffer_size];
std::size_t pending_used = 0;
statement_span spans[max_spans];
std::size_t span_count = 0;
int last_statement = 0;
bool output_failed = false;
bool report_failures = true;

void hand_on() {
  if (pending_used == 0) return;
  std::size_t done = 0;
  const bool ok = streams().output->write(pending, pending_used, done);
  if (ok) {
    pending_used = 0;
    span_count = 0;
    return;
  }
  int failed_statement = last_statement;
  for (std::size_t i = 0; i < span_count; ++i) {
    if (done < spans[i].end) {
      failed_statement = spans[i].statement;
      break;
    }
  }
  // Nothing more can reach standard output; the diagnostic's own end of the
  // run must not try again.
  output_failed = true;
  pending_used = 0;
  span_count = 0;
  if (report_failures) raise_output_failure(failed_statement);
}

void put(int statement, const char* bytes, std::size_t count) {
  if (output_failed) return;
  while (count > 0) {
    if (pending_used == buffer_size || span_count == max_spans) hand_on();
    const std::size_t room = buffer_size - pending_used;
    const std::size_t take = count < room ? count : room;
    std::memcpy(pending + pending_used, bytes, take);
    pending_used += take;
    if (span_count > 0 && spans[span_count - 1].statement == statement) {
      spans[span_count - 1].end = pending_used;
    } else {
      spans[span_count++] = {pending_used, statement};
    }
    bytes += take;
    count -= take;
  }
}

void put_line_end(int statement) { put(statement, "\r\n", 2); }

}  // namespace

void write_record(int statement, const char* cells, std::size_t length, bool closed_by_new_record) {
  const bool console = streams().is_console.output;
  const char control = length >= 1 ? cells[0] : ' ';
  if (line_end_owed) {
    if (length == 0) {
      put_line_end(statement);
    } else if (control == '0') {
      put(statement, "\r\n\r\n", 4);
    } else if (control == '1') {
      put(statement, "\r\n\f", 3);
    } else if (control == '+') {
      put(statement, "\r", 1);
    } else {
      put_line_end(statement);
    }
    line_end_owed = false;
  } else if (length >= 1) {
    if (control == '0') {
      put_line_end(statement);
    } else if (control == '1') {
      put(statement, "\f", 1);
    } else if (console) {
      put(statement, "\r", 1);
    } else if (length == 1) {
      // Off the console a plain control character is dropped, except that a
      // record holding nothing else keeps it.
      put(statement, cells, 1);
    }
  }
  if (length > 1) put(statement, cells + 1, length - 1);
  if (closed_by_new_record) {
    put_line_end(statement);
  } else {
    line_end_owed = true;
  }
  last_statement = statement;
  if (console) hand_on();
}

void end_pending_line() {
  if (!line_end_owed) return;
  line_end_owed = false;
  put_line_end(last_statement);
  if (streams().is_console.output) hand_on();
}

void flush_output() {
  if (!output_failed) hand_on();
}

void reset_console_writer() {
  line_end_owed = false;
  pending_used = 0;
  span_count = 0;
  last_statement = 0;
  output_failed = false;
  report_failures = true;
}

void stop_reporting_output_failures() { report_failures = false; }
