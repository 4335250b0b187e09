#pragma once
#include <cstddef>
#include <string>

#include "console/console_state.h"
#include "io/memory_devices.h"
#include "io/streams.h"

// The console in memory, for tests and fuzz targets: input from a string,
// output and error captured, and the end of the run turned into an exception
// so that a run can be watched from inside the process.

struct run_ended {
  int status;
};

// The end of a run in memory.
[[noreturn]] inline void throw_run_ended(int status) { throw run_ended{status}; }

// The three streams in memory, for one run: `streams()` to hand to whoever
// makes the console (run_dialogue).
struct memory_streams {
  memory_input input;
  memory_output output;
  memory_output error;
  console_kinds kinds;

  explicit memory_streams(std::string typed, console_kinds console_kinds = {},
                          std::size_t output_room = std::string::npos)
      : input(std::move(typed)), output(output_room), kinds(console_kinds) {}
  console_streams streams() { return {&input, &output, &error, kinds}; }
};

// A console over streams in memory, its end of the run thrown as run_ended.
struct memory_console : memory_streams {
  console_state console;

  explicit memory_console(std::string typed, console_kinds console_kinds = {},
                          std::size_t output_room = std::string::npos, console_shortcuts shortcuts = {})
      : memory_streams(std::move(typed), console_kinds, output_room), console(streams(), throw_run_ended, shortcuts) {}
};
