#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "basin/grid_frame.h"

// A coarse read of an elevation raster, for the map to show while the
// whole is read and conditioned: band 1 at one cell in `factor` each way
// (GDAL's nearest cells, or the raster's overviews), `factor` the least
// power of two that brings both sides to at most `most_side` cells.
//   10,000 x 6,000 cells, most_side 2048 -> factor 8, 1,250 x 750 cells
// A raster within most_side needs none: factor 1, no cells read.
struct raster_preview {
  std::size_t factor = 1;
  std::size_t width = 0, height = 0;  // the preview's cells
  std::vector<float> z;               // NaN without data
  // The raster's own: corner, cell size, cells, system; and a cell's
  // ground size in metres, roughly (degrees at the raster's middle latitude).
  grid_frame frame;
  double dx_metres = 1, dy_metres = 1;
};

// Why the raster cannot be read so, or empty.
[[nodiscard]] std::string read_preview(const std::string& path, std::size_t most_side, raster_preview& preview);
