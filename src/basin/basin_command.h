#pragma once
#include <optional>
#include <string>

#include "basin/basin_options.h"

// `q7est basin`: basin characteristics measured on the user's own
// elevation model, then estimated by the core exactly as a batch row with
// those values. Run as the program q7est-basin, which `q7est basin` starts
// (the dialogue's program stays statically linked, GDAL is not).
//
//   q7est basin --dem dem.tif --at 500250,4100750 --region 3
//   q7est basin --dem dem.tif --points outlets.csv --precip precip.tif
//               --regions regions.gpkg --region-field REGION --basin basins.geojson
//
// Its options are basin/basin_options.h. Returns the exit status: 0 when
// every row was written (refused points included), 1 for a file that cannot
// be read or used, a point refused with --at, or output that cannot be
// written, 2 for a wrong command line.

// The whole command, from the words after `basin`.
int run_basin_command(int argc, const char* const* argv);
