#include "cli/batch_command.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "cli/error_line.h"
#include "cli/process_setup.h"
#include "console/descriptor_devices.h"

namespace {

constexpr std::string_view standard_input_name = "(standard input)";

void append_number(std::string& text, long number) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

std::string at_line(std::string_view name, long line) {
  std::string text(name);
  text += ':';
  append_number(text, line);
  text += ": ";
  return text;
}

void summarize(const batch_outcome& outcome) {
  std::string line;
  append_number(line, outcome.rows);
  line += outcome.rows == 1 ? " row read, " : " rows read, ";
  append_number(line, outcome.estimated);
  line += " estimated, ";
  append_number(line, outcome.refused);
  line += " refused";
  if (outcome.skipped > 0) {
    line += ", ";
    append_number(line, outcome.skipped);
    line += outcome.skipped == 1 ? " empty row skipped" : " empty rows skipped";
  }
  write_error_line(line);
}

}  // namespace

int run_batch_command(std::string_view file, batch_options options) {
  const bool from_standard_input = file == "-";
  const std::string name = from_standard_input ? std::string(standard_input_name) : std::string(file);
  int fd = 0;
  if (!from_standard_input) {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      write_error_line(name + ": cannot open: " + std::strerror(errno));
      return 1;
    }
  }

  const standard_terminals terminals = find_terminals();
  options.flush_each_row = terminals.output;
  descriptor_input input(fd);
  descriptor_output output(1);
  const batch_outcome outcome = run_batch(input, output, options);
  if (!from_standard_input) ::close(fd);

  switch (outcome.stop) {
    case batch_stop::finished:
      if (terminals.error) summarize(outcome);
      return 0;
    case batch_stop::file_error:
      write_error_line(at_line(name, outcome.line) + outcome.message);
      return 1;
    case batch_stop::read_error:
      write_error_line(at_line(name, outcome.line) + "cannot read: " + std::strerror(input.error));
      return 1;
    case batch_stop::write_error:
      write_error_line(std::string("cannot write the results: ") + std::strerror(output.error));
      return 1;
  }
  return 1;
}
