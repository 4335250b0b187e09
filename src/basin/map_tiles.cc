/*
 * Turns a grid of elevations and flow accumulation into RGBA map tiles. The zoom fixes a
 * power-of-two block of cells for each pixel; the block is blue if it holds a stream, otherwise
 * its middle cell is tinted by height and darkened by a hillshade. render_tile does not check its
 * zoom or tile position, so a caller settles those first with tile_on_raster, and fills the
 * source's range and stream threshold from elevation_range and stream_threshold.
 */
#include "basin/map_tiles.h"

#include <algorithm>
#include <cmath>

#include "models/characteristics.h"

namespace {

// The cells a pixel of `zoom` spans across and down.
std::size_t cells_a_pixel(const relief_source& source, int zoom) {
  // Needs a zoom from 0 to top_zoom, or the shift count is out of range. For 1000 x 600 cells the
  // top is 2, so zoom 0 gives 1 << 2 = 4 cells.
  return std::size_t{1} << (top_zoom(source.width, source.height) - zoom);
}

// The elevation at (row, column), or `fallback` where it has none.
float elevation(const relief_source& source, std::size_t row, std::size_t column, float fallback) {
  const float z = source.z[row * source.width + column];
  return std::isnan(z) ? fallback : z;
}

// Light from the north-west, 45 degrees up: 1 on ground facing it, 0 on
// ground facing away; the slope from neighbours `span` cells away.
double lit(const relief_source& source, std::size_t row, std::size_t column, std::size_t span) {
  // A neighbour without data takes the centre's height, so a gap in the data does not look like a
  // cliff.
  const float centre = elevation(source, row, column, 0);
  // At the raster's edge the neighbours are clamped, and the distance below is measured between
  // the clamped cells: at column 0 with a span of 4 the slope is taken over 4 cells, not 8.
  const std::size_t west = column >= span ? column - span : 0;
  const std::size_t east = std::min(column + span, source.width - 1);
  const std::size_t north = row >= span ? row - span : 0;
  const std::size_t south = std::min(row + span, source.height - 1);
  // Zero on a raster one cell wide, where the slope is taken as flat instead of dividing by zero.
  const double across = static_cast<double>(east - west) * source.dx_metres;
  const double down = static_cast<double>(south - north) * source.dy_metres;
  const double rise_east = across > 0 ? (elevation(source, row, east, centre) - elevation(source, row, west, centre)) *
                                            source.z_metres / across
                                      : 0;
  const double rise_north =
      down > 0 ? (elevation(source, north, column, centre) - elevation(source, south, column, centre)) *
                     source.z_metres / down
               : 0;
  // The cosine between the ground's normal (-rise_east, -rise_north, 1) and the light's direction
  // (-0.5, 0.5, sqrt(0.5)). Flat ground gives 0.707; ground rising 1 in 1 to the east, so facing
  // west, gives 1.207 / 1.414 = 0.854. Ground turned from the light goes negative and is clamped
  // to 0.
  const double facing = (0.5 * rise_east - 0.5 * rise_north + std::sqrt(0.5)) /
                        std::sqrt(rise_east * rise_east + rise_north * rise_north + 1);
  return std::clamp(facing, 0.0, 1.0);
}

// Whether a cell of the block of rows [row, row + span) and columns
// [column, column + span), within the raster, is a stream.
bool has_stream(const relief_source& source, std::size_t row, std::size_t column, std::size_t span) {
  const std::size_t last_row = std::min(row + span, source.height);
  const std::size_t last_column = std::min(column + span, source.width);
  for (std::size_t r = row; r < last_row; ++r) {
    const std::uint32_t* cells = source.accumulation.data() + r * source.width;
    for (std::size_t c = column; c < last_column; ++c) {
      if (cells[c] >= source.stream_cells) return true;
    }
  }
  return false;
}

void paint(std::uint8_t* pixel, double red, double green, double blue) {
  // Clamped before rounding, since a value outside 0 to 255 would not fit the byte.
  pixel[0] = static_cast<std::uint8_t>(std::lround(std::clamp(red, 0.0, 255.0)));
  pixel[1] = static_cast<std::uint8_t>(std::lround(std::clamp(green, 0.0, 255.0)));
  pixel[2] = static_cast<std::uint8_t>(std::lround(std::clamp(blue, 0.0, 255.0)));
  pixel[3] = 255;
}

}  // namespace

