/*
 * Builds one option table from the server's options, the basin options named in map_basin_options
 * and --stream-area, and reads the command line against it into a map_request. read_map_command
 * fills in the server's defaults first, lets the words override them, and checks how the basin
 * options combine once reading has found no fault.
 */
#include "basin/map_options.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cli/forwarded_options.h"
#include "cli/serve_options.h"
#include "table/quoted.h"

namespace {

std::string take_stream_area(map_request& request, std::string_view value) {
  double area = 0;
  // An area that cannot be read leaves request.stream_area as it was, and the reason goes back to
  // the option reader.
  std::string why = read_stream_area(value, area);
  if (why.empty()) request.stream_area = area;
  return why;
}

std::vector<option<map_request>> make_table() {
  std::vector<option<map_request>> all;
  add_forwarded<map_request, server_settings, &map_request::server, serve_option_table>(all, {});
  add_forwarded<map_request, basin_request, &map_request::basin, basin_option_table>(all, map_basin_options);
  all.push_back({"--stream-area", "", "SQMI", take_stream_area});
  return all;
}

// What the options mean together: "OPTION: why", or empty.
std::string check_together(const basin_request& request) {
  if (request.dem.empty()) return "--dem: missing: the elevation raster, --dem DEM";
  if (!request.regions.empty() && request.region_field.empty()) return "--regions: needs --region-field NAME";
  if (request.regions.empty() && !request.region_field.empty()) return "--region-field: needs --regions LAYER";
  if (!request.regions.empty() && request.region) return "--region: give --region or --regions, not both";
  return {};
}

}  // namespace

std::span<const option<map_request>> map_option_table() {
  static const std::vector<option<map_request>> table = make_table();
  return table;
}

options_read read_map_command(int argc, const char* const* argv, map_request& request) {
  // The service's defaults first, as `serve` sets them.
  if (options_read none = read_serve_words({}, request.server); none.faulty()) return none;
  const command_table<map_request> table{"serve", map_option_table(), serve_usage};
  options_read read = read_options(table, std::span(argv + 1, argv + argc), request);
  // Worked out after the options are read, from the final thread count: 1 thread gives 2, 8 give
  // 8.
  request.server.batch_threads = std::max(2u, request.server.threads);
  if (read.fault.empty() && !read.help) {
    // Help or an earlier fault skips this check, since the request may then be half filled.
    if (const std::string fault = check_together(request.basin); !fault.empty()) read.fault = "serve: " + fault;
  }
  return read;
}
