#pragma once
#include <span>
#include <string>
#include <string_view>

#include "basin/basin_options.h"
#include "cli/option_parser.h"

// The options of `q7est network`: those of the basin command that say how
// a basin is measured and estimated (basin/basin_options.h, one definition
// of each), the stream network's threshold, and the file it is written to.

// The kind of file -o writes, by its name's ending (any case):
//   "s.gpkg" -> geopackage, "s.geojson" -> geojson, "s.CSV" -> csv, "s.shp" -> none
enum class network_format { geopackage, geojson, csv };
std::optional<network_format> network_file_format(std::string_view path);

struct network_request {
  basin_request basin;       // --dem ... --extrapolate, --keep-crs, -o
  double stream_area = 1.0;  // square miles: the streams drain at least this much
};

// The basin command's options that `network` takes, by name.
inline constexpr std::string_view network_basin_options[] = {"--dem",         "--z-units",      "--precip",
                                                             "--regions",     "--region-field", "--region",
                                                             "--extrapolate", "--keep-crs",     "--output"};

// The whole table: the basin's options above, then --stream-area.
std::span<const option<network_request>> network_option_table();

extern const char* const network_usage;
extern const char* const network_help;

// Reads the words after `network` (all of argv): the fault (without
// "q7est: ") of a wrong command line, or --help. Then what the options
// mean together:
//   (no --dem)             -> "network: --dem: missing: the elevation raster, --dem DEM"
//   (no -o)                -> "network: --output: missing: the file of the reaches, -o OUT.gpkg|OUT.geojson|OUT.csv"
//   -o s.shp               -> "network: --output: \"s.shp\" is none of OUT.gpkg, OUT.geojson and OUT.csv"
//   --stream-area 0        -> "network: --stream-area: \"0\" is not an area in square miles"
options_read read_network_command(int argc, const char* const* argv, network_request& request);
