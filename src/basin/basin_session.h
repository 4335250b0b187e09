#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "basin/basin_command.h"
#include "basin/basin_layers.h"
#include "basin/basin_sketch.h"
#include "basin/flow_grid.h"
#include "basin/gdal_sources.h"
#include "basin/grid_frame.h"

// What stays the same from point to point of one basin run: the request,
// the conditioned elevation grid, and the open inputs and outputs besides
// the rows.
struct basin_session {
  explicit basin_session(const basin_request& given) : request(given) {}

  const basin_request& request;
  elevation_grid dem;  // filled by the conditioning
  grid_frame frame;
  double feet_per_z = 1;  // feet in one elevation unit: the band's, or --z-units
  flow_grid flow;
  std::unique_ptr<precip_grid> precip;    // with --precip
  std::unique_ptr<region_layer> regions;  // with --regions
  std::unique_ptr<basin_layers> layers;   // with --basin
  int points_fd = -1;                     // with --points: 0 for "-"
  basin_sketch* sketch = nullptr;         // a map's: each estimated basin drawn here
  std::atomic<int>* step = nullptr;       // a map's: open_session's step (conditioning.h, start_step)
};

// Reads the elevation raster and conditions it (saying so on standard
// error when that is a terminal: it can take a while), then opens the
// precipitation raster, the regions layer, the points file and the file of --basin
// to write, in that order, each only when asked for. The line to report
// for the first that fails, or empty:
//   "dem.tif: No such file or directory"
//   "points.csv: cannot open: No such file or directory"
[[nodiscard]] std::string open_session(basin_session& session);

// "PATH: what is wrong", GDAL's own naming of the file dropped where its
// message starts with it, and its closing full stop:
//   "dem.tif", "dem.tif: No such file or directory" -> "dem.tif: No such file or directory"
//   "x.tif", "`x.tif' not recognized as a supported file format." -> "x.tif: not recognized as a supported file format"
std::string about_file(const std::string& path, std::string message);
