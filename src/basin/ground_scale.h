#pragma once
#include <string>

#include "basin/grid_frame.h"

// The ground measures of a raster's rows (ground_rows) from its coordinate
// system, through PROJ: what the measuring code then takes as plain numbers
// in place of dx * dy and dx, dy.

// For a raster in longitude and latitude (x the longitude, y the latitude,
// `degrees_per_unit` degrees a unit) on an ellipsoid (semi-major axis in
// metres, inverse flattening, 0 for a sphere): each row's cell area, the
// exact area between its two parallels and two meridians on the ellipsoid,
// and its steps, the geodesics between cells' centres (PROJ's
// geod_inverse). Why it cannot, or empty:
//   rows beyond a pole -> "the raster reaches beyond latitude 90"
//   0.01 degree cells about 40 N on WGS 84 -> area 948,168 m^2, across 853.94 m, down 1110.35 m
[[nodiscard]] std::string ellipsoid_rows(const grid_frame& frame, double semi_major, double inverse_flattening,
                                         double degrees_per_unit, ground_rows& rows);

// For a projected raster on an ellipsoid (as above): each row's cells at
// its west end, middle and east end placed in longitude and latitude by
// PROJ, and measured by geodesics (PROJ's geod_polygonarea for the cell,
// geod_inverse between the centres of it and its neighbours east, south and
// south-east). Where the areal scale (the grid's area of a cell over the
// ground's) is within 0.1 % of 1 at the north and south edges, the middle
// row and the rows between them, `rows` is left empty:
// the grid's own lengths are taken as the ground's, as they stand. Where it
// is not, but changes along no row by more than 0.1 % (Web Mercator, any
// cylindrical projection), each row's measures are its middle cell's on
// the ground. Otherwise why the raster cannot be measured:
//   "the projection's areal scale changes by 0.8 % along a row of the raster; reproject it, e.g. gdalwarp -t_srs
//    EPSG:32633 dem.tif projected.tif"
[[nodiscard]] std::string projection_rows(const grid_frame& frame, double semi_major, double inverse_flattening,
                                          const std::string& path, ground_rows& rows);

// The example system for a raster whose middle is at (lon, lat): its UTM
// zone on WGS 84, as "EPSG:326ZZ" or "EPSG:327ZZ".
//   -75.45, 40.45 -> "EPSG:32618"
std::string utm_code(double lon, double lat);
