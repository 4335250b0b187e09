#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "basin/flow_grid.h"
#include "basin/grid_frame.h"

// The map's tiles: squares of 256 x 256 pixels drawn from the conditioned
// grid itself, shaded relief with the streams over it. Zoom 0 shows the
// whole raster on one tile; each zoom halves the cells a pixel covers, down
// to top_zoom, where a pixel is one cell (the page magnifies beyond that).
// Tile (column, row) of zoom z covers the pixels from 256 * column across
// and 256 * row down, the raster's north-west corner at pixel (0, 0).
//   a raster of 1000 x 600 cells -> top_zoom 2; zoom 0: 4 cells a pixel,
//   tiles (0, 0) only; zoom 2: tiles (0..3, 0..2)

inline constexpr std::size_t tile_pixels = 256;

// The zoom at which a pixel is one cell.
int top_zoom(std::size_t width, std::size_t height);

// Whether the tile holds any of the raster.
bool tile_on_raster(std::size_t width, std::size_t height, int zoom, std::size_t column, std::size_t row);

// What every tile is drawn from: the filled elevations (NaN without data),
// the accumulation, the cells a stream drains at least, and the figures
// that set the shading: the elevations' range and, in metres, a cell's
// sides and an elevation unit. Without an accumulation (a preview read
// before the conditioning), no streams.
struct relief_source {
  const std::vector<float>& z;
  const std::vector<std::uint32_t>& accumulation;
  std::size_t width = 0, height = 0;
  std::uint32_t stream_cells = 1;
  float low = 0, high = 0;
  double dx_metres = 1, dy_metres = 1, z_metres = 1;
};

// The elevations' lowest and highest values with data (both 0 for none).
void elevation_range(const std::vector<float>& z, float& low, float& high);

// Cells draining at least `square_miles`, on a grid whose cells are
// `cell_square_metres` each; 1 at least.
//   0.1 square miles, cells of 30 m x 30 m -> 288 cells
std::uint32_t stream_threshold(double square_miles, double cell_square_metres);

// The streams drawn by default: a quarter of the smallest drainage area any
// region's equations apply to, in square miles.
double default_stream_area();

// The tile as RGBA pixels, rows from the top: grey-green relief lit from
// the north-west, a pixel covering several cells showing its middle cell,
// blue where any of its cells is a stream, transparent off the raster and
// where the cell has no data.
std::vector<std::uint8_t> render_tile(const relief_source& source, int zoom, std::size_t column, std::size_t row);
