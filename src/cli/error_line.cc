#include "cli/error_line.h"

#include <string>

#include "io/descriptor_devices.h"

void write_error_line(std::string_view message, std::string_view then) {
  std::string lines = "q7est: ";
  lines += message;
  lines += '\n';
  if (!then.empty()) {
    lines += then;
    lines += '\n';
  }
  std::size_t done = 0;
  descriptor_output(2).write(lines.data(), lines.size(), done);
}
