#include "basin/basin_session.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "basin/conditioning.h"
#include "cli/error_line.h"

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
bool read_and_condition(basin_session& session) {
  const basin_request& request = session.request;
  if (!read_elevations(request.dem, session.dem, session.frame, session.error)) {
    session.error = about_file(request.dem, session.error);
    return false;
  }
  if (::isatty(2) == 1) {
    write_error_line(request.dem + ": conditioning " + std::to_string(session.frame.width) + " x " +
                     std::to_string(session.frame.height) + " cells");
  }
  session.flow = condition(session.dem);
  return true;
}

}  // namespace

bool open_session(basin_session& session) {
  const basin_request& request = session.request;
  if (!read_and_condition(session)) return false;
  std::string& error = session.error;
  if (!request.precip.empty()) {
    session.precip = std::make_unique<precip_grid>();
    if (!session.precip->open(request.precip, session.frame, error)) {
      error = about_file(request.precip, error);
      return false;
    }
  }
  if (!request.regions.empty()) {
    session.regions = std::make_unique<region_layer>();
    if (!session.regions->open(request.regions, request.region_field, error)) {
      error = about_file(request.regions, error);
      return false;
    }
  }
  if (!request.points.empty()) {
    session.points_fd = request.points == "-" ? 0 : ::open(request.points.c_str(), O_RDONLY | O_CLOEXEC);
    if (session.points_fd < 0) {
      error = request.points + ": cannot open: " + std::strerror(errno);
      return false;
    }
  }
  if (!request.geojson.empty()) {
    session.geojson = std::make_unique<basin_geojson>();
    if (!session.geojson->create(request.geojson, session.frame, error)) {
      error = about_file(request.geojson, error);
      return false;
    }
  }
  return true;
}
