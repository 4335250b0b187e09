/*
 * Holds the one set of streams in use; use_streams replaces it and then resets the console writer
 * and the line reader.
 */
#include "console/streams.h"

#include <csignal>
#include <unistd.h>

#include "console/console_writer.h"
#include "console/descriptor_devices.h"
#include "console/input_line.h"

namespace {

descriptor_input standard_input{0};
descriptor_output standard_output{1};
descriptor_output standard_error{2};

console_streams current{&standard_input, &standard_output, &standard_error, {}};

}  // namespace

void use_standard_streams() {
  // Without this, writing to a closed pipe would kill the process; ignored, the write fails with
  // an error instead.
  std::signal(SIGPIPE, SIG_IGN);
  use_streams({&standard_input, &standard_output, &standard_error,
               {isatty(0) == 1, isatty(1) == 1, isatty(2) == 1}});
}

void use_streams(const console_streams& streams) {
  current = streams;
  reset_console_writer();
  reset_input_lines();
}

const console_streams& streams() { return current; }
