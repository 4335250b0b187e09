#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "basin/basin_trace.h"
#include "basin/flow_grid.h"
#include "basin/grid_frame.h"

// The basin command's files, read and written through GDAL: the elevation
// raster, the precipitation raster resampled to its grid, the regions
// layer burnt onto it (the basins' file: basin_layers.h). Every GDAL error is
// caught (gdal_errors) and comes back as the reason a function returns
// (empty when it succeeded), without the file's name; nothing here prints.

// While it lives, GDAL's error messages are kept here instead of printed;
// the last failure's message is what a caller reports.
class gdal_errors {
 public:
  gdal_errors();
  ~gdal_errors();
  gdal_errors(const gdal_errors&) = delete;
  gdal_errors& operator=(const gdal_errors&) = delete;
  // The last error's text (empty when there was none), and forgets it.
  std::string take();

 private:
  std::string last_;
};

// Reads band 1 of an elevation raster: any raster GDAL reads, north up, in
// a projected coordinate system or in longitude and latitude, with the
// ground measures of its rows where its coordinates are not ground lengths
// (ground_scale.h), and the vertical unit its band declares. In longitude
// and latitude the grid's dx and dy are a middle row's steps in metres.
// Cells equal to the band's nodata value, or not a number, are without data.
// Why the raster cannot be used:
//   no system  -> "the raster has no coordinate system"
//   rotated    -> "the raster is rotated or not north up; warp it first (gdalwarp IN OUT.tif)"
//   a projection whose scale changes along its rows by more than 0.1 % -> as projection_rows says
//   cells or an extent that are no ordinary numbers -> as frame_problem says
//   more cells than `memory_cap` bytes (else the memory available) hold -> as memory_problem says
[[nodiscard]] std::string read_elevations(const std::string& path, elevation_grid& grid, grid_frame& frame,
                                          std::optional<std::uint64_t> memory_cap = std::nullopt);

// The frame of an open north-up raster (a GDALDatasetH) from its
// geotransform and its system (an OGRSpatialReferenceH): its size, corner,
// cell and system as WKT; the rest of the frame as it was.
void place_frame(void* raster, const double (&transform)[6], const void* system, grid_frame& frame);

// The transformation between the raster's system and WGS 84, longitude
// before latitude, either way (an OGRCoordinateTransformationH, which the
// caller destroys); nullptr where PROJ has none.
void* lonlat_transformation(const grid_frame& frame, bool to_lonlat);

// A point in longitude and latitude (WGS 84) in the frame's coordinates.
[[nodiscard]] std::string from_lonlat(const grid_frame& frame, double lon, double lat, double& x, double& y);

// The raster's extent in longitude and latitude (WGS 84): the box that holds
// its edges, densified, as GDAL's OCTTransformBounds finds it.
//   UTM 18N, 500000 to 507000 east, 4090000 to 4100000 north
//     -> west -75, east about -74.92, south about 36.95, north about 37.04
[[nodiscard]] std::string lonlat_bounds(const grid_frame& frame, double& west, double& south, double& east,
                                        double& north);

// The precipitation raster resampled to the elevation grid by GDAL's warper
// with bilinear resampling (a warped VRT over the elevation grid's extent,
// cell size and coordinate system), read only over each basin's rows and
// columns, a block of rows at a time.
class precip_grid {
 public:
  ~precip_grid();
  [[nodiscard]] std::string open(const std::string& path, const grid_frame& frame);
  // The mean over the basin's marked cells, and how many of them have no
  // value; "cannot read the raster" (or GDAL's why) when it cannot be read.
  [[nodiscard]] std::string mean(const flow_grid& flow, const basin_extent& basin, double& mean,
                                 std::uint64_t& missing);

 private:
  void* source_ = nullptr;  // GDALDatasetH
  void* warped_ = nullptr;
  std::vector<float> block_;
};

// A polygon layer of regions, each feature's region (1, 2 or 3) in a field,
// burnt onto the elevation grid (a cell is in the polygon that holds its
// centre), over each basin's rows and columns, a block of rows at a time.
class region_layer {
 public:
  ~region_layer();
  [[nodiscard]] std::string open(const std::string& path, const std::string& field);
  // Counts of the basin's marked cells in regions 1, 2 and 3 (a cell in
  // two polygons in the last drawn), and of those in more than one polygon.
  [[nodiscard]] std::string count(const flow_grid& flow, const basin_extent& basin, const grid_frame& frame,
                                  std::array<std::uint64_t, 3>& counts, std::uint64_t& overlapping);

 private:
  void* source_ = nullptr;  // GDALDatasetH
  void* layer_ = nullptr;   // OGRLayerH
  std::string field_;
  std::vector<std::uint8_t> block_;
};
