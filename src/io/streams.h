#pragma once
#include <cstddef>

// The three standard streams as byte devices. The run uses the process's
// file descriptors; tests and fuzz targets put memory in their place.
class input_device {
 public:
  virtual ~input_device() = default;
  // Reads up to `most` bytes: the count read, 0 at end of input, -1 on failure.
  virtual long read(char* into, std::size_t most) = 0;
  // Whether a read now might wait for input to come (a pipe or a terminal
  // with nothing in it yet). A device in memory, or a regular file, never
  // waits.
  virtual bool may_wait() { return false; }
};

class output_device {
 public:
  virtual ~output_device() = default;
  // Writes `count` bytes; on failure returns false with `done` bytes written.
  virtual bool write(const char* from, std::size_t count, std::size_t& done) = 0;
};

// Which of the standard streams is the console (a terminal). Tested once per run.
struct console_kinds {
  bool input = false;
  bool output = false;
  bool error = false;
};

struct console_streams {
  input_device* input;
  output_device* output;
  output_device* error;
  console_kinds is_console;
};
