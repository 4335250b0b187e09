#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "basin/flow_grid.h"

// Where a grid lies: what the elevation raster says of its cells' places
// and unit, without the file format (the GDAL-facing unit fills it in).

// A grid's measures on the ground, a row at a time, in metres and square
// metres, where its coordinates are not lengths on the ground as they stand:
// longitude and latitude (on the ellipsoid), or a projection whose scale at
// the grid differs from 1 (lengths and areas divided by its scale factors).
// In a longitude/latitude grid, or a projection whose scale changes only
// from north to south (Mercator), a cell's area and its steps depend on its
// row alone. For a row r: a cell's area, the east-west step between two of
// its cells, and the north-south and diagonal steps between a cell of row r
// and one of row r + 1.
//   cells of 0.01 degree about 40 N on WGS 84 -> area 948,168 m^2,
//     across 853.94 m, down 1110.35 m
struct ground_rows {
  std::vector<double> area, across, down, diagonal;

  bool empty() const { return area.empty(); }
  // The length of a step in direction k from a cell of `row`.
  double step(std::size_t row, int k) const {
    if (row_step[k] == 0) return across[row];
    const std::size_t upper = row_step[k] > 0 ? row : row - 1;
    return (k & 1) != 0 ? diagonal[upper] : down[upper];
  }
};

// A raster's grid in its coordinates: the affine transform of a north-up
// raster (x = x0 + column * dx, y = y0 - row * dy at the cells' corners),
// its coordinate system as WKT and its horizontal unit in metres; where the
// coordinates are not ground lengths, the ground measures of its rows (then
// metres_per_unit is not used). The vertical unit its band declares, as
// written and as feet in one unit (0 when it declares none).
struct grid_frame {
  double x0 = 0, y0 = 0, dx = 1, dy = 1;
  std::size_t width = 0, height = 0;
  std::string wkt;
  double metres_per_unit = 1;
  ground_rows ground;
  std::string z_unit;
  double feet_per_z_unit = 0;

  double x_of(double column) const { return x0 + column * dx; }
  double y_of(double row) const { return y0 - row * dy; }
  double column_of(double x) const { return (x - x0) / dx; }
  double row_of(double y) const { return (y0 - y) / dy; }
};

// US survey foot, metres (1200/3937 exactly); the factor a coordinate
// system gives within a part in 10^12 of it is taken as this.
inline constexpr double us_survey_foot = 1200.0 / 3937.0;
inline constexpr double international_foot = 0.3048;
inline constexpr double metres_per_mile = 1609.344;
