/*
 * Opens what a run needs, in a fixed order: elevations first, since the frame read with them is
 * handed to the later steps, then the optional inputs, and the file of --basin last. A member left
 * null means that its option was not given, and the row code tests for that. The first failure
 * stops the opening and returns the line to report.
 */
#include "basin/basin_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "basin/conditioning.h"
#include "basin/z_units.h"
#include "cli/error_line.h"

// Puts the path in front exactly once, whichever way the message already names it: with path
// dem.tif, both "dem.tif: bad header." and "`dem.tif' bad header." become "dem.tif: bad header".
std::string about_file(const std::string& path, std::string message) {
  for (const std::string& named : {path + ": ", "`" + path + "' "}) {
    if (message.rfind(named, 0) == 0) message.erase(0, named.size());
  }
  if (!message.empty() && message.back() == '.') message.pop_back();
  return path + ": " + message;
}

namespace {

// The elevations read, then conditioned (a terminal is told: it can take a
// while).
std::string read_and_condition(basin_session& session) {
  const basin_request& request = session.request;
  // `step` may be null, when nobody follows the progress.
  if (session.step != nullptr) session.step->store(static_cast<int>(start_step::reading));
  if (std::string why = read_elevations(request.dem, session.dem, session.frame, request.max_memory); !why.empty()) {
    return about_file(request.dem, std::move(why));
  }
  const grid_frame& frame = session.frame;
  // Settled before the conditioning, so that an unusable unit is reported without the long wait.
  if (std::string why = resolve_z_units(frame.z_unit, frame.feet_per_z_unit, request.z_units, session.feet_per_z);
      !why.empty()) {
    return request.dem + ": " + why;
  }
  if (::isatty(2) == 1) {
    write_error_line(request.dem + ": conditioning " + std::to_string(session.frame.width) + " x " +
                     std::to_string(session.frame.height) + " cells");
  }
  session.flow = condition(session.dem, session.step);
  if (session.step != nullptr) session.step->store(static_cast<int>(start_step::opening));
  return std::string();
}

}  // namespace

std::string open_session(basin_session& session) {
  const basin_request& request = session.request;
  if (std::string why = read_and_condition(session); !why.empty()) return why;
  if (!request.precip.empty()) {
    session.precip = std::make_unique<precip_grid>();
    if (std::string why = session.precip->open(request.precip, session.frame); !why.empty()) {
      return about_file(request.precip, std::move(why));
    }
  }
  if (!request.regions.empty()) {
    session.regions = std::make_unique<region_layer>();
    if (std::string why = session.regions->open(request.regions, request.region_field); !why.empty()) {
      return about_file(request.regions, std::move(why));
    }
  }
  if (!request.points.empty()) {
    // Left open for answer_points to read. O_CLOEXEC keeps the descriptor from passing to a
    // program started by exec.
    session.points_fd = request.points == "-" ? 0 : ::open(request.points.c_str(), O_RDONLY | O_CLOEXEC);
    if (session.points_fd < 0) {
      return request.points + ": cannot open: " + std::strerror(errno);
    }
  }
  if (!request.geojson.empty()) {
    session.layers = std::make_unique<basin_layers>();
    // The format is dereferenced unchecked, so the request must already name a file whose format
    // is known.
    if (std::string why = session.layers->create(request.geojson, session.frame, *basin_file_format(request.geojson),
                                                 request.keep_crs);
        !why.empty()) {
      return about_file(request.geojson, std::move(why));
    }
  }
  return std::string();
}
