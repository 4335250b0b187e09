#include "network/network_command.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "basin/basin_row.h"
#include "basin/basin_session.h"
#include "basin/gdal_sources.h"
#include "basin/stream_network.h"
#include "cli/error_line.h"
#include "cli/process_setup.h"
#include "cli/progress_line.h"
#include "io/descriptor_devices.h"
#include "network/network_options.h"
#include "network/reach_writer.h"

namespace {

// --help: the text on standard output, which must close without error.
int write_help() {
  descriptor_output out(1);
  std::size_t done = 0;
  const std::string_view text = network_help;
  if (!out.write(text.data(), text.size(), done) || ::close(1) != 0) {
    write_error_line(std::string("write error: ") + std::strerror(out.error != 0 ? out.error : errno));
    return 1;
  }
  return 0;
}

// The cells a stream drains at least: `square_miles` over a cell's area (on
// the ground, the middle row's where the rows differ), at least one.
std::uint32_t stream_cells(const basin_session& session, double square_miles) {
  const grid_frame& frame = session.frame;
  const double metres = frame.metres_per_unit;
  const double cell =
      frame.ground.empty() ? frame.dx * metres * frame.dy * metres : frame.ground.area[frame.height / 2];
  const double cells = std::ceil(square_miles * metres_per_mile * metres_per_mile / cell);
  if (!(cells >= 1)) return 1;
  return cells >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(cells);
}

// Each reach's row at its outlet, as `q7est basin --at X,Y --snap 0` has it,
// written as it comes; the line to report for a failure, or empty.
std::string write_reaches(basin_session& session, const std::vector<stream_reach>& reaches, reach_writer& out) {
  point_fields row;
  // The count of reaches done, for someone watching a terminal.
  progress_line progress(::isatty(2) == 1);
  const std::string of = " of " + std::to_string(reaches.size()) + " reaches";
  for (std::size_t i = 0; i < reaches.size(); ++i) {
    if (*stop_signal() != 0) return std::string();
    if (progress.due()) progress.show(std::to_string(i) + of);
    const stream_reach& reach = reaches[i];
    const std::size_t outlet = reach.cells.back();
    const double x = session.frame.x_of(static_cast<double>(outlet % session.frame.width) + 0.5);
    const double y = session.frame.y_of(static_cast<double>(outlet / session.frame.width) + 0.5);
    const std::string id = std::to_string(i + 1);
    const std::string downstream = reach.downstream == stream_reach::none ? "" : std::to_string(reach.downstream + 1);
    const std::string_view extras[] = {downstream};
    if (std::string why = answer_point(session, id, x, y, extras, row); !why.empty()) return why;
    if (std::string why = out.add(session, reaches, i, row); !why.empty()) return why;
  }
  progress.clear();
  return std::string();
}

}  // namespace

int run_network_command(int argc, const char* const* argv) {
  network_request request;
  const options_read read = read_network_command(argc, argv, request);
  if (read.faulty()) {
    write_error_line(read.fault, network_usage);
    return 2;
  }
  if (read.help) return write_help();

  // SIGINT, SIGTERM, SIGHUP end the run by that signal, after the
  // conditioning or the reach at hand, the file of -o not kept.
  catch_stop_signals();
  gdal_errors errors;
  basin_session session(request.basin);
  if (const std::string why = open_session(session); !why.empty()) {
    write_error_line(why);
    return 1;
  }
  const std::vector<stream_reach> reaches = find_reaches(session.flow, stream_cells(session, request.stream_area));
  reach_writer out(request);
  if (const std::string why = out.open(session.frame); !why.empty()) {
    write_error_line(why);
    return 1;
  }
  if (const std::string why = write_reaches(session, reaches, out); !why.empty()) {
    out.discard();
    write_error_line(why);
    return 1;
  }
  return out.finish();
}
