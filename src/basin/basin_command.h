#pragma once
#include <optional>
#include <string>

#include "basin/points_reader.h"
#include "batch/batch_run.h"

// `q7est basin`: basin characteristics measured on the user's own
// elevation model, then estimated by the core exactly as a batch row with
// those values. Run as the program q7est-basin, which `q7est basin` starts
// (the dialogue's program stays statically linked, GDAL is not).
//
//   q7est basin --dem dem.tif --at 500250,4100750 --region 3
//   q7est basin --dem dem.tif --points outlets.csv --precip precip.tif
//               --regions regions.gpkg --region-field REGION --basin basins.geojson
//
// Returns the exit status: 0 when every row was written (refused points
// included), 1 for a file that cannot be read or used, a point refused with
// --at, or output that cannot be written, 2 for a wrong command line.

enum class vertical_unit { metre, foot };

struct basin_request {
  std::string dem;
  // One of: a point in the raster's coordinates, one in longitude and
  // latitude, or a file of points.
  std::optional<std::pair<double, double>> at;
  bool at_lonlat = false;
  std::string points;
  char delimiter = ',';
  points_mapping columns;  // --column ROLE=NAME, for the points file
  std::size_t max_line = csv_reader::default_max_record;  // --max-line, the points file's longest row
  vertical_unit z_units = vertical_unit::metre;
  std::optional<double> snap;  // the horizontal unit; default two cells
  std::string precip;
  std::string regions;
  std::string region_field;
  std::optional<int> region;
  bool extrapolate = false;
  batch_format format = batch_format::csv;
  std::string geojson;
  std::string output;  // -o: empty or "-" for standard output
};

// Reads the words after `basin`; false with `message` (without "q7est: ")
// for a wrong command line, `help` set for --help.
bool read_basin_command(int argc, const char* const* argv, basin_request& request, bool& help, std::string& message);

// The whole command, from the words after `basin`.
int run_basin_command(int argc, const char* const* argv);

// The usage line and the help text.
extern const char* const basin_usage;
extern const char* const basin_help;
