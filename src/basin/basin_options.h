#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "basin/points_reader.h"
#include "site/result_writer.h"
#include "table/csv_reader.h"
#include "cli/option_parser.h"

// The options of `q7est basin` as a table (cli/option_parser.h), its usage
// line and its help text.

enum class vertical_unit { metre, foot };

// The kind of file --basin writes, by its name's ending (any case):
//   "b.gpkg" -> geopackage,  "b.geojson", "b.JSON" -> geojson,  "b.shp", ".gpkg" -> none
enum class basin_format { geopackage, geojson };
std::optional<basin_format> basin_file_format(std::string_view path);

struct basin_request {
  std::string dem;
  // One of: a point in the raster's coordinates, one in longitude and
  // latitude, or a file of points.
  std::optional<std::pair<double, double>> at;
  bool at_lonlat = false;
  std::string points;
  char delimiter = ',';
  points_mapping columns;                                 // --column ROLE=NAME, for the points file
  std::size_t max_line = csv_reader::default_max_record;  // --max-line, the points file's longest row
  std::optional<vertical_unit> z_units;                   // none: the band's unit, else metres
  std::optional<double> snap;                             // the horizontal unit; default two cells
  std::string precip;
  std::string regions;
  std::string region_field;
  std::optional<int> region;
  bool extrapolate = false;
  bool whole_basins = false;  // refuse a basin the raster cuts off
  batch_format format = batch_format::csv;
  std::string geojson;    // --basin: the GeoPackage or GeoJSON file to write
  bool keep_crs = false;  // --keep-crs: GeoJSON in the raster's system
  std::string output;     // -o: empty or "-" for standard output
  // --max-memory: the most bytes the grid may take; none: the memory available.
  std::optional<std::uint64_t> max_memory;
};

extern const std::span<const option<basin_request>> basin_option_table;
extern const char* const basin_usage;
extern const char* const basin_help;

// Reads the words after `basin` (all of argv): the fault (without
// "q7est: ") of a wrong command line, or --help. Then what the options
// mean together:
//   --region 4              -> "basin: --region: \"4\" is not a region: 1, 2 or 3"
//   --at 1;2                -> "basin: --at: \"1;2\" is not X,Y"
//   (no --dem)              -> "basin: --dem: missing: the elevation raster, --dem DEM"
//   --at 1,2 --points p.csv -> "basin: --points: give one of --at X,Y, --at-lonlat LON,LAT and --points FILE"
options_read read_basin_command(int argc, const char* const* argv, basin_request& request);

// The value of --stream-area (serve --dem, network): a drainage area in
// square miles above 0; why not, in words that follow "--stream-area: ":
//   "0.5" -> {}, area 0.5;  "0" -> "\"0\" is not an area in square miles"
std::string read_stream_area(std::string_view value, double& area);
