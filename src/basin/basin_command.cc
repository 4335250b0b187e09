#include "basin/basin_command.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "basin/basin_run.h"
#include "basin/basin_session.h"
#include "basin/gdal_sources.h"
#include "basin/points_reader.h"
#include "site/csv_writer.h"
#include "site/jsonl_writer.h"
#include "table/output_buffer.h"
#include "site/result_writer.h"
#include "cli/error_line.h"
#include "cli/process_setup.h"
#include "cli/results_sink.h"
#include "io/descriptor_devices.h"

namespace {

// --help: the text on standard output, which must close without error.
int write_help() {
  descriptor_output out(1);
  std::size_t done = 0;
  const std::string_view text = basin_help;
  if (!out.write(text.data(), text.size(), done) || ::close(1) != 0) {
    write_error_line(std::string("write error: ") + std::strerror(out.error != 0 ? out.error : errno));
    return 1;
  }
  return 0;
}

// The rows of the run, once its inputs are open, through the sink of -o.
int write_rows(basin_session& session, results_sink& sink) {
  descriptor_output device(sink.fd());
  output_buffer out(device);
  std::unique_ptr<result_writer> writer;
  if (session.request.format == batch_format::jsonl) {
    writer = std::make_unique<jsonl_results>(out);
  } else {
    writer = std::make_unique<csv_results>(out);
  }
  const basin_output output{sink, device, out, *writer};
  end_if_stopped(output);
  point_fields row;
  const rows_end end = session.request.at ? answer_at(session, output, row) : answer_points(session, output, row);
  if (end == rows_end::ended) return 1;
  return finish_rows(session, output, end == rows_end::bad_input ? 1 : 0);
}

}  // namespace

int run_basin_command(int argc, const char* const* argv) {
  basin_request request;
  const options_read read = read_basin_command(argc, argv, request);
  if (read.faulty()) {
    write_error_line(read.fault, basin_usage);
    return 2;
  }
  if (read.help) return write_help();

  // SIGINT, SIGTERM, SIGHUP: the run ends, by that signal, after the
  // conditioning or the point at hand, with every row so far written (and
  // -o's file not kept); a second one ends it at once.
  catch_stop_signals();
  gdal_errors errors;
  basin_session session(request);
  if (const std::string why = open_session(session); !why.empty()) {
    write_error_line(why);
    return 1;
  }
  // -o FILE appears only whole: written under a temporary name and kept at
  // the end; every way out before that leaves an earlier FILE as it was.
  results_sink sink(request.output);
  if (const int failed = sink.open(); failed != 0) {
    write_error_line(sink.cannot_open() + std::strerror(failed));
    return 1;
  }
  return write_rows(session, sink);
}