int top_zoom(std::size_t width, std::size_t height) {
  int zoom = 0;
  while ((tile_pixels << zoom) < std::max(width, height)) ++zoom;
  return zoom;
}

bool tile_on_raster(std::size_t width, std::size_t height, int zoom, std::size_t column, std::size_t row) {
  const int top = top_zoom(width, height);
  // Tested before the shift below, whose count would be negative for a zoom past the top.
  if (zoom < 0 || zoom > top) return false;
  const std::size_t cells = (tile_pixels << (top - zoom));
  // Rounded up so that a partly filled last tile counts: 1000 x 600 at zoom 1 has 512 cells a
  // tile, so 2 columns and 2 rows.
  return column < (width + cells - 1) / cells && row < (height + cells - 1) / cells;
}

void elevation_range(const std::vector<float>& z, float& low, float& high) {
  // The first value with data sets both ends; without this flag the starting 0 would remain the
  // low of an all-positive raster.
  bool any = false;
  low = high = 0;
  for (const float value : z) {
    if (std::isnan(value)) continue;
    if (!any || value < low) low = value;
    if (!any || value > high) high = value;
    any = true;
  }
}

std::uint32_t stream_threshold(double square_miles, double cell_square_metres) {
  const double cells = std::ceil(square_miles * metres_per_mile * metres_per_mile / cell_square_metres);
  // Written as a negation so that NaN gives 1 as well. The cap on the next line keeps the cast
  // within 32 bits.
  if (!(cells >= 1)) return 1;
  return cells >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(cells);
}

double default_stream_area() {
  double smallest = 0;
  for (int number = 1; number <= 3; ++number) {
    const double lower = range_of(*region_of(number), characteristic::area).lower;
    if (number == 1 || lower < smallest) smallest = lower;
  }
  return smallest / 4;
}

std::vector<std::uint8_t> render_tile(const relief_source& source, int zoom, std::size_t column, std::size_t row) {
  // All zero is transparent, so pixels skipped below need no painting.
  std::vector<std::uint8_t> rgba(tile_pixels * tile_pixels * 4, 0);
  const std::size_t span = cells_a_pixel(source, zoom);
  // A flat raster gets a range of 1, which avoids a division by zero and gives it the lowest tint.
  const double range = source.high > source.low ? static_cast<double>(source.high) - source.low : 1.0;
  for (std::size_t py = 0; py < tile_pixels; ++py) {
    const std::size_t first_row = (row * tile_pixels + py) * span;
    if (first_row >= source.height) break;
    // The middle of a block cut off by the raster's edge may lie outside, hence the clamp.
    const std::size_t middle_row = std::min(first_row + span / 2, source.height - 1);
    for (std::size_t px = 0; px < tile_pixels; ++px) {
      const std::size_t first_column = (column * tile_pixels + px) * span;
      if (first_column >= source.width) break;
      std::uint8_t* pixel = rgba.data() + (py * tile_pixels + px) * 4;
      // Tested before the no-data check, so a stream shows even when the block's middle cell has
      // no data. An empty accumulation must be skipped because has_stream indexes it directly.
      if (!source.accumulation.empty() && has_stream(source, first_row, first_column, span)) {
        paint(pixel, 30, 90, 220);
        continue;
      }
      const std::size_t middle_column = std::min(first_column + span / 2, source.width - 1);
      const float z = source.z[middle_row * source.width + middle_column];
      if (std::isnan(z)) continue;
      // Low ground green, high ground tan, each darkened away from the light.
      const double height = (static_cast<double>(z) - source.low) / range;
      // Even ground in full shade keeps 0.35 of its colour; flat ground gets about 0.81.
      const double shade = 0.35 + 0.65 * lit(source, middle_row, middle_column, span);
      paint(pixel, (150 + 70 * height) * shade, (175 + 20 * height) * shade, (130 + 30 * height) * shade);
    }
  }
  return rgba;
}
