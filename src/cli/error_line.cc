/*
 * Builds the error lines in one string and writes them to descriptor 2 together.
 */
#include "cli/error_line.h"

#include <string>

#include "numbers/number_text.h"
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

std::string at_line(std::string_view name, long line) {
  std::string text(name);
  // A line below 1 is left out, which also keeps a negative from wrapping in the unsigned cast.
  if (line > 0) {
    text += ':';
    append_count(text, static_cast<std::size_t>(line));
  }
  text += ": ";
  return text;
}
