/*
 * Connects a batch run to the process: it opens the input and the output, lets run_batch work
 * between them, and turns the way the run stopped into an error line and an exit status. Signal
 * handling is set up before anything is opened, and the two files are compared before a row is
 * read. Every outcome of the run passes through a check for a stop signal, so a stopped run ends
 * by its signal and not by a return.
 */
#include "cli/batch_command.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "numbers/number_text.h"
#include "cli/error_line.h"
#include "cli/process_setup.h"
#include "cli/results_sink.h"
#include "io/descriptor_devices.h"

namespace {

constexpr std::string_view standard_input_name = "(standard input)";

void summarize(const batch_outcome& outcome) {
  std::string line;
  append_count(line, outcome.rows);
  line += outcome.rows == 1 ? " row read, " : " rows read, ";
  append_count(line, outcome.estimated);
  line += " estimated, ";
  append_count(line, outcome.refused);
  line += " refused";
  if (outcome.skipped > 0) {
    line += ", ";
    append_count(line, outcome.skipped);
    line += outcome.skipped == 1 ? " empty row skipped" : " empty rows skipped";
  }
  write_error_line(line);
}

// Whether the input is a regular file that the output also is, as `cat`
// asks: reading on would read back the rows written (`q7est batch f >> f`
// never ends) or overwrite the sites being read.
bool is_same_regular_file(int input_fd, const struct stat& output) {
  // A pipe or a terminal never counts as the same file here, nor does an input whose fstat fails.
  // Device and inode together identify a file whatever path led to it.
  struct stat input {};
  return S_ISREG(output.st_mode) && ::fstat(input_fd, &input) == 0 && S_ISREG(input.st_mode) &&
         input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

}  // namespace

int run_batch_command(std::string_view file, std::string_view output_path, batch_options options) {
  catch_stop_signals();
  share_one_heap();
  const bool from_standard_input = file == "-";
  const std::string name = from_standard_input ? std::string(standard_input_name) : std::string(file);
  int fd = 0;
  if (!from_standard_input) {
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      // A FIFO waits for its writer: a stop signal ends that wait.
      if (*stop_signal() != 0) end_by_signal(*stop_signal());
      write_error_line(name + ": cannot open: " + std::strerror(errno));
      return 1;
    }
  }

  results_sink sink(output_path);
  if (sink.to_file()) {
    if (const int error = sink.open(); error != 0) {
      if (*stop_signal() != 0) end_by_signal(*stop_signal());
      write_error_line(sink.cannot_open() + std::strerror(error));
      return 1;
    }
  }
  struct stat output_status {};
  if (sink.identity(output_status) && is_same_regular_file(fd, output_status)) {
    write_error_line(name + ": the input file is the output file");
    return 1;
  }

  const standard_terminals terminals = find_terminals();
  // OUT can itself name a terminal device, so its descriptor is asked instead of taking every
  // named output for a plain file.
  options.flush_each_row = sink.to_file() ? ::isatty(sink.fd()) == 1 : terminals.output;
  options.stop = stop_signal();
  descriptor_input input(fd, stop_wake());
  descriptor_output output(sink.fd());
  const batch_outcome outcome = run_batch(input, output, options);
  // Standard input was not opened here and stays open.
  if (!from_standard_input) ::close(fd);

  switch (outcome.stop) {
    case batch_stop::finished: break;
    case batch_stop::interrupted: end_if_stopped(sink); break;
    case batch_stop::file_error:
      write_error_line(at_line(name, outcome.line) + outcome.message);
      end_if_stopped(sink);
      return 1;
    case batch_stop::read_error:
      // The stop check comes before the message here, unlike in the other two error cases, so a
      // stopped run does not report a read error.
      end_if_stopped(sink);
      write_error_line(at_line(name, outcome.line) + "cannot read: " + std::strerror(input.error));
      return 1;
    case batch_stop::write_error:
      write_error_line(sink.cannot_write() + std::strerror(output.error));
      end_if_stopped(sink);
      return 1;
  }

  // Finishing can fail even after run_batch reported no error, and the results then count as not
  // written.
  if (const int error = finish_unless_stopped(sink); error != 0) {
    write_error_line(sink.cannot_write() + std::strerror(error));
    return 1;
  }
  if (terminals.error) summarize(outcome);
  return 0;
}
