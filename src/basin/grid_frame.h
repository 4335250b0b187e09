#pragma once
#include <cstddef>
#include <string>

// Where a grid lies: what the elevation raster says of its cells' places
// and unit, without the file format (the GDAL-facing unit fills it in).

// A raster's grid in its coordinates: the affine transform of a north-up
// raster (x = x0 + column * dx, y = y0 - row * dy at the cells' corners),
// its coordinate system as WKT and its horizontal unit in metres.
struct grid_frame {
  double x0 = 0, y0 = 0, dx = 1, dy = 1;
  std::size_t width = 0, height = 0;
  std::string wkt;
  double metres_per_unit = 1;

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
