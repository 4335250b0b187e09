/*
 * Binds the process-wide console to descriptors 0, 1 and 2, and can rebind it to other streams.
 * Rebinding empties both buffers unwritten and unread, so output still wanted must be flushed
 * before the call.
 */
#include "console/console_state.h"

#include <cstdlib>
#include <unistd.h>

#include "console/descriptor_devices.h"

namespace {

descriptor_input standard_input{0};
descriptor_output standard_output{1};
descriptor_output standard_error{2};

}  // namespace

console_state the_console{
    {&standard_input, &standard_output, &standard_error, {}}, {}, {}, [](int status) { std::exit(status); }};

void use_streams(const console_streams& streams) {
  the_console.streams = streams;

  writer_state& writer = the_console.writer;
  writer.line_end_owed = false;
  writer.console_output = streams.is_console.output;
  writer.output_failed = false;
  writer.report_failures = true;
  writer.records_only = false;
  writer.pending_used = 0;
  writer.clear_spans();
  writer.last_statement = 0;

  reader_state& reader = the_console.reader;
  reader.raw_at = reader.raw_end = 0;
  reader.input_ended = false;
  reader.line_open = false;
  reader.pushed_back = reader_state::nothing_pushed;
}

void use_standard_streams() {
  // isatty gives 1 for a terminal and 0 otherwise, so a redirected output turns on buffering in
  // the writer.
  use_streams({&standard_input, &standard_output, &standard_error,
               {isatty(0) == 1, isatty(1) == 1, isatty(2) == 1}});
}
