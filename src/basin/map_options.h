#pragma once
#include <optional>
#include <span>
#include <string_view>

#include "basin/basin_options.h"
#include "cli/option_parser.h"
#include "serve/http_server.h"

// The options of `q7est serve --dem DEM ...`: the service's own
// (cli/serve_options.h) and, with their meanings and wording, those of the
// basin command that say how a basin is measured and estimated
// (basin/basin_options.h), plus --stream-area for the map's streams. One
// definition of each: the entries here call the stores of those two tables.

struct map_request {
  server_settings server;
  basin_request basin;
  // Cells draining at least this many square miles are drawn as streams;
  // none: the map's default (map_tiles.h).
  std::optional<double> stream_area;
};

// The basin command's options that `serve --dem` takes, by name.
inline constexpr std::string_view map_basin_options[] = {"--dem",    "--z-units",     "--snap",
                                                         "--precip", "--regions",     "--region-field",
                                                         "--region", "--extrapolate", "--whole-basins"};

// The whole table: the service's options, then the basin's above, then
// --stream-area.
std::span<const option<map_request>> map_option_table();

// Reads the words after `serve` (all of argv), threads as `serve` sets
// them; the fault without "q7est: ". Then what the options mean together:
//   (no --dem)                     -> "serve: --dem: missing: the elevation raster, --dem DEM"
//   --regions r.gpkg               -> "serve: --regions: needs --region-field NAME"
//   --stream-area 0                -> "serve: --stream-area: \"0\" is not an area in square miles"
// Without --regions or --region, each click names its region.
options_read read_map_command(int argc, const char* const* argv, map_request& request);
